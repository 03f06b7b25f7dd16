// The compiled-in asset table against the files the web build wrote.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "config/asset_table.hpp"

namespace vek_lib::config {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that no line end is changed. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives an empty string both when the page is absent and when it does not decompress, so a caller
// has to check for empty first.
std::string page() {
    const Asset* index = asset_table().find("/index.html");
    if (!index) return {};
    return decompress(*index).value_or("");
}

// Works in both directions: each built file must be found with equal bytes, and the final count
// leaves no room for an entry without a file.
TEST(ConfigAssetTable, EveryEntryDecompressesToTheBuiltFile) {
    const fs::path out = VANTLE_WEB_OUT_DIR;
    size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(out)) {
        // The recursive walk also yields directories, which have no entry in the table.
        if (!item.is_regular_file()) continue;
        ++files;
        // generic_string writes "/" between the parts on every platform, so "assets/a.js" below
        // the output folder becomes the key "/assets/a.js".
        const std::string key = "/" + fs::relative(item.path(), out).generic_string();
        const Asset* asset = asset_table().find(key);
        ASSERT_NE(asset, nullptr) << key;
        const auto bytes = decompress(*asset);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, read_file(item.path())) << key;
        EXPECT_EQ(asset->size, bytes->size()) << key;  // the decoder's output is sized from it
    }
    // Every file was found above, so a larger table would hold something the web build did not
    // write.
    EXPECT_EQ(asset_table().entries.size(), files);
}

TEST(ConfigAssetTable, HoldsTheThirtyOneFilesInByteOrderWithTheirTypes) {
    const auto& entries = asset_table().entries;
    ASSERT_EQ(entries.size(), 31u);
    // Strictly less, so the loop rules out duplicate paths as well as a wrong order.
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].path, entries[i].path);

    // A group of files that share a name pattern and a content type, with the number expected.
    // File names carry a varying part, so a pattern stands in for the exact path.
    struct Kind {
        std::regex key;
        const char* content_type;
        size_t count;
    };
    const Kind kinds[] = {
        {std::regex(R"(/index\.html)"), "text/html", 1},
        {std::regex(R"(/favicon\.svg)"), "image/svg+xml", 1},
        {std::regex(R"(/assets/index-[\w-]+\.js)"), "text/javascript", 1},
        {std::regex(R"(/assets/markdown\.worker-[\w-]+\.js)"), "text/javascript", 1},
        {std::regex(R"(/assets/index-[\w-]+\.css)"), "text/css", 1},
        {std::regex(R"(/assets/vek-avatar-[\w-]+\.png)"), "image/png", 1},
        {std::regex(R"(/assets/(window|event|image|app)-[\w-]+\.js)"), "text/javascript", 4},
        {std::regex(R"(/assets/dist-js-[\w-]+\.js)"), "text/javascript", 7},
        {std::regex(R"(/assets/schibsted-grotesk-latin(-ext)?-(400|500|600)-normal-[\w-]+\.woff2)"),
         "font/woff2", 6},
        {std::regex(R"(/assets/schibsted-grotesk-latin(-ext)?-(400|500|600)-normal-[\w-]+\.woff)"),
         "font/woff", 6},
        {std::regex(R"(/assets/figtree-latin(-ext)?-wght-normal-[\w-]+\.woff2)"), "font/woff2", 2},
    };
    size_t matched = 0;
    for (const auto& kind : kinds) {
        size_t count = 0;
        for (const auto& entry : entries) {
            // regex_match needs the whole path to fit, so the ".woff" pattern does not also count
            // the ".woff2" files.
            if (!std::regex_match(std::string(entry.path), kind.key)) continue;
            ++count;
            EXPECT_EQ(entry.content_type, kind.content_type) << entry.path;
        }
        EXPECT_EQ(count, kind.count) << kind.content_type;
        matched += count;
    }
    // The patterns do not overlap and their counts add up to 31, so a file of an unforeseen kind
    // makes the sum fall short.
    EXPECT_EQ(matched, entries.size());
}

// Works the hashes out again from the table and compares them one by one, so script_hashes must
// list them in table order.
TEST(ConfigAssetTable, ScriptHashesHaveTheirFormAndMatchTheScripts) {
    ASSERT_GE(sodium_init(), 0);
    std::vector<std::string> expected;
    for (const auto& entry : asset_table().entries) {
        if (entry.content_type != "text/javascript") continue;
        // The hash covers the decompressed script, because a browser hashes the text it would run
        // and not its packed form.
        const auto bytes = decompress(entry);
        ASSERT_TRUE(bytes);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
        // The length macro counts the closing NUL too: 32 bytes give 44 characters, so the array
        // has 45.
        char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
        expected.push_back("'sha256-" + std::string(b64) + "'");
    }
    // 1 entry script, 1 worker, 4 named modules and 7 "dist-js" files, as counted by content type
    // in the test above.
    ASSERT_EQ(expected.size(), 13u);
    const auto hashes = script_hashes();
    // Equal sizes make the shared index in the loop valid for both lists.
    ASSERT_EQ(hashes.size(), expected.size());
    // 32 bytes are ten groups of three and two bytes over: 40 characters, then 3 more and one "=",
    // hence 43 before the padding.
    const std::regex form(R"('sha256-[A-Za-z0-9+/]{43}=')");
    for (size_t i = 0; i < hashes.size(); ++i) {
        // 8 characters for the opening quote and "sha256-", 44 of base64 and the closing quote
        // make 53.
        EXPECT_EQ(hashes[i].size(), 53u);
        EXPECT_TRUE(std::regex_match(std::string(hashes[i]), form)) << hashes[i];
        EXPECT_EQ(hashes[i], expected[i]);
    }
}

// The lookup compares the path as it is: "/" does not stand for the index page, case is not
// folded, a trailing slash is not removed and ".." is not resolved.
TEST(ConfigAssetTable, LooksUpExactPathsOnly) {
    const auto& table = asset_table();
    ASSERT_NE(table.find("/index.html"), nullptr);
    EXPECT_TRUE(is_page(*table.find("/index.html")));
    EXPECT_FALSE(is_page(*table.find("/favicon.svg")));
    for (const char* path : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/index.htm", "/assets/",
                             "/../index.html", "/assets/../index.html"})
        EXPECT_EQ(table.find(path), nullptr) << path;
}

TEST(ConfigAssetTable, RefusesADamagedStream) {
    const std::string text = "a page of the web client, compressed and then damaged";
    std::string packed(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    // Goes in as the room available and comes back as the number of bytes written, which is why
    // the buffer is cut to it afterwards.
    size_t size = packed.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(packed.data())));
    packed.resize(size);
    // Leaves the asset's size field at its default. The temporary strings passed in below live
    // until the end of their full expression, so the bytes are still there while decompress runs.
    const auto as_asset = [](const std::string& bytes) {
        return Asset{"/x", "text/html", {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}};
    };
    // The undamaged stream has to work first; otherwise the refusals below could have some other
    // cause.
    EXPECT_EQ(decompress(as_asset(packed)).value_or(""), text);
    EXPECT_FALSE(decompress(as_asset(packed.substr(0, packed.size() / 2))));
    // A complete stream followed by more bytes is refused too, not cut at its end.
    EXPECT_FALSE(decompress(as_asset(packed + "trailing")));
    EXPECT_FALSE(decompress(as_asset("")));
}

// The served policy admits scripts by 'self' and by hash, and the page is listed with no hashes of
// its own, so its scripts have to come from files.
TEST(ConfigAssetTable, PageIsAsDescribedWithNoInlineScriptOrStyle) {
    const std::string html = page();
    ASSERT_FALSE(html.empty());
    // Several fragments stop before the end of the tag, so that either way of closing it is
    // accepted.
    const char* required[] = {
        R"re(<html lang="en">)re",
        R"re(<meta charset="UTF-8")re",
        R"re(<link rel="icon" type="image/svg+xml" href="/favicon.svg")re",
        R"re(content="width=device-width, initial-scale=1, viewport-fit=cover, interactive-widget=resizes-content")re",
        R"re(<meta name="color-scheme" content="light dark")re",
        R"re(<meta name="theme-color" content="#FFF8F0" media="(prefers-color-scheme: light)")re",
        R"re(<meta name="theme-color" content="#17110C" media="(prefers-color-scheme: dark)")re",
        R"re(<title>Vantle</title>)re",
    };
    for (const char* text : required) EXPECT_NE(html.find(text), std::string::npos) << text;

    // Exactly one module script and one style sheet, both from the table and loaded with crossorigin.
    const std::regex script(
        R"re(<script type="module" crossorigin src="(/assets/index-[\w-]+\.js)"></script>)re");
    const std::regex sheet(R"re(<link rel="stylesheet" crossorigin href="(/assets/index-[\w-]+\.css)">)re");
    std::smatch m;
    // The match refers into html, which therefore has to be a named string that outlives it.
    ASSERT_TRUE(std::regex_search(html, m, script));
    EXPECT_NE(asset_table().find(m[1].str()), nullptr);
    ASSERT_TRUE(std::regex_search(html, m, sheet));
    EXPECT_NE(asset_table().find(m[1].str()), nullptr);

    // The second pattern catches a style element or a style attribute. It passes over
    // rel="stylesheet", where no white space comes before the word and no "=" follows "style".
    const std::regex tag_script("<script", std::regex::icase),
        tag_style("<style|\\sstyle=", std::regex::icase);
    // One script tag in all, and the search above found it to be the module script with a src, so
    // none is left that could be inline.
    EXPECT_EQ(
        std::distance(std::sregex_iterator(html.begin(), html.end(), tag_script), std::sregex_iterator()), 1);
    EXPECT_FALSE(std::regex_search(html, tag_style));
    // The body holds the root element and nothing else, which places the script tag outside it.
    EXPECT_TRUE(std::regex_search(html, std::regex(R"(<body>\s*<div id="root"></div>\s*</body>)")));
}

}  // namespace
}  // namespace vek_lib::config
