// The application context and its content security policy.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/app_context.hpp"

namespace vek_lib::config {
namespace {

// Builds one set of build values in which just the two service URLs vary; the other three are
// fixed, so a refusal in these tests can come from those two alone. The initialiser goes by
// position, and both URLs are plain strings, so swapping them would still compile.
BuildValues values_for(std::string service, std::string staging) {
    return BuildValues{"example.vek.desktop", std::move(service), std::move(staging),
                       "https://downloads.vek.example/desktop/latest.json", "key"};
}

TEST(ConfigAppContext, PolicyIsExactForTheServiceHosts) {
    const std::pair<BuildValues, std::string> cases[] = {
        {values_for("https://app.vek.example", "https://staging.vek.example"),
         "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "connect-src 'self' ipc: http://ipc.localhost https://app.vek.example wss://app.vek.example "
         "https://staging.vek.example wss://staging.vek.example; "
         "img-src 'self' data: blob: https://app.vek.example https://staging.vek.example; "
         "font-src 'self' data:; media-src 'self' blob:"},
        // A local stand-in over plain HTTP keeps its scheme and port; the socket follows it.
        {values_for("http://127.0.0.1:8787", "HTTP://127.0.0.1:8788/app-api/"),
         "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:8787 ws://127.0.0.1:8787 "
         "http://127.0.0.1:8788 ws://127.0.0.1:8788; "
         "img-src 'self' data: blob: http://127.0.0.1:8787 http://127.0.0.1:8788; "
         "font-src 'self' data:; media-src 'self' blob:"},
    };
    for (const auto& [values, policy] : cases) {
        const auto built = content_security_policy(values);
        // Stops here on a refusal, because the next line dereferences the result.
        ASSERT_TRUE(built) << built.error();
        EXPECT_EQ(*built, policy);
    }
}

// One unusable URL is enough to refuse the whole policy, whichever of the two services it belongs
// to.
TEST(ConfigAppContext, PolicyRefusesServiceUrlsThatDoNotParse) {
    // A ";" ends a directive, so the seventh URL copied as it stands would open a second
    // script-src in the policy. The last one fails on its scheme, which has to begin with a
    // letter.
    for (const char* url : {"", "app.vek.example", "https://", "ftp://files.vek.example",
                            "https://a b.example", "https://user@app.vek.example",
                            "https://app.vek.example;script-src *", "1https://app.vek.example"}) {
        EXPECT_FALSE(content_security_policy(values_for(url, "https://staging.vek.example"))) << url;
        EXPECT_FALSE(content_security_policy(values_for("https://app.vek.example", url))) << url;
    }
}

// The context keeps the policy without hashes, and served_policy adds them when called. Both
// halves are checked: the served text has them, the stored text does not.
TEST(ConfigAppContext, ServedPolicyAddsTheScriptHashesToScriptSrc) {
    const ApplicationContext context = build_app_context();
    const std::string served = served_policy(context);
    std::string hashes;
    // Each hash brings its own leading space, so the joined text can follow 'self' directly.
    for (auto hash : context.script_hashes) hashes += " " + std::string(hash);
    // Fixes the count first; with an empty list the served and the stored policy would be equal
    // and the comparison below would show nothing.
    ASSERT_EQ(context.script_hashes.size(), 13u);
    std::string expected = context.content_security_policy;
    // 17 is the length of "script-src 'self'": 10 for the directive name, 1 for the space, 6 for
    // the quoted word. If the text were absent, find would give npos and replace would throw,
    // which fails the test.
    expected.replace(expected.find("script-src 'self'"), 17, "script-src 'self'" + hashes);
    EXPECT_EQ(served, expected);
    EXPECT_EQ(context.content_security_policy, content_security_policy(build_values()).value());
}

TEST(ConfigAppContext, DescribesTheProgramAndWindowMain) {
    const ApplicationContext context = build_app_context();
    EXPECT_EQ(context.package.product_name, "Vantle");
    EXPECT_EQ(context.package.version, "0.1.4");
    // Compared with the build values rather than a literal, since the identifier is set by the
    // build.
    EXPECT_EQ(context.package.identifier, build_values().identifier);
    EXPECT_EQ(context.package.authors, "Brivance");
    EXPECT_EQ(context.package.description, "Vek, the AI employee your team talks to like a colleague");
    EXPECT_EQ(context.package.package_name, "vek");

    // Guards the main_window call that follows.
    ASSERT_EQ(context.windows.size(), 1u);
    const WindowConfig& main = context.main_window();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Vantle");
    EXPECT_EQ(main.size, (LogicalSize{1280, 820}));
    EXPECT_EQ(main.min_size, (LogicalSize{380, 520}));
    EXPECT_EQ(main.background_color, (Rgba{255, 248, 240, 255}));
    EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_TRUE(main.decorations && main.visible && main.focus);
    EXPECT_FALSE(main.drag_drop_enabled);
    EXPECT_FALSE(main.zoom_hotkeys_enabled);
    // The window URL has no leading slash but the table keys do, so "index.html" is looked up as
    // "/index.html".
    EXPECT_NE(context.assets->find("/" + main.url), nullptr);

    EXPECT_EQ(context.deep_link.desktop_schemes, std::vector<std::string>{"vantle"});
    EXPECT_EQ(context.build.dev_url, "http://localhost:1420");
    EXPECT_EQ(context.build.frontend_dist, "../dist");
    EXPECT_EQ(context.bundle_icons.size(), 5u);
    // An address comparison: the context must point at the one shared table.
    EXPECT_EQ(context.assets, &asset_table());
    // The page is listed, with no hashes of its own, which fits a page that has no inline script.
    EXPECT_EQ(context.page_hashes, (std::map<std::string, std::vector<std::string>>{{"/index.html", {}}}));
    EXPECT_EQ(context.grants.allowed.size(), main_window_grants().allowed.size());
    ASSERT_TRUE(context.default_window_icon.has_value());
    // The first eight bytes are the PNG signature. Comparing inside EXPECT_TRUE keeps raw image
    // bytes out of a failure message.
    EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(context.default_window_icon->data()), 8) ==
                "\x89PNG\r\n\x1a\n");
}

TEST(ConfigAppContext, UpdaterUsesTheBuildValuesAndAMinisignPublicKey) {
    const ApplicationContext context = build_app_context();
    EXPECT_EQ(context.updater.endpoints, std::vector<std::string>{build_values().update_endpoint});
    EXPECT_EQ(context.updater.install_mode, "passive");
    const std::string& key = context.updater.pubkey;
    ASSERT_GE(sodium_init(), 0);
    // Base64 turns four characters into at most three bytes, so a buffer as long as the encoded
    // key is large enough.
    std::string file(key.size(), '\0');
    size_t length = 0;
    // No characters to ignore and no end pointer are given, so libsodium fails on a line break or
    // on anything left over after the base64 text.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), key.data(),
                                key.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // Drops the unused zero bytes at the end, which would otherwise spoil the comparison with the
    // key file.
    file.resize(length);
    // A comment line, then the key: "Ed", an 8-byte key id and 32 key bytes in base64. The comment's
    // length varies with the key id, which minisign prints without leading zeros.
    EXPECT_TRUE(file.starts_with("untrusted comment: ")) << file;
    const size_t newline = file.find('\n');
    // Needed before the next line: npos + 1 wraps to 0, and the comment line would be measured
    // instead of the key.
    ASSERT_NE(newline, std::string::npos);
    // 2 + 8 + 32 = 42 bytes, and 42 / 3 * 4 = 56 characters without padding. Either kind of line
    // end may follow.
    EXPECT_EQ(file.substr(newline + 1).find_first_of("\r\n"), 56u) << file;
    const std::string dev_key_file = VANTLE_DEV_UPDATER_PUBLIC_KEY_FILE;
    // The path is empty in a build that has no such key pair, and the comparison is then skipped.
    if (!dev_key_file.empty()) {
        // A dev build compiles in the public half of its build-folder key pair.
        std::ifstream in(dev_key_file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        EXPECT_EQ(file, s.str());
    }
}

// Path, query and fragment are dropped and the host is put in lower case; a port that was written
// stays.
TEST(ConfigAppContext, UrlOriginKeepsSchemeHostAndPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://app.vek.example", "https://app.vek.example"},
        {"https://App.Vek.Example/desktop/latest.json?x#y", "https://app.vek.example"},
        {"http://127.0.0.1:8787/app-api/v1", "http://127.0.0.1:8787"},
        {"wss://app.vek.example/cable", "wss://app.vek.example"},
    };
    // "(error)" equals none of the expected origins, so a refused URL shows up as an ordinary
    // mismatch.
    for (const auto& [url, origin] : cases) EXPECT_EQ(url_origin(url).value_or("(error)"), origin) << url;
}

}  // namespace
}  // namespace vek_lib::config
