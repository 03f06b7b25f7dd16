// The deep-link service: its state, the links of command lines and those of later starts. Portable; the
// registration with the desktop is in deep_link_registration.cpp.
#include "src/platform/services/deep_link.hpp"

#include "src/text/text.hpp"

namespace vek_lib::platform::services {

// Returns a copy made under the lock, so a later set_current cannot change the text while the
// caller reads it.
std::optional<std::string> DeepLinks::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void DeepLinks::set_current(std::string url) {
    std::lock_guard lock(mutex_);
    current_ = std::move(url);
}

std::optional<std::string> url_scheme(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || !text::is_url_scheme(text.substr(0, colon))) return std::nullopt;
    // Control characters and blanks never belong to a URL.
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters; the cast lets them pass.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
    }
    return text::ascii_lower(text.substr(0, colon));
}

std::optional<std::string> link_of_arguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes) {
    // args[0] is the program path. A link with any further option beside it, three arguments in
    // all, is not taken as a link.
    if (args.size() != 2) return std::nullopt;
    auto scheme = url_scheme(args[1]);
    if (!scheme) return std::nullopt;
    for (const auto& configured : schemes) {
        // Both sides are lower-cased for the comparison, but the link is returned as it was typed.
        if (text::ascii_lower(configured) == *scheme) return args[1];
    }
    return std::nullopt;
}

std::shared_ptr<DeepLinks> find_deep_links(const AppHandle& app) { return app.state<DeepLinks>(); }

void handle_arguments(const AppHandle& app, DeepLinks& links, const std::vector<std::string>& args) {
    auto link = link_of_arguments(args, links.schemes);
    if (!link) return;
    // Stored before the event goes out, so a page that reacts by asking get_current already finds
    // the new link.
    links.set_current(*link);
    app.emit(std::string(NEW_URL_EVENT), Json::array({*link}));
}

std::uint64_t on_open_url(const AppHandle& app,
                          std::function<void(const std::vector<std::string>&)> listener) {
    return app.listen(std::string(NEW_URL_EVENT), [listener = std::move(listener)](const Json& payload) {
        if (!payload.is_array()) return;
        std::vector<std::string> urls;
        for (const auto& item : payload) {
            // One item that is not a URL drops the whole event, so the listener never gets a
            // partial list. An empty array still reaches it, as an empty list.
            if (!item.is_string() || !url_scheme(item.get<std::string>())) return;
            urls.push_back(item.get<std::string>());
        }
        listener(urls);
    });
}

Service deep_link_service() {
    Service service;
    service.name = "deep-link";
    service.on_start = [](AppHandle app) -> std::expected<void, std::string> {
        // Creates the state that on_first_start and the handler look up; both also cope with
        // finding none.
        app.manage(std::make_shared<DeepLinks>(app.context().deep_link.desktop_schemes));
        return {};
    };
    // The first start's link waits for the page to ask; later starts go through the second-instance
    // callback, which hands their arguments to `handle_arguments`.
    service.on_first_start = [](AppHandle app, const CommandLine& line) {
        auto links = find_deep_links(app);
        if (!links) return;
        if (auto link = link_of_arguments(line.args, links->schemes)) links->set_current(*link);
    };
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        if (call.command != "get_current") return Dispatch::not_found;
        auto links = find_deep_links(app);
        auto current = links ? links->current() : std::nullopt;
        // An array of one URL, or null when there is no link or no state. Reading does not clear
        // the link, so asking again gives the same answer.
        reply(current ? Json::array({*current}) : Json(nullptr));
        return Dispatch::handled;
    };
    return service;
}

void register_deep_link_service(Builder& builder) { builder.service(deep_link_service()); }

}  // namespace vek_lib::platform::services
