#pragma once
// The application configuration: fixed when the program is built, never read at run time.
// Portable: no GTK here; the platform layer turns it into a window, schemes and services.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.hpp"
#include "config/grants.hpp"

namespace vek_lib::config {

// Values chosen at build time (CMake cache); the web build receives the same ones.
struct BuildValues {
    std::string identifier;           // "example.vek.desktop"
    std::string service_url;          // "https://app.vek.example"
    std::string staging_service_url;  // "https://staging.vek.example"
    std::string update_endpoint;      // "https://downloads.vek.example/desktop/latest.json"
    std::string updater_pubkey;       // Base64 of a whole minisign public-key file (152 characters)
};

// The values this program was built with.
const BuildValues& build_values();

// The program's version: the CMake project's, which the web build receives too.
std::string_view program_version();

struct PackageInfo {
    std::string product_name;  // "Vantle"
    std::string version;       // program_version()
    std::string identifier;
    std::string authors;  // "Brivance"
    std::string description;
    std::string package_name;  // "vek"
};

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

struct LogicalSize {
    int width = 0, height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct WindowConfig {
    std::string label;     // "main"
    std::string url;       // "index.html"
    std::string title;     // "Vantle"
    LogicalSize size;      // 1280 x 820
    LogicalSize min_size;  // 380 x 520
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;  // the system frame and title bar
    bool visible = true;
    bool focus = true;
    bool drag_drop_enabled = false;  // files reach the page as drag-and-drop events
    bool zoom_hotkeys_enabled = false;
    Rgba background_color;  // #FFF8F0, painted before the page draws
};

struct DeepLinkConfig {
    std::vector<std::string> desktop_schemes;  // {"vantle"}
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // one: the update manifest URL
    std::string pubkey;                  // Base64 of the minisign public-key file
    std::string install_mode;            // "passive"
};

struct BuildSettings {
    std::string dev_url;        // the development server of the web client
    std::string frontend_dist;  // where the production build takes the web client from
};

struct ApplicationContext {
    PackageInfo package;
    std::vector<WindowConfig> windows;    // exactly one: "main"
    std::string content_security_policy;  // the seven directives, before the script hashes are added
    BuildSettings build;
    std::vector<std::string> bundle_icons;  // "icons/32x32.png", ...
    DeepLinkConfig deep_link;
    UpdaterConfig updater;
    std::optional<std::span<const unsigned char>> default_window_icon;  // PNG bytes, or none
    const AssetTable* assets = nullptr;
    std::span<const std::string_view> script_hashes;
    std::map<std::string, std::vector<std::string>> page_hashes;  // inline-script hashes per page (none)
    MainWindowGrants grants;

    const WindowConfig& main_window() const;  // the window labelled "main"
};

// Builds the context from constants. A broken invariant (a URL that does not parse) ends the process.
ApplicationContext build_app_context();

// The policy's seven directives for the given service URLs, joined by "; ".
// Each service host appears as an HTTP(S) source and as the matching WS(S) source.
std::expected<std::string, std::string> content_security_policy(const BuildValues& values);

// The policy a page is served with: "script-src" completed with the script hashes.
std::string served_policy(const ApplicationContext& context);

// The scheme, host and port of a URL ("https://app.vek.example/x" -> "https://app.vek.example").
std::expected<std::string, std::string> url_origin(std::string_view url);

}  // namespace vek_lib::config
