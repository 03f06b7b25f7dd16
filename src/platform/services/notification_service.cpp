// Desktop notifications through the freedesktop notification server on the session bus.
#include <gio/gio.h>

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

// Answers once the server took it or failed: without a notification server nothing is shown and the
// page is not told, as a missing notification is no error of the page's.
void notify(const std::string& app_name, const Json& args, Reply reply) {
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
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    auto pending = std::make_unique<Reply>(std::move(reply));
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), body.c_str(), nullptr,
                      &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reply> done(static_cast<Reply*>(data));
            GError* raw_error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
            GErrorPtr call_error(raw_error);
            if (answer)
                g_variant_unref(answer);
            else
                g_message("the notification was not shown: %s", call_error ? call_error->message : "");
            (*done)(nullptr);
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
            app.run_on_main([name, args = std::move(call.invocation.args),
                             reply = std::move(reply)]() mutable { notify(name, args, std::move(reply)); });
            return Dispatch::handled;
        }
        return Dispatch::not_found;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
