// The deep-link service's registration with the desktop: a desktop entry made the default handler of
// the program's schemes in the user's mimeapps.list.
#include <glib.h>

#include "src/platform/services/deep_link.hpp"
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

// The program as the Exec key's first argument: "%" doubled, and quoted (with its reserved characters
// escaped) only when it holds a character the desktop entry format reserves. Launchers that split Exec
// themselves, such as xdg-open without a desktop environment, cannot run a quoted path.
std::string exec_argument(const std::string& program) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoted = program.find_first_of(reserved) != std::string::npos;
    std::string out = quoted ? "\"" : "";
    for (char c : program) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    return quoted ? out + "\"" : out;
}

// The file that `path` names once every link is followed (a link whose target is missing included), so a
// save replaces the user's own file instead of the link to it.
fs::path link_target(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec)) break;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// Whether `desktop_id` is already the first handler listed for `mime`.
bool is_default(GKeyFile* list, const std::string& mime, const std::string& desktop_id) {
    gchar** handlers =
        g_key_file_get_string_list(list, "Default Applications", mime.c_str(), nullptr, nullptr);
    const bool first = handlers && handlers[0] && desktop_id == handlers[0];
    g_strfreev(handlers);
    return first;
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
    g_key_file_set_string(entry.get(), group, "Exec", (exec_argument(program.string()) + " %u").c_str());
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
        // Written only when something changes, so that a start does not race a settings program's write.
        if (is_default(list.get(), mime_type(scheme), desktop_id)) continue;
        g_key_file_set_string(list.get(), "Default Applications", mime_type(scheme).c_str(),
                              desktop_id.c_str());
        if (auto saved = save(list.get(), link_target(places.mimeapps_list)); !saved) return saved;
    }
    return {};
}

std::expected<void, std::string> register_all(const AppHandle& app, const DeepLinks& links) {
    const auto& package = app.context().package;
    return register_schemes(user_registration_places(), package.identifier, package.product_name,
                            links.schemes, program_path());
}

}  // namespace vek_lib::platform::services
