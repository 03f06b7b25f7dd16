#include "config/app_context.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/embedded.hpp"

namespace vek_lib::config {
namespace {

// The origin of the command bridge's HTTP form, as the page's policy names it.
constexpr std::string_view ipc_origin = "http://ipc.localhost";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool scheme_char(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alpha || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// A broken invariant of the fixed configuration: nothing sensible can run without it.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken application configuration: %s\n", what.c_str());
    std::abort();
}

struct ServiceSources {
    std::string http;  // "https://host" (or "http://host:port" for a local stand-in)
    std::string ws;    // the matching socket source, "wss://host"
};

std::expected<ServiceSources, std::string> service_sources(std::string_view url) {
    auto origin = url_origin(url);
    if (!origin) return std::unexpected(origin.error());
    if (origin->starts_with("https://")) return ServiceSources{*origin, "wss://" + origin->substr(8)};
    if (origin->starts_with("http://")) return ServiceSources{*origin, "ws://" + origin->substr(7)};
    return std::unexpected("service URL is neither https nor http: " + std::string(url));
}

}  // namespace

std::expected<std::string, std::string> url_origin(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return std::unexpected("not an absolute URL: " + std::string(url));
    std::string origin;
    for (size_t i = 0; i < colon; ++i) {
        if (!scheme_char(url[i], i == 0)) return std::unexpected("bad scheme in URL: " + std::string(url));
        origin += lower(url[i]);
    }
    origin += "://";
    const auto rest = url.substr(colon + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) return std::unexpected("URL has no host: " + std::string(url));
    for (char c : authority) {
        // No user information, spaces or controls: the result goes into a policy header.
        if (c == '@' || c == ';' || c == ',' || c == '\'' || c == '"' ||
            static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return std::unexpected("bad host in URL: " + std::string(url));
        origin += lower(c);
    }
    return origin;
}

std::expected<std::string, std::string> content_security_policy(const BuildValues& values) {
    const auto service = service_sources(values.service_url);
    if (!service) return std::unexpected(service.error());
    const auto staging = service_sources(values.staging_service_url);
    if (!staging) return std::unexpected(staging.error());
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "connect-src 'self' ipc: " +
           std::string(ipc_origin) + " " + service->http + " " + service->ws + " " + staging->http + " " +
           staging->ws +
           "; "
           "img-src 'self' data: blob: " +
           service->http + " " + staging->http +
           "; "
           "font-src 'self' data:; "
           "media-src 'self' blob:";
}

std::string served_policy(const ApplicationContext& context) {
    std::string policy = context.content_security_policy;
    constexpr std::string_view directive = "script-src 'self'";
    const auto at = policy.find(directive);
    if (at == std::string::npos) return policy;
    std::string hashes;
    for (auto hash : context.script_hashes) hashes += " " + std::string(hash);
    policy.insert(at + directive.size(), hashes);
    return policy;
}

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
        .version = "0.1.4",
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
    if (!url_origin(values.update_endpoint))
        broken("update endpoint does not parse: " + values.update_endpoint);
    if (values.updater_pubkey.empty()) broken("no updater public key");
    context.updater = UpdaterConfig{{values.update_endpoint}, values.updater_pubkey, "passive"};
    // A missing icon is not a failure: the window then has no default icon.
    if (const auto icon = embedded_window_icon(); !icon.empty()) context.default_window_icon = icon;
    context.assets = &asset_table();
    context.script_hashes = script_hashes();
    context.page_hashes = {{"/index.html", {}}};
    context.grants = main_window_grants();
    return context;
}

}  // namespace vek_lib::config
