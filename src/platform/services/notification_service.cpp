// Desktop notifications through the freedesktop notification server on the session bus.
#include <gio/gio.h>

#include <memory>
#include <utility>

#include "src/platform/gtk/gobject_ptr.hpp"
#include "src/platform/services/services.hpp"

namespace vek_lib::platform::services {
namespace {

using gtk::GErrorPtr;
using gtk::GObjectPtr;

std::string text_option(const Json& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// One shown notification, watched until the server closes it: a click on it (its "default" action)
// brings window "main" forward, where the page runs what it kept for that click once it has the focus.
struct ClickWatch {
    AppHandle app;
    GObjectPtr<GDBusConnection> bus;
    guint32 id = 0;  // known once the server answered Notify
    guint subscription = 0;
};

void stop_watching(ClickWatch* watch) {
    if (watch->subscription == 0) return;
    auto subscription = std::exchange(watch->subscription, 0u);
    // Frees the watch once GLib is done with it.
    g_dbus_connection_signal_unsubscribe(watch->bus.get(), subscription);
}

void on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                      GVariant* parameters, gpointer data) {
    auto* watch = static_cast<ClickWatch*>(data);
    if (watch->subscription == 0 || watch->id == 0) return;
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (id != watch->id || g_strcmp0(action, "default") != 0) return;
        watch->app.show_main_window();
        stop_watching(watch);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (id == watch->id) stop_watching(watch);
    }
}

// Answers once the server took it or failed: without a notification server nothing is shown and the
// page is not told, as a missing notification is no error of the page's. Main thread only, so the
// server's signals arrive on the main loop.
void notify(const AppHandle& app, const std::string& app_name, const Json& args, Reply reply) {
    auto options = args.find("options");
    if (options == args.end() || !options->is_object() || !options->contains("title") ||
        !(*options)["title"].is_string())
        return reply(std::unexpected(std::string("a notification needs options with a title")));
    auto title = text_option(*options, "title");
    auto body = text_option(*options, "body");
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!bus) {
        g_message("no session bus for notifications: %s", error ? error->message : "");
        return reply(nullptr);
    }
    // Watching starts before the notification is shown, so no click can come before it.
    auto* watch = std::make_unique<ClickWatch>(ClickWatch{app, gtk::ref(bus.get())}).release();
    watch->subscription = g_dbus_connection_signal_subscribe(
        bus.get(), kServer, kServer, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_server_signal,
        watch, [](gpointer data) { delete static_cast<ClickWatch*>(data); });

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    struct Pending {
        Reply reply;
        ClickWatch* watch;
    };
    auto pending = std::make_unique<Pending>(Pending{std::move(reply), watch});
    g_dbus_connection_call(
        bus.get(), kServer, kPath, kServer, "Notify",
        g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), body.c_str(), &actions,
                      &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> done(static_cast<Pending*>(data));
            GError* raw_error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
            GErrorPtr call_error(raw_error);
            if (answer) {
                g_variant_get(answer, "(u)", &done->watch->id);
                g_variant_unref(answer);
            } else {
                g_message("the notification was not shown: %s", call_error ? call_error->message : "");
                stop_watching(done->watch);
            }
            done->reply(nullptr);
        },
        pending.release());  // the callback takes it back
}

}  // namespace

void register_notification_service(Builder& builder) {
    Service service;
    service.name = "notification";
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        // Desktop notifications on this platform need no permission of their own.
        if (call.command == "is_permission_granted") return reply(true), Dispatch::handled;
        if (call.command == "request_permission") return reply("granted"), Dispatch::handled;
        if (call.command == "notify") {
            std::string name = app.context().package.product_name;
            app.run_on_main(
                [app, name, args = std::move(call.invocation.args), reply = std::move(reply)]() mutable {
                    notify(app, name, args, std::move(reply));
                });
            return Dispatch::handled;
        }
        return Dispatch::not_found;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
