// The content security policy of the app's pages, made from the service URLs.
#include <string>

#include "config/app_context.hpp"
#include "src/text/text.hpp"

namespace vek_lib::config {
namespace {

// The origin of the command bridge's HTTP form, as the page's policy names it.
constexpr std::string_view ipc_origin = "http://ipc.localhost";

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
    if (!text::is_url_scheme(url.substr(0, colon)))
        return std::unexpected("bad scheme in URL: " + std::string(url));
    std::string origin = text::ascii_lower(url.substr(0, colon)) + "://";
    const auto rest = url.substr(colon + 3);
    // Without a "/", "?" or "#" the search returns npos, and substr then takes the whole rest as
    // the authority.
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) return std::unexpected("URL has no host: " + std::string(url));
    for (char c : authority) {
        // No user information, spaces or controls: the result goes into a policy header.
        if (c == '@' || c == ';' || c == ',' || c == '\'' || c == '"' ||
            static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return std::unexpected("bad host in URL: " + std::string(url));
        origin += text::ascii_lower(c);
    }
    return origin;
}

// The first service URL that fails ends the build with its error. served_policy() searches this
// text for "script-src 'self'", so the wording of that directive must stay the same in both
// functions.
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

// Works on a copy, so repeated calls do not pile up hashes in the context. Each hash goes in with
// a leading space right after 'self', which keeps it inside the directive, before its ";".
std::string served_policy(const ApplicationContext& context) {
    std::string policy = context.content_security_policy;
    constexpr std::string_view directive = "script-src 'self'";
    const auto at = policy.find(directive);
    // A policy without that directive is returned as it is, with no hashes added.
    if (at == std::string::npos) return policy;
    std::string hashes;
    for (auto hash : context.script_hashes) hashes += " " + std::string(hash);
    policy.insert(at + directive.size(), hashes);
    return policy;
}

}  // namespace vek_lib::config
