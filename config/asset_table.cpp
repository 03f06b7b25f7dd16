/*
 * Finds compiled-in web files by path and unpacks them. The lookup is a binary search, so it
 * depends on the table's path order; unpacking streams the data through a fixed buffer and reports
 * damage as an error text.
 */
#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace vek_lib::config {

const Asset* AssetTable::find(std::string_view path) const {
    // This gives the first path not below the wanted one, hence the equality test: with "/a" and
    // "/c" stored, "/b" lands on "/c" and yields nullptr.
    const auto it = std::ranges::lower_bound(entries, path, {}, &Asset::path);
    return it != entries.end() && it->path == path ? &*it : nullptr;
}

std::expected<std::string, std::string> decompress(const Asset& asset) {
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::unexpected("out of memory decoding " + std::string(asset.path));
    std::string out;
    // The size just reserves room; with 0 the string grows as it is filled.
    out.reserve(asset.size);
    const uint8_t* next_in = asset.brotli.data();
    size_t avail_in = asset.brotli.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The whole input is handed over at once, so a request for more input also ends the loop and
    // counts as damage below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t buffer[64 * 1024];
        uint8_t* next_out = buffer;
        size_t avail_out = sizeof buffer;
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    // A stream that stops early or carries bytes after its end is damaged.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
        return std::unexpected("damaged compressed asset " + std::string(asset.path));
    return out;
}

bool is_page(const Asset& asset) { return asset.content_type == "text/html"; }

}  // namespace vek_lib::config
