/*
 * Assembles the application's configuration in memory from compiled-in values and literals, and
 * ends the process when a value it checks is unusable. build_app_context() fills one context from
 * top to bottom, testing the policy and the update settings as it reaches them; main_window() then
 * finds its window by label in that result. Failures go through broken(), which does not return,
 * so a caller that gets a context back needs no error path.
 */
#include "config/app_context.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/embedded.hpp"

namespace vek_lib::config {
namespace {

// A broken invariant of the fixed configuration: nothing sensible can run without it.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken application configuration: %s\n", what.c_str());
    std::abort();
}

}  // namespace

// The reference points into this context's own vector, so it must not outlive the context or a
// change to the windows.
const WindowConfig& ApplicationContext::main_window() const {
    for (const auto& window : windows)
        if (window.label == "main") return window;
    broken("no window \"main\"");
}

ApplicationContext build_app_context() {
    const BuildValues& values = build_values();
    ApplicationContext context;
    context.package = PackageInfo{
        .product_name = "Vantle",
        .version = std::string(program_version()),
        .identifier = values.identifier,
        .authors = "Brivance",
        .description = "Vek, the AI employee your team talks to like a colleague",
        .package_name = "vek",
    };
    context.windows.push_back(WindowConfig{
        .label = "main",
        .url = "index.html",
        .title = "Vantle",
        .size = {1280, 820},
        .min_size = {380, 520},
        .background_color = {255, 248, 240, 255},
    });
    auto policy = content_security_policy(values);
    if (!policy) broken(policy.error());
    context.content_security_policy = std::move(*policy);
    context.build = BuildSettings{.dev_url = "http://localhost:1420", .frontend_dist = "../dist"};
    context.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                            "icons/icon.ico"};
    context.deep_link = DeepLinkConfig{{"vantle"}};
    // The origin is computed just to test the URL and then dropped; the endpoint is stored whole,
    // path included.
    if (!url_origin(values.update_endpoint))
        broken("update endpoint does not parse: " + values.update_endpoint);
    if (values.updater_pubkey.empty()) broken("no updater public key");
    context.updater = UpdaterConfig{{values.update_endpoint}, values.updater_pubkey, "passive"};
    // A missing icon is not a failure: the window then has no default icon.
    if (const auto icon = embedded_window_icon(); !icon.empty()) context.default_window_icon = icon;
    // Borrowed by pointer: copying the context does not copy the assets.
    context.assets = &asset_table();
    context.script_hashes = script_hashes();
    context.page_hashes = {{"/index.html", {}}};
    context.grants = main_window_grants();
    return context;
}

}  // namespace vek_lib::config
