/*
 * Decides whether a window may call a platform command with given arguments. The constant lists
 * are flattened once into a sorted table of full command names, which main_window_grants() shares.
 * check_grant() takes a call through the denied names, the allowed names, the window and the scope
 * in that order, and the first test that fails ends it with an error text. Scopes compare text
 * arguments with glob patterns, ignoring case in the URL scheme. The table must stay sorted,
 * because the lookup is a binary search.
 */
#include "config/grants.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <span>

#include "src/text/text.hpp"

namespace vek_lib::config {
namespace {

// Every command the web view of window "main" may call, by service.
constexpr std::string_view granted_app[] = {
    "bundle_type",     "framework_version",         "identifier", "name", "register_listener",
    "remove_listener", "supports_multiple_windows", "version"};
// A name added to one of these lists is granted to window "main" without further code; this one
// becomes "plugin:deep-link|get_current".
constexpr std::string_view granted_deep_link[] = {"get_current"};
constexpr std::string_view granted_event[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view granted_image[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view granted_menu[] = {"append",
                                             "create_default",
                                             "get",
                                             "insert",
                                             "is_checked",
                                             "is_enabled",
                                             "items",
                                             "new",
                                             "popup",
                                             "prepend",
                                             "remove",
                                             "remove_at",
                                             "set_accelerator",
                                             "set_as_app_menu",
                                             "set_as_help_menu_for_nsapp",
                                             "set_as_window_menu",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_checked",
                                             "set_enabled",
                                             "set_icon",
                                             "set_text",
                                             "text"};
constexpr std::string_view granted_notification[] = {"batch",
                                                     "cancel",
                                                     "check_permissions",
                                                     "create_channel",
                                                     "delete_channel",
                                                     "get_active",
                                                     "get_pending",
                                                     "is_permission_granted",
                                                     "list_channels",
                                                     "notify",
                                                     "permission_state",
                                                     "register_action_types",
                                                     "register_listener",
                                                     "remove_active",
                                                     "remove_listener",
                                                     "request_permission",
                                                     "show"};
// open_url is the one name in these lists that make_grants() ties to a scope; the others are
// granted whatever their arguments.
constexpr std::string_view granted_opener[] = {"open_url", "reveal_item_in_dir"};
constexpr std::string_view granted_os[] = {"arch",    "exe_extension", "family", "locale",
                                           "os_type", "platform",      "version"};
constexpr std::string_view granted_path[] = {"basename", "dirname",   "extname", "is_absolute",
                                             "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view granted_process[] = {"restart"};
constexpr std::string_view granted_resources[] = {"close"};
constexpr std::string_view granted_store[] = {"clear", "delete", "entries", "get",   "get_store",
                                              "has",   "keys",   "length",  "load",  "reload",
                                              "reset", "save",   "set",     "values"};
constexpr std::string_view granted_tray[] = {"get_by_id",
                                             "new",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_icon_as_template",
                                             "set_icon_with_as_template",
                                             "set_menu",
                                             "set_show_menu_on_left_click",
                                             "set_temp_dir_path",
                                             "set_title",
                                             "set_tooltip",
                                             "set_visible"};
constexpr std::string_view granted_updater[] = {"check", "download", "download_and_install", "install"};
constexpr std::string_view granted_webview[] = {"get_all_webviews", "internal_toggle_devtools",
                                                "webview_position", "webview_size"};
constexpr std::string_view granted_window[] = {"activity_name",
                                               "available_monitors",
                                               "current_monitor",
                                               "cursor_position",
                                               "get_all_windows",
                                               "inner_position",
                                               "inner_size",
                                               "internal_toggle_maximize",
                                               "is_always_on_top",
                                               "is_closable",
                                               "is_decorated",
                                               "is_enabled",
                                               "is_focused",
                                               "is_fullscreen",
                                               "is_maximizable",
                                               "is_maximized",
                                               "is_minimizable",
                                               "is_minimized",
                                               "is_resizable",
                                               "is_visible",
                                               "monitor_from_point",
                                               "outer_position",
                                               "outer_size",
                                               "primary_monitor",
                                               "scale_factor",
                                               "scene_identifier",
                                               "set_badge_count",
                                               "start_dragging",
                                               "theme",
                                               "title"};

// The span views one of the static arrays above and owns nothing. The name becomes the middle part
// of the full command.
struct Service {
    std::string_view name;
    std::span<const std::string_view> commands;
};

// The array's length is deduced, so a new row needs no count changed. The order of rows is free,
// because make_grants() sorts the result.
constexpr std::array services{
    Service{"app", granted_app},
    Service{"deep-link", granted_deep_link},
    Service{"event", granted_event},
    Service{"image", granted_image},
    Service{"menu", granted_menu},
    Service{"notification", granted_notification},
    Service{"opener", granted_opener},
    Service{"os", granted_os},
    Service{"path", granted_path},
    Service{"process", granted_process},
    Service{"resources", granted_resources},
    Service{"store", granted_store},
    Service{"tray", granted_tray},
    Service{"updater", granted_updater},
    Service{"webview", granted_webview},
    Service{"window", granted_window},
};

// A key that links the open_url grant to its entry in the scopes map; both uses must agree, or
// check_grant() finds no scope and refuses the command.
constexpr int open_url_scope = 1;

MainWindowGrants make_grants() {
    MainWindowGrants grants;
    for (const auto& service : services)
        for (auto command : service.commands) {
            // The {"main"} is a list of window patterns, which check_grant() matches as globs, not
            // a plain label.
            Grant grant{"plugin:" + std::string(service.name) + "|" + std::string(command), {"main"}, {}, {}};
            // Compares the full name, so a command called open_url in another service would not
            // get this scope. If this text stopped matching the assembled name, the grant would
            // have no scope and its arguments would go unchecked.
            if (grant.command == "plugin:opener|open_url") grant.scope = open_url_scope;
            grants.allowed.push_back(std::move(grant));
        }
    // check_grant() searches this vector with lower_bound, which needs it ordered by command.
    std::ranges::sort(grants.allowed, {}, &Grant::command);
    grants.scopes[open_url_scope] = CommandScope{
        {{{"url", "https://*"}}, {{"url", "http://*"}}, {{"url", "mailto:*"}}},
        {},
    };
    return grants;
}

// "*" matches any run of characters, every other character itself: fnmatch(3) with the pattern's other
// special characters escaped. fnmatch reads C strings, so a NUL in the text becomes a byte that the
// pattern holds nowhere: only a "*" takes it, as it would take the NUL.
bool glob_match(std::string_view pattern, std::string_view text) {
    std::string escaped;
    for (char c : pattern) {
        // "*" is left alone because it is the wildcard, and "]" is ordinary once no "[" opens a
        // set. The pattern "a?b*" becomes "a\?b*".
        if (c == '?' || c == '[' || c == '\\') escaped += '\\';
        escaped += c;
    }
    // Starts at 1 because 0 would end the C string, and rises until the pattern does not contain
    // it.
    char stand_in = 1;
    while (pattern.find(stand_in) != std::string_view::npos) ++stand_in;
    // A copy is needed twice over: the view need not end in a NUL, and the replacement below
    // writes to the text.
    std::string subject(text);
    std::ranges::replace(subject, '\0', stand_in);
    // With no flags set, "*" also runs across "/" and a leading ".", so a single star covers a
    // whole host and path. An fnmatch error is nonzero too and counts as no match.
    return ::fnmatch(escaped.c_str(), subject.c_str(), 0) == 0;
}

// URL schemes are case-insensitive: compare the part before the first ":" without regard to case.
bool url_match(std::string_view pattern, std::string_view url) {
    // A pattern with no colon, or with a "*" before it, has no fixed scheme to compare, so it is
    // matched as a whole and with regard to case.
    const auto pattern_colon = pattern.find(':');
    const auto url_colon = url.find(':');
    if (pattern_colon == std::string_view::npos ||
        pattern.substr(0, pattern_colon).find('*') != std::string_view::npos)
        return glob_match(pattern, url);
    // Schemes of different length cannot be equal. This also refuses a URL without a colon, whose
    // npos differs from the position found in the pattern, and it lets the loop index both texts
    // with one bound.
    if (url_colon != pattern_colon) return false;
    for (size_t i = 0; i < url_colon; ++i)
        if (text::ascii_lower(pattern[i]) != text::ascii_lower(url[i])) return false;
    return glob_match(pattern.substr(pattern_colon), url.substr(url_colon));
}

// An entry matches when each of its keys names a text argument that matches the entry's pattern.
bool entry_matches(const nlohmann::ordered_json& entry, const nlohmann::ordered_json& args) {
    // An empty entry would otherwise get through the loop with no key tested and match any
    // arguments.
    if (!entry.is_object() || entry.empty() || !args.is_object()) return false;
    for (const auto& [key, pattern] : entry.items()) {
        // Arguments that the entry does not name are ignored; a named one that is missing or not
        // text fails the entry.
        const auto it = args.find(key);
        if (!pattern.is_string() || it == args.end() || !it->is_string()) return false;
        // get_ref throws on a value of another type, so the is_string() tests above have to come
        // first.
        if (!url_match(pattern.get_ref<const std::string&>(), it->get_ref<const std::string&>()))
            return false;
    }
    return true;
}

// A deny match outweighs any number of allow matches. An empty allow list admits nothing, while an
// empty deny list blocks nothing.
bool in_scope(const CommandScope& scope, const nlohmann::ordered_json& args) {
    const auto matches = [&](const nlohmann::ordered_json& entry) { return entry_matches(entry, args); };
    return std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches);
}

std::string not_allowed(std::string_view command, std::string_view window_label) {
    return "Command " + std::string(command) + " not allowed on window \"" + std::string(window_label) + "\"";
}

}  // namespace

// Built on the first call, which the language makes safe between threads; the reference then stays
// valid while the program runs.
const MainWindowGrants& main_window_grants() {
    static const MainWindowGrants grants = make_grants();
    return grants;
}

bool is_platform_command(std::string_view command) { return command.starts_with("plugin:"); }

// A null pointer is a success: the command is allowed and has no scope to apply. A non-null result
// is the scope that the arguments have passed, and it points into the given grants, so they must
// outlive it. Refusals come back as the error text.
std::expected<const CommandScope*, std::string> check_grant(const MainWindowGrants& grants,
                                                            std::string_view window_label,
                                                            std::string_view command,
                                                            const nlohmann::ordered_json& args) {
    // Names without the prefix are not governed by these tables, so they return success before any
    // list is consulted.
    if (!is_platform_command(command)) return nullptr;
    // Tested before the allowed names, so a command in both lists is refused. The search is linear
    // and asks no order of this list, to which make_grants() adds nothing.
    if (std::ranges::find(grants.denied, command) != grants.denied.end())
        return std::unexpected(not_allowed(command, window_label));
    // Grants that do not come from make_grants() must be sorted by command in the same way. The
    // search may stop at a neighbouring name, so equality is tested next.
    const auto it = std::ranges::lower_bound(grants.allowed, command, {}, &Grant::command);
    if (it == grants.allowed.end() || it->command != command)
        return std::unexpected(not_allowed(command, window_label));
    // One matching pattern is enough; a grant with no window patterns is refused everywhere.
    if (std::ranges::none_of(it->windows, [&](const std::string& p) { return glob_match(p, window_label); }))
        return std::unexpected(not_allowed(command, window_label));
    if (!it->scope) return nullptr;
    const auto scope = grants.scopes.find(*it->scope);
    // A grant whose scope is missing admits nothing rather than everything.
    if (scope == grants.scopes.end() || !in_scope(scope->second, args))
        return std::unexpected(not_allowed(command, window_label) + ": the arguments are outside its scope");
    return &scope->second;
}

// Wraps the bare URL as a "url" argument so that it meets the same rules as a command's arguments.
// An entry that names some other key cannot match here, since that key is absent.
bool url_in_scope(const CommandScope& scope, std::string_view url) {
    return in_scope(scope, nlohmann::ordered_json{{"url", url}});
}

}  // namespace vek_lib::config
