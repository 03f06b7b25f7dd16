// The service back ends against real desktop components on a private session bus: gnome-keyring as the
// Secret Service, dbusmock's notification server, the launcher-entry signal and GIO's default handlers.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "config/app_context.hpp"
#include "config/grants.hpp"
#include "services_session.hpp"
#include "src/platform/services/service_support.hpp"
#include "src/platform/services/services.hpp"
#include "src/platform/services/store_key.hpp"
#include "windowless_backend.hpp"

using namespace vek_lib;
using namespace vek_lib::platform;
using namespace services_test;

namespace {

// Drives the store, opener, notification and window services through their registered handlers,
// against real or mock desktop components on one private session bus. A test's call() builds the
// invocation, passes it to the named service and spins the GLib main context until the answer
// arrives. The effect is then checked outside the service: in a file, the keyring, a server's log
// or a bus signal. The session and its folders last for the whole program, so what one test leaves
// there the next can find, while builder, backend and app handle are new for each test.
class TestBackend final : public vek_test::WindowlessBackend {
  public:
    const config::ApplicationContext& context() const override {
        // Static, so the returned reference stays valid after the backend of one test is gone and
        // the next test has made its own.
        static const auto context = config::build_app_context();
        return context;
    }
    void emit(const std::string&, Json) override {}
    void run_on_main(std::function<void()> work) override {
        // A GLib callback carries only a bare pointer, so the function moves to the heap and the
        // idle source owns it until it runs. Work is queued even when the caller is already on the
        // main thread, and runs only once the context is iterated, here by spin_until.
        auto* copy = std::make_unique<std::function<void()>>(std::move(work)).release();
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer w) {
                std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(w));
                (*owned)();
                // One run only: the function is freed when this callback returns, so a second run
                // would use a dead pointer.
                return G_SOURCE_REMOVE;
            },
            copy, nullptr);
    }
    std::expected<void, std::string> focus_main_window() override {
        ++focused;
        return {};
    }

    std::atomic<int> focused{0};  // window "main" brought forward
};

// Spins the main context until `done` or about five seconds have passed.
template <class F>
bool spin_until(F done) {
    // 500 rounds of 10 ms make the five seconds, plus whatever the dispatched work takes. A
    // condition that already holds costs no wait.
    for (int i = 0; i < 500 && !done(); ++i) {
        // FALSE makes each iteration return at once when nothing is ready, so this drains the
        // ready sources and then sleeps instead of blocking past the limit.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10'000);
    }
    // Asked once more because the last round may have fulfilled it. A predicate with side effects
    // therefore sees one call more than the loop made.
    return done();
}

// One session for the program (see services_session.hpp), with its Secret Service.
std::unique_ptr<PrivateSession> the_session;

// The session starts here rather than in a static initializer, so it exists before the first
// fixture is built and binds its reference to it.
struct SessionFirst : ::testing::Environment {
    void SetUp() override {
        the_session = std::make_unique<PrivateSession>();
        the_session->start_secret_service();
    }
    void TearDown() override { the_session.reset(); }
};
// Runs before main, so the environment is registered by the time the tests start. GoogleTest takes
// ownership and deletes it, hence release().
const auto* session_environment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<SessionFirst>().release());

class ServicesDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        services::register_store_service(builder);
        services::register_opener_service(builder);
        services::register_notification_service(builder);
        services::register_window_service(builder);
        for (auto& s : builder.services()) {
            // The start hook is optional. A failed assertion in SetUp makes GoogleTest skip the
            // test body, so no test runs on a half-started service.
            if (s.on_start) {
                ASSERT_TRUE(s.on_start(app).has_value()) << s.name;
            }
        }
    }

    // Runs one "plugin:<service>|<command>" as the bridge would, with the grant's scope, and waits for it.
    Answer call(const std::string& service, const std::string& command, Json args = Json::object()) {
        ServiceCall sc;
        sc.invocation.window_label = "main";
        sc.invocation.command = "plugin:" + service + "|" + command;
        sc.invocation.args = std::move(args);
        sc.command = command;
        const auto& grants = config::main_window_grants();
        // Only the scope is taken from the grants; a command without an entry still reaches its
        // handler, with the default scope. A scope name missing from the table makes at() throw.
        for (const auto& g : grants.allowed) {
            if (g.command == sc.invocation.command && g.scope) sc.scope = grants.scopes.at(*g.scope);
        }
        // Shared with the callback, so an answer that comes after the wait was given up still
        // finds a live mutex and slot. The lock allows the answer to come from another thread.
        auto state = std::make_shared<std::pair<std::mutex, std::optional<Answer>>>();
        for (auto& s : builder.services()) {
            if (s.name != service) continue;
            auto dispatched = s.handler(app, sc, [state](Answer a) {
                std::lock_guard lock(state->first);
                state->second = std::move(a);
                g_main_context_wakeup(nullptr);
            });
            // For an unknown command there is no answer to wait for, so this returns before the
            // five-second spin.
            if (dispatched == Dispatch::not_found) return std::unexpected(std::string("not found"));
            // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
            // After a time-out the test is marked failed and the caller gets the "no answer" error
            // below.
            EXPECT_TRUE(spin_until([&] {
                std::lock_guard lock(state->first);
                return state->second.has_value();
            })) << "no answer to "
                << sc.invocation.command;
            std::lock_guard lock(state->first);
            return state->second.value_or(std::unexpected(std::string("no answer")));
        }
        return std::unexpected(std::string("no service ") + service);
    }

    // Bound anew for each fixture object. The session must not be replaced while a test runs.
    PrivateSession& session = *the_session;
    Builder builder;
    // Declared before app, which is initialized from it: members are built in declaration order.
    std::shared_ptr<TestBackend> backend = std::make_shared<TestBackend>();
    AppHandle app{backend};
};

std::string secret_tool_lookup(const std::string& app_id) {
    gchar* out = nullptr;
    const gchar* argv[] = {"secret-tool", "lookup", "application", app_id.c_str(), nullptr};
    // Asks the keyring through a separate program, so the check does not rely on the code under
    // test. It blocks, and the main context does not run meanwhile. The result is empty when
    // nothing is found and also when the program cannot be started.
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                 nullptr, nullptr, nullptr);
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

TEST_F(ServicesDesktop, StoreSealsTheTokenUnderTheSecretServiceKeyAndReadsItBack) {
    const std::string token = "tok-live-8c1d2e";
    // With autoSave off, the explicit save below is what the test relies on to write the file.
    const Json load = {{"path", "session.json"},
                       {"options", {{"autoSave", false}, {"defaults", Json::object()}}}};
    auto rid = call("store", "load", load);
    ASSERT_TRUE(rid.has_value()) << rid.error();
    ASSERT_TRUE(
        call("store", "set", {{"rid", *rid}, {"key", "session_token"}, {"value", token}}).has_value());
    ASSERT_TRUE(call("store", "save", {{"rid", *rid}}).has_value());

    auto file = services::app_data_dir(app) / "session.json";
    auto on_disk = read_file(file);
    EXPECT_EQ(on_disk.find(token), std::string::npos) << on_disk;
    EXPECT_FALSE(secret_tool_lookup(app.context().package.identifier).empty());  // the key is in the keyring
    EXPECT_FALSE(std::filesystem::exists(services::default_store_key_file(app.context().package.identifier)));

    // A restart: a fresh store service reads it back with the key from the keyring.
    Builder again;
    services::register_store_service(again);
    // Replaces the started service, so the value has to come back from the file and the keyring.
    // The new builder holds the store service alone, which makes front() the right one, and
    // SetUp's start loop does not cover it, so it is started by hand.
    builder = std::move(again);
    ASSERT_TRUE(builder.services().front().on_start(app).has_value());
    rid = call("store", "load", load);
    ASSERT_TRUE(rid.has_value()) << rid.error();
    // The answer is a pair of the value and whether the key was there. An error becomes null
    // through value_or and fails the comparison instead of throwing.
    EXPECT_EQ(call("store", "get", {{"rid", *rid}, {"key", "session_token"}}).value_or(Json()),
              Json::array({token, true}));
}

TEST_F(ServicesDesktop, StoreSealsAPlainValueAtTheNextSave) {
    auto file = services::app_data_dir(app) / "session.json";
    std::filesystem::create_directories(file.parent_path());
    // Overwrites a session.json that an earlier test may have left in the shared session, so the
    // plain value is what gets loaded.
    write_file(file, R"({"session_token": "plain-tok-77"})");
    auto rid = call("store", "load", {{"path", "session.json"}});
    ASSERT_TRUE(rid.has_value()) << rid.error();
    EXPECT_EQ(call("store", "get", {{"rid", *rid}, {"key", "session_token"}}).value_or(Json()),
              Json::array({"plain-tok-77", true}));
    ASSERT_TRUE(call("store", "save", {{"rid", *rid}}).has_value());
    EXPECT_EQ(read_file(file).find("plain-tok-77"), std::string::npos);
}

TEST_F(ServicesDesktop, KeyFileFoundBesideASecretServiceMovesIntoIt) {
    auto fallback = session.root.path / "config" / "moved.test" / "store.key";
    auto first = services::load_store_key("moved.test", fallback);  // the keyring keeps it; no file
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_FALSE(std::filesystem::exists(fallback));
    // The second load must find the first one's key, not make another: a new key could not open
    // what the old one sealed.
    EXPECT_EQ(services::load_store_key("moved.test", fallback).value_or(services::StoreKey{}), *first);

    std::filesystem::create_directories(fallback.parent_path());
    write_file(fallback, "AQBPDPPGJosQGbeWIF8RUIWUAkTEOslSROadLV6rVfP=\n");
    // A different id, because the keyring already holds a key for "moved.test" and the file would
    // not be needed for it.
    auto from_file = services::load_store_key("moved.other", fallback);
    ASSERT_TRUE(from_file.has_value()) << from_file.error();
    EXPECT_EQ((*from_file)[0], 1);
    EXPECT_EQ((*from_file)[31], 32);
    // Moved beside the answer (a keyring may prompt for it).
    EXPECT_TRUE(spin_until([&] { return !std::filesystem::exists(fallback); }));
    // Looked up as soon as the file is gone, so this also checks the order of the move: the key is
    // in the keyring before the file is deleted. The line feed that ends the file's text is not
    // part of the stored secret.
    EXPECT_EQ(secret_tool_lookup("moved.other"), "AQBPDPPGJosQGbeWIF8RUIWUAkTEOslSROadLV6rVfP=");
}

TEST_F(ServicesDesktop, NotifyReachesTheNotificationServer) {
    auto server = session.start_notification_server();
    auto log = server->log;
    EXPECT_EQ(call("notification", "is_permission_granted").value_or(Json()), true);
    EXPECT_EQ(call("notification", "request_permission").value_or(Json()), "granted");
    auto shown = call("notification", "notify",
                      {{"options", {{"title", "Approval needed"}, {"body", "Deploy to prod?"}}}});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    // The answer to the call can come before the server has written its log, so the log is polled.
    ASSERT_TRUE(spin_until([&] { return read_file(log).find("Deploy to prod?") != std::string::npos; }));
    auto text = read_file(log);
    EXPECT_NE(text.find("Approval needed"), std::string::npos) << text;
    EXPECT_NE(text.find("Vantle"), std::string::npos) << text;
    // A title is required; a body alone is refused.
    EXPECT_FALSE(call("notification", "notify", {{"options", {{"body", "no title"}}}}).has_value());
}

// What the notification server sends when the user clicks a notification (or one of its actions).
void server_signal(const char* name, GVariant* args) {
    std::string signature = g_variant_get_type_string(args);
    // Drops the outer parentheses: "(us)" has length 4, so substr(1, 2) leaves "us", the form
    // EmitSignal takes.
    signature = signature.substr(1, signature.size() - 2);  // the tuple's members
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("av"));
    GVariantIter iter;
    g_variant_iter_init(&iter, args);
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
        // The mock takes the arguments as an array of variants, so each tuple member is wrapped in
        // one. The builder holds its own reference, and the one from the iterator is released
        // next.
        g_variant_builder_add(&list, "v", child);
        g_variant_unref(child);
    }
    GError* error = nullptr;
    GVariant* answer =
        g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.DBus.Mock", "EmitSignal",
                                    g_variant_new("(sss@av)", "org.freedesktop.Notifications", name,
                                                  signature.c_str(), g_variant_builder_end(&list)),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // Consumes the caller's reference, which is why the callers pass a g_variant_ref_sink result.
    // Done before the assertion, which may leave the function.
    g_variant_unref(args);
    ASSERT_NE(answer, nullptr) << (error ? error->message : "");
    g_variant_unref(answer);
    g_object_unref(bus);
}

TEST_F(ServicesDesktop, AClickOnANotificationBringsTheWindowForward) {
    auto server = session.start_notification_server();
    auto log = server->log;
    auto show = [&](const char* body) {
        ASSERT_TRUE(
            call("notification", "notify", {{"options", {{"title", "Needs your go-ahead"}, {"body", body}}}})
                .has_value());
        // Waits until the server has logged this notification, so the signals sent next refer to
        // an id it has already given out. Ids count from 1 because the server is fresh for this
        // test.
        ASSERT_TRUE(spin_until([&] { return read_file(log).find(body) != std::string::npos; }));
    };
    auto settle = [] {
        int rounds = 0;
        // Lets about 0.3 s of main-loop rounds pass (30 of 10 ms). That nothing happens cannot be
        // waited for, so late signals get time to arrive before the final check.
        spin_until([&] { return ++rounds > 30; });
    };
    show("first");  // id 1
    EXPECT_NE(read_file(log).find("default"), std::string::npos) << read_file(log);

    // Another notification's click, or another action, does nothing.
    server_signal("ActionInvoked", g_variant_ref_sink(g_variant_new("(us)", 7u, "default")));
    server_signal("ActionInvoked", g_variant_ref_sink(g_variant_new("(us)", 1u, "other")));
    server_signal("ActionInvoked", g_variant_ref_sink(g_variant_new("(us)", 1u, "default")));
    // The two signals to be ignored were sent first. Had one of them counted too, this wait could
    // still catch the count at 1 on its way up, but the check at the end of the test would see the
    // excess.
    ASSERT_TRUE(spin_until([&] { return backend->focused.load() == 1; }));

    // A closed notification is no longer watched.
    show("second");  // id 2
    server_signal("NotificationClosed", g_variant_ref_sink(g_variant_new("(uu)", 2u, 2u)));
    server_signal("ActionInvoked", g_variant_ref_sink(g_variant_new("(us)", 2u, "default")));
    // Notification 1 was already clicked, and a click ends its watch too, so this repeat must not
    // raise the count either.
    server_signal("ActionInvoked", g_variant_ref_sink(g_variant_new("(us)", 1u, "default")));
    settle();
    EXPECT_EQ(backend->focused.load(), 1);
}

TEST_F(ServicesDesktop, NotifyWithoutAServerFailsQuietly) {
    auto shown = call("notification", "notify", {{"options", {{"title", "t"}, {"body", "b"}}}});
    // No notification server was started here, so success means the request was accepted, not that
    // anything was shown.
    EXPECT_TRUE(shown.has_value()) << shown.error();
}

TEST_F(ServicesDesktop, BadgeSignalCarriesTheCountAndItsRemoval) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    struct Seen {
        std::vector<std::tuple<std::string, std::int64_t, bool>> updates;
    } seen;
    // Subscribed before the calls, since a bus signal is not kept for late listeners. The callback
    // runs on the main context that spin_until iterates, on this same thread, so seen needs no
    // lock.
    auto id = g_dbus_connection_signal_subscribe(
        bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           gpointer data) {
            const gchar* uri = nullptr;
            GVariant* props = nullptr;
            // "&s" borrows the string from params, while "@a{sv}" hands out a new reference that
            // has to be released.
            g_variant_get(params, "(&s@a{sv})", &uri, &props);
            // g_variant_lookup leaves its target alone when the key is missing or has another
            // type, so -1 and FALSE show up in the update as "not sent".
            gint64 count = -1;
            gboolean visible = FALSE;
            g_variant_lookup(props, "count", "x", &count);
            g_variant_lookup(props, "count-visible", "b", &visible);
            g_variant_unref(props);
            static_cast<Seen*>(data)->updates.emplace_back(uri, count, visible);
        },
        &seen, nullptr);
    ASSERT_TRUE(call("window", "set_badge_count", {{"label", "main"}, {"value", 3}}).has_value());
    // Leaving out the value removes the badge. The second update is checked only for being hidden,
    // not for its count.
    ASSERT_TRUE(call("window", "set_badge_count", {{"label", "main"}}).has_value());
    ASSERT_TRUE(spin_until([&] { return seen.updates.size() == 2; }));
    std::string uri = "application://" + app.context().package.identifier + ".desktop";
    EXPECT_EQ(seen.updates[0], std::make_tuple(uri, std::int64_t{3}, true));
    EXPECT_FALSE(std::get<2>(seen.updates[1]));
    // A negative count and a window label other than "main" are both refused.
    EXPECT_FALSE(call("window", "set_badge_count", {{"label", "main"}, {"value", -1}}).has_value());
    EXPECT_FALSE(call("window", "set_badge_count", {{"label", "other"}, {"value", 1}}).has_value());
    g_dbus_connection_signal_unsubscribe(bus, id);
    g_object_unref(bus);
}

TEST_F(ServicesDesktop, OpenUrlReachesTheDefaultHandlerWithinTheScopeOnly) {
    // A handler of our own for the schemes, registered in this session's XDG folders.
    auto opened = session.root.path / "opened.txt";
    auto handler = session.root.path / "handler.sh";
    // Appends its first argument as one line to opened.txt, so the test can read which links were
    // really handed over.
    write_file(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    auto apps = session.root.path / "data" / "applications";
    std::filesystem::create_directories(apps);
    write_file(apps / "test-handler.desktop",
               "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + handler.string() +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;"
                   "x-scheme-handler/tel;inode/directory;\n");
    // tel has a working default handler as well, so the refusal below comes from the scope and not
    // from a missing handler.
    write_file(session.root.path / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=test-handler.desktop\n"
               "x-scheme-handler/mailto=test-handler.desktop\nx-scheme-handler/tel=test-handler.desktop\n"
               "inode/directory=test-handler.desktop\n");

    auto ok = call("opener", "open_url", {{"url", "https://example.com/docs?q=1"}});
    ASSERT_TRUE(ok.has_value()) << ok.error();
    ASSERT_TRUE(call("opener", "open_url", {{"url", "mailto:team@example.com"}}).has_value());
    // The handler runs as a separate process and may write after the call has answered, so the
    // file is polled.
    ASSERT_TRUE(spin_until([&] { return read_file(opened).find("mailto:") != std::string::npos; }));
    auto refused = call("opener", "open_url", {{"url", "tel:+15550100"}});
    EXPECT_FALSE(refused.has_value());
    EXPECT_FALSE(call("opener", "open_url", {{"url", "file:///etc/passwd"}}).has_value());

    // No file manager on this bus: "show in folder" opens the folder.
    auto item = session.root.path / "home" / "report.pdf";
    write_file(item, "x");
    ASSERT_TRUE(call("opener", "reveal_item_in_dir", {{"paths", {item.string()}}}).has_value());
    EXPECT_FALSE(call("opener", "reveal_item_in_dir", {{"paths", {"relative/x"}}}).has_value());
    // The folder is opened rather than the file in it, so the handler receives the path of "home".
    ASSERT_TRUE(spin_until([&] { return read_file(opened).find("/home") != std::string::npos; }));
    g_usleep(300'000);  // a refused link would have been handed over by now
    auto text = read_file(opened);
    EXPECT_NE(text.find("https://example.com/docs?q=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("tel:"), std::string::npos) << text;
    EXPECT_EQ(text.find("passwd"), std::string::npos) << text;
}

TEST_F(ServicesDesktop, RevealGoesToTheFileManager) {
    auto file_manager = session.start_file_manager();
    auto log = file_manager->log;
    auto item = session.root.path / "home" / "notes 1.txt";
    write_file(item, "x");
    auto shown = call("opener", "reveal_item_in_dir", {{"paths", {item.string()}}});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    ASSERT_TRUE(spin_until([&] { return read_file(log).find("ShowItems") != std::string::npos; }));
    // The space in the file name shows that the path travels as a percent-encoded URI: "notes
    // 1.txt" becomes "notes%201.txt".
    EXPECT_NE(read_file(log).find("notes%201.txt"), std::string::npos) << read_file(log);
}

}  // namespace
