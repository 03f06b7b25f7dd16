#pragma once
// A private desktop session for the services tests: its own folders (HOME, XDG_*), its own D-Bus
// session bus, and on request a Secret Service (gnome-keyring, unlocked), a notification server and a
// file manager (python3-dbusmock). GLib keeps the bus and the folders once asked, so a test program
// makes one session before anything touches them and keeps it for all its tests.
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "services_test_support.hpp"

namespace services_test {

// A helper process of a test; ended (and waited for) when the handle goes.
struct Helper {
    GPid pid = 0;
    std::filesystem::path log;
    Helper(GPid p, std::filesystem::path l) : pid(p), log(std::move(l)) {}
    Helper(const Helper&) = delete;
    ~Helper() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

class PrivateSession {
  public:
    explicit PrivateSession(bool with_bus = true) {
        for (auto [var, sub] : {std::pair{"HOME", "home"},
                                {"XDG_DATA_HOME", "data"},
                                {"XDG_CONFIG_HOME", "config"},
                                {"XDG_CACHE_HOME", "cache"},
                                {"XDG_RUNTIME_DIR", "run"}}) {
            auto p = root.path / sub;
            std::filesystem::create_directories(p);
            ::chmod(p.c_str(), 0700);
            setenv(var, p.c_str(), 1);
        }
        if (!with_bus) {
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root.path / "no-bus").string()).c_str(), 1);
            return;
        }
        int out = -1;
        spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, nullptr, &out);
        std::string address;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n') address += c;
        ::close(out);
        if (address.empty()) std::abort();
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    ~PrivateSession() {
        for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
            ::kill(*it, SIGTERM);
            ::waitpid(*it, nullptr, 0);
        }
    }

    // gnome-keyring's secrets component, its login keyring unlocked with a password from stdin.
    void start_secret_service() {
        int in = -1;
        spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, &in, nullptr);
        (void)::write(in, "test-password", 13);
        ::close(in);
        wait_for_name("org.freedesktop.secrets");
    }

    // The notification template logs every Notify call with its arguments to the helper's log.
    std::unique_ptr<Helper> start_notification_server() {
        auto log = root.path / "notifications.log";
        auto pid = spawn(
            {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", log.string()},
            nullptr, nullptr, false);
        wait_for_name("org.freedesktop.Notifications");
        return std::make_unique<Helper>(pid, log);
    }

    // A file manager with ShowItems(as uris, s startup_id), which logs its calls to the helper's log.
    std::unique_ptr<Helper> start_file_manager() {
        auto log = root.path / "file-manager.log";
        auto pid =
            spawn({"/usr/bin/python3", "-m", "dbusmock", "-l", log.string(), "org.freedesktop.FileManager1",
                   "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"},
                  nullptr, nullptr, false);
        wait_for_name("org.freedesktop.FileManager1");
        GDBusConnection* bus = private_connection();
        GVariant* r = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.DBus.Mock",
            "AddMethod", g_variant_new("(sssss)", "org.freedesktop.FileManager1", "ShowItems", "ass", "", ""),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!r) std::abort();
        g_variant_unref(r);
        g_object_unref(bus);
        return std::make_unique<Helper>(pid, log);
    }

    TempDir root;

  private:
    // Helpers kept by the session end with it; the others belong to their Helper handle.
    GPid spawn(std::vector<std::string> argv, int* in, int* out, bool keep = true) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        GPid pid = 0;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(
                nullptr, args.data(), nullptr,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                            (out ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL) | G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &pid, in, out, nullptr, &error))
            std::abort();
        if (keep) pids_.push_back(pid);
        return pid;
    }

    // A connection of its own, so the process's shared connection is made only by the code under test.
    static GDBusConnection* private_connection() {
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!bus) std::abort();
        return bus;
    }

    void wait_for_name(const char* name) {
        GDBusConnection* bus = private_connection();
        for (int i = 0; i < 200; ++i) {
            GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
            gboolean owned = FALSE;
            if (r) {
                g_variant_get(r, "(b)", &owned);
                g_variant_unref(r);
            }
            if (owned) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        g_object_unref(bus);
    }

    std::vector<GPid> pids_;
};

}  // namespace services_test
