// The capability grants of window "main", checked as the bridge checks them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/grants.hpp"

namespace vek_lib::config {
namespace {

using nlohmann::json;

// One call as a window would make it, with the decision expected for it.
struct Call {
    std::string label;
    std::string command;
    json args;
    bool allowed;
};

// A command that begins with "plugin:" needs a grant for the calling window. Any other name passes
// here, from any window and even when no such command exists, so this check does not tell whether
// a program command is known. For open_url the "url" argument must also be a string that the scope
// admits, with the scheme compared without regard to case.
TEST(ConfigGrants, DecidesCallsAsGranted) {
    // A braced list of key and value pairs becomes a JSON object, so the one case that needs a
    // real array has to say json::array.
    const Call calls[] = {
        {"main", "plugin:store|load", {{"path", "session.json"}}, true},
        {"other", "plugin:store|load", {{"path", "session.json"}}, false},
        {"", "plugin:store|load", json::object(), false},
        {"main", "plugin:os|hostname", json::object(), false},
        {"main", "plugin:window|set_title", {{"title", "x"}}, false},
        {"main", "plugin:window|set_badge_count", {{"label", "main"}, {"value", 3}}, true},
        {"main", "plugin:opener|open_url", {{"url", "https://example.com/a?b=c"}}, true},
        {"main", "plugin:opener|open_url", {{"url", "HTTPS://EXAMPLE.COM/"}}, true},
        {"main", "plugin:opener|open_url", {{"url", "Http://example.com"}}, true},
        {"main", "plugin:opener|open_url", {{"url", "mailto:someone@example.com"}}, true},
        {"main", "plugin:opener|open_url", {{"url", "tel:+15550100"}}, false},
        {"main", "plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, false},
        {"main", "plugin:opener|open_url", {{"url", "javascript:alert(1)"}}, false},
        {"main", "plugin:opener|open_url", {{"url", " https://example.com"}}, false},
        {"main", "plugin:opener|open_url", {{"url", "https:example.com"}}, false},
        {"main", "plugin:opener|open_url", {{"url", 7}}, false},
        {"main", "plugin:opener|open_url", json::object(), false},
        {"main", "plugin:opener|open_url", json::array({"https://example.com"}), false},
        {"other", "plugin:opener|open_url", {{"url", "https://example.com"}}, false},
        {"main", "plugin:opener|open_path", {{"path", "/tmp"}}, false},
        {"main", "plugin:opener|reveal_item_in_dir", {{"paths", {"/tmp/a"}}}, true},
        {"main", "plugin:store", json::object(), false},
        {"main", "plugin:", json::object(), false},
        {"main", "plugin:Store|load", json::object(), false},
        {"main", "save_download", json::object(), true},
        {"other", "meeting_start", json::object(), true},
        {"main", "no_such_program_command", json::object(), true},
    };
    for (const auto& call : calls) {
        // The result holds a value when the call is granted. That value is a pointer and may be
        // null, so has_value is what decides, not the pointer.
        const auto result = check_grant(main_window_grants(), call.label, call.command, call.args);
        EXPECT_EQ(result.has_value(), call.allowed)
            << call.label << " " << call.command << " " << call.args.dump();
        if (!result) {
            // A refusal has to name the command, so that its text can be traced to the call.
            EXPECT_NE(result.error().find(call.command), std::string::npos) << result.error();
        }
    }
}

// Lists what the web client needs to work; a name missing from the grants would make that call
// fail at run time.
TEST(ConfigGrants, GrantsEveryCommandTheWebClientCalls) {
    const char* called[] = {
        "plugin:app|version",
        "plugin:deep-link|get_current",
        "plugin:event|listen",
        "plugin:event|unlisten",
        "plugin:notification|is_permission_granted",
        "plugin:notification|request_permission",
        "plugin:notification|notify",
        "plugin:opener|open_url",
        "plugin:opener|reveal_item_in_dir",
        "plugin:process|restart",
        "plugin:store|load",
        "plugin:store|get",
        "plugin:store|set",
        "plugin:store|save",
        "plugin:store|delete",
        "plugin:updater|check",
        "plugin:updater|download",
        "plugin:updater|install",
        "plugin:window|set_badge_count",
        "plugin:window|start_dragging",
        "plugin:window|internal_toggle_maximize",
    };
    // Just the open_url grant has a scope and looks at "url"; the others ignore the argument, so
    // one object serves them all.
    const json args = {{"url", "https://example.com"}};
    for (const char* command : called)
        EXPECT_TRUE(check_grant(main_window_grants(), "main", command, args)) << command;
}

// Grants go by single command, not by plugin: set_badge_count of the window plugin is granted
// while set_badge_label, next to it, is not.
TEST(ConfigGrants, RefusesTheCommandsLeftOut) {
    const char* refused[] = {
        "plugin:os|hostname",
        "plugin:opener|open_path",
        "plugin:process|exit",
        "plugin:deep-link|register",
        "plugin:deep-link|unregister",
        "plugin:deep-link|is_registered",
        "plugin:app|app_show",
        "plugin:app|app_hide",
        "plugin:app|default_window_icon",
        "plugin:app|set_app_theme",
        "plugin:app|set_dock_visibility",
        "plugin:app|fetch_data_store_identifiers",
        "plugin:app|remove_data_store",
        "plugin:window|set_title",
        "plugin:window|set_size",
        "plugin:window|set_position",
        "plugin:window|set_focus",
        "plugin:window|hide",
        "plugin:window|show",
        "plugin:window|minimize",
        "plugin:window|maximize",
        "plugin:window|close",
        "plugin:window|destroy",
        "plugin:window|set_badge_label",
        "plugin:window|set_overlay_icon",
        "plugin:window|set_progress_bar",
        "plugin:window|set_theme",
        "plugin:window|start_resize_dragging",
        "plugin:webview|create_webview",
        "plugin:webview|set_webview_size",
        "plugin:webview|webview_close",
    };
    for (const char* command : refused)
        EXPECT_FALSE(check_grant(main_window_grants(), "main", command, json::object())) << command;
}

// Pins the list as a whole, so adding or removing a grant means changing the count here too.
TEST(ConfigGrants, HoldsTheFixedListInByteOrder) {
    const auto& grants = main_window_grants();
    ASSERT_EQ(grants.allowed.size(), 140u);
    EXPECT_TRUE(grants.denied.empty());
    std::set<std::string> services;
    for (size_t i = 0; i < grants.allowed.size(); ++i) {
        const auto& grant = grants.allowed[i];
        if (i > 0) {
            // Strictly less, so a command listed twice fails here as well.
            EXPECT_LT(grants.allowed[i - 1].command, grant.command);
        }
        ASSERT_TRUE(grant.command.starts_with("plugin:")) << grant.command;
        const auto bar = grant.command.find('|');
        ASSERT_NE(bar, std::string::npos) << grant.command;
        // Skips the 7 characters of "plugin:" and stops at the bar. In "plugin:store|load" the bar
        // is at 12, and 12 - 7 = 5 characters give "store".
        services.insert(grant.command.substr(7, bar - 7));
        EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << grant.command;
        EXPECT_TRUE(grant.webviews.empty()) << grant.command;
        // open_url must have a scope and every other grant must have none, so a scope lost or
        // added by mistake fails either way.
        EXPECT_EQ(grant.scope.has_value(), grant.command == "plugin:opener|open_url") << grant.command;
    }
    EXPECT_EQ(services.size(), 16u);
    // Makes begin() valid on the next line.
    ASSERT_EQ(grants.scopes.size(), 1u);
    const auto& scope = grants.scopes.begin()->second;
    // JSON arrays compare in order, so the three patterns must also stand in this order.
    EXPECT_EQ(json(scope.allow),
              json::parse(R"([{"url":"https://*"},{"url":"http://*"},{"url":"mailto:*"}])"));
    EXPECT_TRUE(scope.deny.empty());
}

TEST(ConfigGrants, MatchesUrlsAgainstAScope) {
    const CommandScope scope{{{{"url", "https://*"}}, {{"url", "mailto:*"}}},
                             {{{"url", "https://blocked.example/*"}}}};
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com", true},
        {"hTtPs://example.com/x", true},
        {"mailto:a@b.c", true},
        {"MAILTO:a@b.c", true},
        {"https://blocked.example/a", false},
        {"http://example.com", false},
        {"https", false},
        {"", false},
        {"xhttps://example.com", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(url_in_scope(scope, url), allowed) << url;
}

// On success the caller gets the scope that applied, or null if the command has none. Null is
// therefore a granted call without limits on its arguments, and has to be told apart from a
// refusal.
TEST(ConfigGrants, ReturnsTheScopeTheCallMatched) {
    const auto& grants = main_window_grants();
    const auto opened =
        check_grant(grants, "main", "plugin:opener|open_url", {{"url", "https://example.com"}});
    ASSERT_TRUE(opened);
    // The pointer leads into the grants themselves, so it is valid just as long as they are.
    EXPECT_EQ(*opened, &grants.scopes.begin()->second);
    // One is a granted plugin command without a scope, the other a program command that needs no
    // grant; both give null.
    for (const char* command : {"plugin:store|load", "meeting_pending"}) {
        const auto granted = check_grant(grants, "main", command, json::object());
        ASSERT_TRUE(granted) << command;
        EXPECT_EQ(*granted, nullptr) << command;
    }
}

TEST(ConfigGrants, OnlyTheStarIsSpecialInPatterns) {
    const CommandScope scope{
        {{{"url", "https://a?b/*"}}, {{"url", "https://[xy]/*"}}, {{"url", "https://*/end"}}}, {}};
    // The URLs are std::string with explicit lengths, since a plain C string would end at the
    // first NUL. In the 15-byte one "*" covers "a", NUL and "b"; in the 14-byte one a NUL is left
    // over after "/end", so the pattern does not reach the end.
    const std::pair<std::string, bool> cases[] = {
        {"https://a?b/x", true},
        {"https://aXb/x", false},
        {"https://[xy]/x", true},
        {"https://x/x", false},
        {std::string("https://a\0b/end", 15), true},  // a NUL is any other character to "*"
        {std::string("https://a/end\0", 14), false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(url_in_scope(scope, url), allowed) << url;
}

TEST(ConfigGrants, MissingScopeAdmitsNothingAndWindowPatternsMatch) {
    // A grant whose scope key has no entry admits nothing.
    MainWindowGrants grants;
    // Scope key 9 has no entry because the scopes of this grants object are empty. The command and
    // window both match, so the refusal can come from the scope alone.
    grants.allowed.push_back({"plugin:opener|open_url", {"main"}, {}, 9});
    EXPECT_FALSE(check_grant(grants, "main", "plugin:opener|open_url", {{"url", "https://example.com"}}));
    // Window patterns: "*" stands for any run of characters.
    grants.allowed = {{"plugin:store|load", {"side-*"}, {}, {}}};
    EXPECT_TRUE(check_grant(grants, "side-panel", "plugin:store|load", json::object()));
    EXPECT_FALSE(check_grant(grants, "main", "plugin:store|load", json::object()));
}

}  // namespace
}  // namespace vek_lib::config
