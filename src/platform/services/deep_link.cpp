#include "src/platform/services/deep_link.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "src/platform/services/service_support.hpp"

namespace vek_lib::platform::services {
namespace {

namespace fs = std::filesystem;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Quoted for the Exec key: the desktop entry format's reserved characters escaped, "%" doubled.
std::string exec_quoted(const std::string& program) {
    std::string out = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    return out + "\"";
}

std::string mime_type(std::string_view scheme) { return "x-scheme-handler/" + std::string(scheme); }

std::expected<void, std::string> save(GKeyFile* file, const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected("cannot create " + path.parent_path().string() + ": " + ec.message());
    GError* raw = nullptr;
    // Written to a temporary file and renamed: a reader never sees half a file.
    if (!g_key_file_save_to_file(file, path.c_str(), &raw)) {
        ErrorPtr error(raw);
        return std::unexpected("cannot write " + path.string() + ": " + error->message);
    }
    return {};
}

}  // namespace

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
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    for (char c : text.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    // Control characters and blanks never belong to a URL.
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
    }
    return lower(text.substr(0, colon));
}

std::optional<std::string> link_of_arguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes) {
    if (args.size() != 2) return std::nullopt;
    auto scheme = url_scheme(args[1]);
    if (!scheme) return std::nullopt;
    for (const auto& configured : schemes) {
        if (lower(configured) == *scheme) return args[1];
    }
    return std::nullopt;
}

RegistrationPlaces user_registration_places() {
    return {fs::path(g_get_user_data_dir()) / "applications",
            fs::path(g_get_user_config_dir()) / "mimeapps.list"};
}

std::expected<void, std::string> register_schemes(const RegistrationPlaces& places,
                                                  std::string_view identifier, std::string_view product_name,
                                                  const std::vector<std::string>& schemes,
                                                  const fs::path& program) {
    if (schemes.empty()) return {};
    if (program.empty()) return std::unexpected(std::string("the program's own path is unknown"));
    if (program.string().find_first_of("\r\n") != std::string::npos)
        return std::unexpected("the program path " + program.string() +
                               " cannot be written into a desktop entry");
    const std::string desktop_id = std::string(identifier) + ".desktop";

    KeyFilePtr entry(g_key_file_new());
    const char* group = "Desktop Entry";
    g_key_file_set_string(entry.get(), group, "Type", "Application");
    g_key_file_set_string(entry.get(), group, "Name", std::string(product_name).c_str());
    g_key_file_set_string(entry.get(), group, "Exec", (exec_quoted(program.string()) + " %u").c_str());
    g_key_file_set_boolean(entry.get(), group, "Terminal", FALSE);
    g_key_file_set_boolean(entry.get(), group, "NoDisplay", TRUE);
    std::string types;
    for (const auto& scheme : schemes) types += mime_type(scheme) + ";";
    g_key_file_set_string(entry.get(), group, "MimeType", types.c_str());
    if (auto saved = save(entry.get(), places.applications_dir / desktop_id); !saved) return saved;

    for (const auto& scheme : schemes) {
        // Read again for each scheme: every step leaves a complete file behind.
        KeyFilePtr list(g_key_file_new());
        GError* raw = nullptr;
        if (!g_key_file_load_from_file(list.get(), places.mimeapps_list.c_str(), G_KEY_FILE_KEEP_COMMENTS,
                                       &raw)) {
            ErrorPtr error(raw);
            if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT))
                return std::unexpected("cannot read " + places.mimeapps_list.string() + ": " +
                                       error->message);
        }
        g_key_file_set_string(list.get(), "Default Applications", mime_type(scheme).c_str(),
                              desktop_id.c_str());
        if (auto saved = save(list.get(), places.mimeapps_list); !saved) return saved;
    }
    return {};
}

std::shared_ptr<DeepLinks> find_deep_links(const AppHandle& app) { return app.state<DeepLinks>(); }

void handle_arguments(const AppHandle& app, DeepLinks& links, const std::vector<std::string>& args) {
    auto link = link_of_arguments(args, links.schemes);
    if (!link) return;
    links.set_current(*link);
    app.emit(std::string(NEW_URL_EVENT), Json::array({*link}));
}

std::uint64_t on_open_url(const AppHandle& app,
                          std::function<void(const std::vector<std::string>&)> listener) {
    return app.listen(std::string(NEW_URL_EVENT), [listener = std::move(listener)](const Json& payload) {
        if (!payload.is_array()) return;
        std::vector<std::string> urls;
        for (const auto& item : payload) {
            if (!item.is_string() || !url_scheme(item.get<std::string>())) return;
            urls.push_back(item.get<std::string>());
        }
        listener(urls);
    });
}

std::expected<void, std::string> register_all(const AppHandle& app, const DeepLinks& links) {
    const auto& package = app.context().package;
    return register_schemes(user_registration_places(), package.identifier, package.product_name,
                            links.schemes, program_path());
}

Service deep_link_service() {
    Service service;
    service.name = "deep-link";
    service.on_start = [](AppHandle app) -> std::expected<void, std::string> {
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
        reply(current ? Json::array({*current}) : Json(nullptr));
        return Dispatch::handled;
    };
    return service;
}

void register_deep_link_service(Builder& builder) { builder.service(deep_link_service()); }

}  // namespace vek_lib::platform::services
