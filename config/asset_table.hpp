#pragma once
// The web client's files, compressed at build time and compiled in. Portable: no GTK here.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vek_lib::config {

struct Asset {
    std::string_view path;                  // URL path on the app origin, "/index.html"
    std::string_view content_type;          // "text/html", "text/javascript", ...
    std::span<const unsigned char> brotli;  // the file as one brotli stream
    std::size_t size = 0;                   // the file's own length, when known: its bytes are made at once
};

// Entries in ascending byte order of their path.
struct AssetTable {
    std::span<const Asset> entries;

    // Exact path lookup; nullptr when the path is not in the table.
    const Asset* find(std::string_view path) const;
};

// The table made from the web build of this program.
const AssetTable& asset_table();

// One "'sha256-<base64>'" source (53 characters) per script file of the table, in table order.
std::span<const std::string_view> script_hashes();

// The file's original bytes.
std::expected<std::string, std::string> decompress(const Asset& asset);

// Whether the asset is an HTML page (served with the content security policy).
bool is_page(const Asset& asset);

}  // namespace vek_lib::config
