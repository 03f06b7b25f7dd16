#pragma once
// Which platform-service commands the web view of window "main" may call. Fixed at build time.
#include <cstddef>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek_lib::config {

struct Grant {
    std::string command;                // "plugin:<service>|<command>"
    std::vector<std::string> windows;   // window label patterns ("*" matches any run of characters)
    std::vector<std::string> webviews;  // web-view label patterns (none granted here)
    std::optional<int> scope;           // key into MainWindowGrants::scopes
};

struct CommandScope {
    std::vector<nlohmann::ordered_json> allow;
    std::vector<nlohmann::ordered_json> deny;
};

struct MainWindowGrants {
    std::vector<Grant> allowed;  // ascending byte order of the command name
    std::map<int, CommandScope> scopes;
    std::vector<std::string> denied;  // none
};

// The grants compiled into this program.
const MainWindowGrants& main_window_grants();

// A name of a platform-service command ("plugin:" prefix); every other name is a program command.
bool is_platform_command(std::string_view command);

// Decides one call before anything runs. Program commands need no grant. A platform command runs only
// when it is granted, the window label matches, and its arguments lie inside the grant's scope.
// Returns the scope the call matched (an entry of `grants.scopes`), or nullptr when its grant has none
// or it is a program command. The error is the bridge's not-allowed text.
std::expected<const CommandScope*, std::string> check_grant(const MainWindowGrants& grants,
                                                            std::string_view window_label,
                                                            std::string_view command,
                                                            const nlohmann::ordered_json& args);

// Whether a URL matches a scope's {"url": pattern} entries: allowed by one and denied by none.
// The scheme is compared without regard to case; "*" in a pattern stands for any rest.
bool url_in_scope(const CommandScope& scope, std::string_view url);

}  // namespace vek_lib::config
