// Window "main" as the page may touch it: the launcher badge, and dragging and maximizing from elements
// that carry the drag-region attribute.
#include <gio/gio.h>

#include "src/platform/gtk/gobject_ptr.hpp"
#include "src/platform/ipc.hpp"
#include "src/platform/services/services.hpp"

namespace vek_lib::platform::services {
namespace {

using gtk::GErrorPtr;
using gtk::GObjectPtr;

// A press on an element that itself carries data-drag-region drags the window; a double press toggles
// maximize. Presses on its children (buttons, fields) stay theirs.
constexpr const char* drag_region_script = R"js((() => {
  const host = window.__VANTLE_HOST__;
  if (!host) return;
  window.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute("data-drag-region")) return;
    e.preventDefault();
    const command = e.detail === 2 ? "internal_toggle_maximize" : "start_dragging";
    host.invoke("plugin:window|" + command, { label: "main" }).catch(() => {});
  });
})();)js";

// A call without a label, or with a null one, passes as meant for "main". Any other value is
// refused, a number included, and dump() writes it into the message as JSON, so a label side
// appears in quotes.
std::expected<void, std::string> check_label(const ServiceCall& call) {
    auto label = call.invocation.args.find("label");
    if (label != call.invocation.args.end() && !label->is_null() && *label != "main")
        return std::unexpected("there is no window labelled " + label->dump());
    return {};
}

// The launcher entry signal: count and count-visible for this program's desktop entry.
Answer send_badge(const std::string& identifier, const Json& args) {
    // These defaults stand when the value is missing or null, so such a call hides the badge just
    // as 0 does. A value of 5 gives count 5 and visible true.
    std::int64_t count = 0;
    bool visible = false;
    if (auto value = args.find("value"); value != args.end() && !value->is_null()) {
        // The type is tested before the number is read; -1, 2.5 and "3" all end here, before the
        // bus is touched.
        if (!value->is_number_integer() || value->get<std::int64_t>() < 0)
            return std::unexpected(std::string("the badge count must be a whole number of at least 0"));
        count = value->get<std::int64_t>();
        visible = count > 0;
    }
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    // Takes ownership only after the call above has filled raw: the pointer is copied at this
    // moment, so building it earlier would hold null and leak the error.
    GErrorPtr error(raw);
    if (!bus) return std::unexpected(std::string("no session bus for the badge"));
    std::string app_uri = "application://" + identifier + ".desktop";
    GVariantBuilder props;
    // Started after the last early return, because g_variant_new below is what ends the builder
    // and frees its contents.
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(visible));
    raw = nullptr;
    // The null destination makes this a broadcast. Success means the message was accepted for
    // sending, not that a launcher showed the badge.
    bool ok = g_dbus_connection_emit_signal(bus.get(), nullptr, "/com/canonical/unity/launcherentry/vantle",
                                            "com.canonical.Unity.LauncherEntry", "Update",
                                            g_variant_new("(sa{sv})", app_uri.c_str(), &props), &raw);
    error.reset(raw);
    if (!ok) return std::unexpected(std::string("the badge was not sent: ") + (error ? error->message : ""));
    return nullptr;
}

}  // namespace

void register_window_service(Builder& builder) {
    Service service;
    service.name = "window";
    service.page_script = drag_region_script;
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        using Step = std::expected<void, std::string> (Backend::*)();
        // Still null after the chain below means set_badge_count, the one accepted command that is
        // no window step.
        Step step = nullptr;
        if (call.command == "start_dragging")
            step = &Backend::start_dragging_main_window;
        else if (call.command == "internal_toggle_maximize")
            step = &Backend::toggle_maximize_main_window;
        else if (call.command != "set_badge_count")
            return Dispatch::not_found;
        // Refused before the hop to the main thread, while call and reply are still here to use;
        // the result is handled, since the caller has its answer.
        if (auto label = check_label(call); !label)
            return reply(std::unexpected(label.error())), Dispatch::handled;
        // Both call and reply move into the closure, so nothing after this line may touch them.
        // The closure replies once on either path.
        app.run_on_main([app, step, call = std::move(call), reply = std::move(reply)] {
            if (!step) return reply(send_badge(app.context().package.identifier, call.invocation.args));
            auto done = (app.backend().*step)();
            reply(done ? Answer(nullptr) : Answer(std::unexpected(done.error())));
        });
        return Dispatch::handled;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
