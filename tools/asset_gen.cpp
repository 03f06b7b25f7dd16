// Build-time generator: turns the web build's output folder into the compiled-in asset table.
// Each file becomes one brotli stream; each script also gets its "'sha256-<base64>'" policy source.
//
//   vantle_asset_gen <web-out-folder> <output.cpp> <window-icon.png> (--pubkey <base64> | --pubkey-file
//   <file>)
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
    std::string key;
    std::string content_type;
    std::string bytes;
};

bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return static_cast<bool>(in) || in.eof();
}

std::string content_type_of(const fs::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".html") return "text/html";
    if (ext == ".js" || ext == ".mjs") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".woff") return "font/woff";
    if (ext == ".json") return "application/json";
    if (ext == ".ico") return "image/x-icon";
    return "application/octet-stream";
}

std::string brotli(const std::string& bytes, bool is_font) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    size_t size = out.size();
    const auto mode = is_font ? BROTLI_MODE_FONT : BROTLI_MODE_GENERIC;
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return {};
    out.resize(size);
    return out;
}

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string script_hash(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return "'sha256-" + base64({reinterpret_cast<const char*>(digest), sizeof digest}) + "'";
}

// A C++ string literal; every value written here is ASCII text from our own build.
std::string cpp_literal(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void write_bytes(std::ostream& out, std::string_view name, std::string_view bytes) {
    out << "alignas(16) const unsigned char " << name << "[] = {";
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out << "\n";
        std::snprintf(buf, sizeof buf, "%u,", static_cast<unsigned char>(bytes[i]));
        out << buf;
    }
    if (bytes.empty()) out << "0";
    out << "\n};\n";
}

int fail(const std::string& message) {
    std::cerr << "vantle_asset_gen: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 ||
        (std::string_view(argv[4]) != "--pubkey" && std::string_view(argv[4]) != "--pubkey-file"))
        return fail(
            "usage: vantle_asset_gen <web-out> <output.cpp> <icon.png> --pubkey <b64>|--pubkey-file <file>");
    if (sodium_init() < 0) return fail("libsodium did not start");
    const fs::path root = argv[1];
    const fs::path output = argv[2];

    std::vector<File> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        File f;
        f.key = "/" + fs::relative(it->path(), root).generic_string();
        f.content_type = content_type_of(it->path());
        if (!read_file(it->path(), f.bytes)) return fail("cannot read " + it->path().string());
        files.push_back(std::move(f));
    }
    if (ec) return fail("cannot list " + root.string() + ": " + ec.message());
    if (files.empty()) return fail("no files in " + root.string());
    std::ranges::sort(files, {}, &File::key);

    std::string icon;
    if (!read_file(argv[3], icon)) return fail(std::string("cannot read ") + argv[3]);

    std::string pubkey = argv[5];
    if (std::string_view(argv[4]) == "--pubkey-file") {
        std::string text;
        if (!read_file(argv[5], text)) return fail(std::string("cannot read ") + argv[5]);
        pubkey = base64(text);
    }

    std::ostringstream out;
    out << "// Generated by vantle_asset_gen from the web build; do not edit.\n"
           "#include <span>\n#include <string_view>\n\n"
           "#include \"config/asset_table.hpp\"\n#include \"config/embedded.hpp\"\n\n"
           "namespace vek_lib::config {\nnamespace {\n\n";
    for (size_t i = 0; i < files.size(); ++i) {
        const bool font = files[i].content_type.starts_with("font/");
        const std::string packed = brotli(files[i].bytes, font);
        if (packed.empty() && !files[i].bytes.empty()) return fail("brotli failed for " + files[i].key);
        write_bytes(out, "asset_" + std::to_string(i), packed);
        out << "constexpr std::size_t asset_" << i << "_size = " << packed.size() << ";\n";
    }
    write_bytes(out, "window_icon", icon);
    out << "\nconst Asset entries[] = {\n";
    for (size_t i = 0; i < files.size(); ++i)
        out << "    {" << cpp_literal(files[i].key) << ", " << cpp_literal(files[i].content_type)
            << ", {asset_" << i << ", asset_" << i << "_size}, " << files[i].bytes.size() << "},\n";
    out << "};\n\nconstexpr std::string_view hashes[] = {\n";
    for (const auto& f : files)
        if (f.content_type == "text/javascript") out << "    " << cpp_literal(script_hash(f.bytes)) << ",\n";
    out << "};\n\nconst AssetTable table{entries};\n\n}  // namespace\n\n"
           "const AssetTable& asset_table() { return table; }\n"
           "std::span<const std::string_view> script_hashes() { return hashes; }\n"
           "std::span<const unsigned char> embedded_window_icon() { return {window_icon, "
        << icon.size()
        << "}; }\n"
           "std::string_view embedded_updater_pubkey() { return "
        << cpp_literal(pubkey)
        << "; }\n\n"
           "}  // namespace vek_lib::config\n";

    // Leave an unchanged file alone so nothing recompiles for nothing.
    std::string previous;
    if (read_file(output, previous) && previous == out.str()) return 0;
    fs::create_directories(output.parent_path(), ec);
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) return fail("cannot write " + output.string());
    return 0;
}
