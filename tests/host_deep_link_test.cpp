/*
 * Follows an app link from the command line to the page and checks the system registration that
 * brings it there. link_of_arguments picks the link out of the arguments; a second start makes it
 * current and sends it as an event, while a first start only keeps it until get_current asks.
 * These tests run on a recording backend. The registration tests let register_schemes write a
 * desktop entry and a mimeapps.list into temporary folders, then read them back as plain text,
 * through GIO, and once by running the real xdg-open.
 */
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_test_backend.hpp"
#include "src/lib.hpp"
#include "src/platform/services/deep_link.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vek_lib;
using namespace vek_lib::platform::services;
using platform::Json;

using vek_test::TempDir;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(DeepLink, TakesOnlyASingleLinkOfOurScheme) {
    const std::vector<std::string> schemes = {"vantle"};
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases = {
        {{"/bin/vantle", "vantle://invite/abc"}, "vantle://invite/abc"},
        {{"/bin/vantle", "vantle:meetings/record"}, "vantle:meetings/record"},
        {{"/bin/vantle", "VANTLE://auth/slack?code=1"}, "VANTLE://auth/slack?code=1"},
        {{"/bin/vantle"}, std::nullopt},
        {{"/bin/vantle", "vantle://a", "vantle://b"}, std::nullopt},
        {{"/bin/vantle", "https://app.vek.example/x"}, std::nullopt},
        {{"/bin/vantle", "vantlex://a"}, std::nullopt},
        {{"/bin/vantle", "vantle"}, std::nullopt},
        {{"/bin/vantle", "--automation"}, std::nullopt},
        {{"/bin/vantle", "vantle://a b"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The last argument names the failing row in the output.
        EXPECT_EQ(link_of_arguments(c.args, schemes), c.link) << c.args.back();
    }
}

// Here the app manages a DeepLinks object, so a link on a second start has somewhere to go.
class SecondStart : public testing::Test {
  protected:
    void SetUp() override {
        backend = std::make_shared<host_test::RecordingBackend>();
        backend->context_.deep_link.desktop_schemes = {"vantle"};
        app.emplace(backend);
        app->manage(std::make_shared<DeepLinks>(std::vector<std::string>{"vantle"}));
    }
    std::shared_ptr<host_test::RecordingBackend> backend;
    std::optional<platform::AppHandle> app;
};

TEST_F(SecondStart, OneLinkBecomesCurrentAndIsSentOthersAreNot) {
    // Two links at once, a foreign scheme and no link at all: three starts that must leave both
    // the current link and the events untouched.
    on_second_instance(*app, {{"/bin/vantle", "vantle://a", "vantle://b"}, "/tmp"});
    on_second_instance(*app, {{"/bin/vantle", "mailto:x@example.com"}, "/tmp"});
    on_second_instance(*app, {{"/bin/vantle"}, "/tmp"});
    EXPECT_TRUE(backend->events.empty());
    EXPECT_FALSE(find_deep_links(*app)->current().has_value());
    // Three starts with three steps each, unminimize, show and focus, make nine.
    EXPECT_EQ(backend->steps.size(), 9u);  // the window came forward each time

    on_second_instance(*app, {{"/bin/vantle", "vantle://invite/t1"}, "/tmp"});
    ASSERT_EQ(backend->events.size(), 1u);
    EXPECT_EQ(backend->events[0].first, "deep-link://new-url");
    // The payload is an array even for a single link, the same shape the listener below and
    // get_current use.
    EXPECT_EQ(backend->events[0].second, Json::array({"vantle://invite/t1"}));
    EXPECT_EQ(find_deep_links(*app)->current(), "vantle://invite/t1");
}

TEST_F(SecondStart, NewUrlListenerGetsOnlyArraysOfUrls) {
    std::vector<std::vector<std::string>> seen;
    on_open_url(*app, [&](const std::vector<std::string>& urls) { seen.push_back(urls); });
    for (const Json& payload :
         {Json("vantle://x"), Json::array({"vantle://x", 3}), Json::array({"not a url"}), Json::object(),
          Json::array({"vantle://x", "https://y"})}) {
        app->notify_listeners("deep-link://new-url", payload);
    }
    // The payload is well formed, so only the event name can keep it from the listener.
    app->notify_listeners("deep-link://other", Json::array({"vantle://z"}));
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"vantle://x", "https://y"}}));
}

// Calls the service's hooks by hand in the order of a real start: on_start, then on_first_start,
// with get_current in between.
TEST(DeepLinkService, FirstStartLinkIsCurrentUntilALaterOneArrives) {
    auto backend = std::make_shared<host_test::RecordingBackend>();
    backend->context_.deep_link.desktop_schemes = {"vantle"};
    platform::AppHandle app(backend);
    auto service = deep_link_service();
    ASSERT_TRUE(service.on_start(app).has_value());
    auto current = [&] {
        std::optional<platform::Answer> got;
        platform::ServiceCall call;
        call.command = "get_current";
        EXPECT_EQ(service.handler(app, call, [&](platform::Answer a) { got = std::move(a); }),
                  platform::Dispatch::handled);
        // The handler has to answer before it returns: the outer value() throws when no answer
        // came, the inner one when the answer is an error.
        return got.value().value();
    };
    EXPECT_EQ(current(), Json(nullptr));
    // The rule of a single link holds for the first start too, so two links leave the current one
    // unset.
    service.on_first_start(app, {{"/bin/vantle", "vantle://a", "vantle://b"}, "/"});
    EXPECT_EQ(current(), Json(nullptr));
    service.on_first_start(app, {{"/bin/vantle", "vantle://auth/slack?code=c1"}, "/"});
    EXPECT_EQ(current(), Json::array({"vantle://auth/slack?code=c1"}));
    EXPECT_TRUE(backend->events.empty()) << "the first start's link waits for the page to ask";

    platform::ServiceCall other;
    other.command = "register";
    // An unknown command is turned down by the return value alone; the callback must stay unused.
    EXPECT_EQ(service.handler(app, other, [](platform::Answer) { FAIL() << "answered"; }),
              platform::Dispatch::not_found);
}

TEST(SchemeRegistration, WritesTheHandlerKeepsOtherDefaultsAndWritesAgainAfterRemoval) {
    TempDir dir;
    RegistrationPlaces places{dir.path / "data" / "applications", dir.path / "config" / "mimeapps.list"};
    // Only the folder of the list is made here. The applications folder does not exist yet, so
    // registration has to create it.
    fs::create_directories(places.mimeapps_list.parent_path());
    std::ofstream(places.mimeapps_list) << "# mine\n[Default Applications]\ntext/html=browser.desktop\n";
    // The space would split an unquoted Exec line and the dollar sign would be expanded by a
    // shell, so this path comes back whole only if both are escaped.
    const fs::path program = dir.path / "install dir" / "$HOME" / "vantle";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    // GIO refuses to load an entry whose Exec program cannot be found and run, so the file must
    // exist and be executable.
    fs::permissions(program, fs::perms::owner_all);

    ASSERT_TRUE(register_schemes(places, "example.vek.desktop", "Vantle", {"vantle"}, program).has_value());

    // The suffix is added to the full id, even though this id already ends in ".desktop".
    auto entry_path = places.applications_dir / "example.vek.desktop.desktop";
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_path.c_str());
    ASSERT_NE(info, nullptr) << read_file(entry_path);
    // Launching splits Exec the way the shell does; the path must come back whole.
    char* exec = g_desktop_app_info_get_string(info, "Exec");
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    // Exactly two words: the program path, space and all, and the %u that a launcher replaces with
    // the link.
    ASSERT_EQ(g_strv_length(argv), 2u) << exec;
    EXPECT_EQ(std::string(argv[0]), program.string()) << exec;
    EXPECT_STREQ(argv[1], "%u");
    g_strfreev(argv);
    g_free(exec);
    char* mime_type = g_desktop_app_info_get_string(info, "MimeType");
    EXPECT_STREQ(mime_type, "x-scheme-handler/vantle;");
    g_free(mime_type);
    g_object_unref(info);
    auto list = read_file(places.mimeapps_list);
    // The new default has to be added among what was there: the user's browser entry and the
    // comment line must both survive.
    EXPECT_NE(list.find("x-scheme-handler/vantle=example.vek.desktop.desktop"), std::string::npos) << list;
    EXPECT_NE(list.find("text/html=browser.desktop"), std::string::npos) << list;
    EXPECT_NE(list.find("# mine"), std::string::npos) << list;

    // Undoes both halves, the entry by deleting it and the default by giving it to another
    // program; the same call must restore the two.
    fs::remove(entry_path);
    std::ofstream(places.mimeapps_list) << "[Default Applications]\nx-scheme-handler/vantle=other.desktop\n";
    ASSERT_TRUE(register_schemes(places, "example.vek.desktop", "Vantle", {"vantle"}, program).has_value());
    EXPECT_TRUE(fs::exists(entry_path));
    EXPECT_NE(read_file(places.mimeapps_list).find("x-scheme-handler/vantle=example.vek.desktop.desktop"),
              std::string::npos);
}

TEST(SchemeRegistration, UnreadableListIsLeftAloneAndReported) {
    TempDir dir;
    RegistrationPlaces places{dir.path / "applications", dir.path / "mimeapps.list"};
    // This line is neither a group, a key with a value nor a comment, so it cannot be parsed as a
    // key file.
    const std::string broken = "this is [not a key file\n";
    std::ofstream(places.mimeapps_list) << broken;
    auto registered =
        register_schemes(places, "example.vek.desktop", "Vantle", {"vantle"}, "/usr/bin/vantle");
    ASSERT_FALSE(registered.has_value());
    EXPECT_NE(registered.error().find("mimeapps.list"), std::string::npos) << registered.error();
    // Byte for byte the same: a list that cannot be understood must not be replaced by a fresh
    // one, which would lose the user's settings.
    EXPECT_EQ(read_file(places.mimeapps_list), broken);
}

TEST(SchemeRegistration, WritesThroughALinkedListAndNothingWhenAlreadyTheDefault) {
    TempDir dir;
    RegistrationPlaces places{dir.folder("data/applications"), dir.folder("config") / "mimeapps.list"};
    // Dotfiles kept in a repository of their own, the list linked into place by a relative link.
    const fs::path kept = dir.folder("dotfiles") / "mimeapps.list";
    std::ofstream(kept) << "[Default Applications]\ntext/html=browser.desktop\n";
    // A relative target is resolved from the folder of the link, so this leads from config to
    // dotfiles whatever the working directory is.
    fs::create_symlink("../dotfiles/mimeapps.list", places.mimeapps_list);

    ASSERT_TRUE(register_schemes(places, "example.vek.desktop", "Vantle", {"vantle"}, "/usr/bin/vantle"));
    // Renaming a new file over the link would leave a plain file here and cut the user's dotfiles
    // off.
    EXPECT_TRUE(fs::is_symlink(places.mimeapps_list));
    const auto list = read_file(kept);
    EXPECT_NE(list.find("x-scheme-handler/vantle=example.vek.desktop.desktop"), std::string::npos) << list;
    EXPECT_NE(list.find("text/html=browser.desktop"), std::string::npos) << list;

    // Already the default: the next start writes nothing (the file keeps its very inode and bytes).
    fs::remove(places.mimeapps_list);
    // The first handler in the list is the default, so this already counts as ours despite the
    // spaces around the equals sign and the second program. A rewrite would be likely to change
    // that spacing.
    const std::string settled =
        "[Default Applications]\nx-scheme-handler/vantle = example.vek.desktop.desktop;other.desktop;\n";
    std::ofstream(places.mimeapps_list) << settled;
    struct stat before;
    ASSERT_EQ(::stat(places.mimeapps_list.c_str(), &before), 0);
    ASSERT_TRUE(register_schemes(places, "example.vek.desktop", "Vantle", {"vantle"}, "/usr/bin/vantle"));
    struct stat after;
    ASSERT_EQ(::stat(places.mimeapps_list.c_str(), &after), 0);
    // A new file moved into place would have another inode even if its text were the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_file(places.mimeapps_list), settled);
}

// Runs `argv` with exactly `env` as its environment; answers its exit status (-1 when it cannot run).
int run_with(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // GLib wants arrays of mutable char pointers. These point into the caller's strings, which
    // stay alive for the whole call.
    std::vector<char*> args, vars;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    // Both arrays must end in a null pointer, as for execve.
    args.push_back(nullptr);
    vars.push_back(nullptr);
    int status = -1;
    // The program is looked up in the PATH of the given environment, not the test's own, so the
    // environment has to carry one.
    if (!g_spawn_sync(nullptr, args.data(), vars.data(), G_SPAWN_SEARCH_PATH_FROM_ENVP, nullptr, nullptr,
                      nullptr, nullptr, &status, nullptr))
        return -1;
    // Anything but a clean exit hands back the raw wait status: an exit code of 3 comes out as
    // 768. Compare the result with 0 only.
    return g_spawn_check_wait_status(status, nullptr) ? 0 : status;
}

TEST(SchemeRegistration, XdgOpenWithoutADesktopEnvironmentStartsTheProgram) {
    TempDir dir;
    const fs::path home = dir.folder("home");
    // These are the places the XDG variables below lead to: applications under the data home and
    // mimeapps.list in the config home. If they drift apart, xdg-open will not find the
    // registration.
    RegistrationPlaces places{dir.folder("data/applications"), dir.folder("config") / "mimeapps.list"};
    const fs::path program = dir.folder("bin") / "vantle";
    const fs::path opened = dir.path / "opened";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_TRUE(register_schemes(places, "example.vek.desktop", "Vantle", {"vantle"}, program));

    // A window manager alone: no desktop environment to name, so xdg-open runs its generic mode, which
    // splits the Exec line itself. No session bus, no browser to fall back on.
    const char* path = std::getenv("PATH");
    // The system-wide folders are empty ones, so entries installed on the machine cannot answer
    // for ours. BROWSER=false makes the fallback fail, so a missed handler cannot pass as success.
    const int status = run_with(
        {"xdg-open", "vantle://invite/JOIN42"},
        {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + home.string(),
         "XDG_DATA_HOME=" + (dir.path / "data").string(), "XDG_CONFIG_HOME=" + (dir.path / "config").string(),
         "XDG_DATA_DIRS=" + dir.folder("share").string(), "XDG_CONFIG_DIRS=" + dir.folder("etc").string(),
         "XDG_RUNTIME_DIR=" + dir.folder("run").string(), "DISPLAY=:4242", "BROWSER=false",
         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir.path / "no-bus").string()});
    EXPECT_EQ(status, 0) << read_file(places.applications_dir / "example.vek.desktop.desktop");
    // A single line means the link arrived as one argument and unchanged.
    EXPECT_EQ(read_file(opened), "vantle://invite/JOIN42\n");
}

}  // namespace
