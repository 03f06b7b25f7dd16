// The opener: links to the system's default handler (inside the granted scope only) and "show in folder".
#include <gio/gio.h>

#include "config/grants.hpp"
#include "src/platform/gtk/gobject_ptr.hpp"
#include "src/platform/ipc.hpp"
#include "src/platform/services/services.hpp"

namespace vek_lib::platform::services {
namespace {

using gtk::GErrorPtr;
using gtk::GObjectPtr;

// Turns a page click on an outside link into open_url instead of a navigation of the web view.
constexpr const char* link_click_script = R"js((() => {
  const host = window.__VANTLE_HOST__;
  if (!host) return;
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest("a[href]") : null;
    if (!link) return;
    if (link.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(link.href, window.location.href); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    host.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();)js";

// Each check returns early, so the launch is reached only by a URL that the call's scope admits.
// Success answers with null, failure with a text for the page.
Answer open_url(const ServiceCall& call) {
    auto url = string_arg(call.invocation, "url");
    if (!url) return std::unexpected(url.error());
    // A null "with" counts as absent; any other value, even an empty string, refuses the call.
    if (auto with = call.invocation.args.find("with"); with != call.invocation.args.end() && !with->is_null())
        return std::unexpected(std::string("opening with a named program is not allowed"));
    // The bridge checked the scope already; the opener never opens without one.
    const auto* scope = call.scope ? &*call.scope : nullptr;
    if (!scope || !config::url_in_scope(*scope, *url))
        return std::unexpected("the URL " + *url + " is not allowed to be opened");
    // GIO fills raw only on failure, so the owning pointer is made after the call; wrapped earlier
    // it would hold null and the error would leak.
    GError* raw = nullptr;
    bool ok = g_app_info_launch_default_for_uri(url->c_str(), nullptr, &raw);
    GErrorPtr error(raw);
    if (!ok) return std::unexpected("cannot open " + *url + ": " + (error ? error->message : "no handler"));
    return nullptr;
}

// Turns the page's path list into file URIs, all or nothing: the first bad entry refuses the whole
// list. A list that comes back holds at least one URI, which reveal_items relies on when it takes
// the front.
std::expected<std::vector<std::string>, std::string> item_uris(const Json& args) {
    auto paths = args.find("paths");
    if (paths == args.end() || !paths->is_array() || paths->empty())
        return std::unexpected(std::string("missing argument \"paths\""));
    std::vector<std::string> uris;
    for (const auto& p : *paths) {
        if (!p.is_string()) return std::unexpected(std::string("every path must be text"));
        std::filesystem::path path(p.get<std::string>());
        // With an error_code, exists reports a failed lookup as false instead of throwing, so a
        // path that cannot be looked up is refused like a missing one.
        std::error_code ec;
        if (!path.is_absolute() || !std::filesystem::exists(path, ec))
            return std::unexpected("there is no file " + path.string());
        GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
        gtk::GCharPtr uri(g_file_get_uri(file.get()));
        uris.emplace_back(uri.get());
    }
    return uris;
}

// Without a file manager on the bus, open the folder of the first item instead.
Answer open_parent_folder(const std::string& uri) {
    GObjectPtr<GFile> file(g_file_new_for_uri(uri.c_str()));
    GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
    if (!parent) return std::unexpected(std::string("the item has no folder"));
    gtk::GCharPtr folder(g_file_get_uri(parent.get()));
    GError* raw = nullptr;
    bool ok = g_app_info_launch_default_for_uri(folder.get(), nullptr, &raw);
    GErrorPtr error(raw);
    if (!ok)
        return std::unexpected(std::string("cannot open the folder: ") +
                               (error ? error->message : "no handler"));
    return nullptr;
}

// Asks the desktop's file manager over D-Bus to show the items, and falls back to
// open_parent_folder when there is no session bus or the call fails. The reply is given once: here
// without a bus, otherwise in the callback. uris must not be empty.
void reveal_items(std::vector<std::string> uris, Reply reply) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!bus) return reply(open_parent_folder(uris.front()));
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    // The builder copies each string, so the vector can be moved away afterwards.
    for (const auto& uri : uris) g_variant_builder_add(&items, "s", uri.c_str());
    struct Pending {
        std::vector<std::string> uris;
        Reply reply;
    };
    // The call finishes after this function has returned, so the reply and the URIs the fallback
    // needs move to the heap.
    auto pending = std::make_unique<Pending>(Pending{std::move(uris), std::move(reply)});
    // g_variant_new consumes the builder and the call consumes the floating tuple, so neither is
    // freed here. After 5000 ms without an answer the call ends in an error, which leads to the
    // fallback.
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* raw_error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
            GErrorPtr call_error(raw_error);
            if (answer) {
                g_variant_unref(answer);
                return pending->reply(nullptr);
            }
            // The D-Bus error is freed but not passed on: the page gets the result of the
            // fallback.
            pending->reply(open_parent_folder(pending->uris.front()));
        },
        pending.release());  // the callback takes it back
}

}  // namespace

void register_opener_service(Builder& builder) {
    Service service;
    service.name = "opener";
    service.page_script = link_click_script;
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        if (call.command == "open_url") {
            // Launching talks to D-Bus and GIO's handler list: keep it on the main thread, after this call.
            app.run_on_main([call = std::move(call), reply = std::move(reply)] { reply(open_url(call)); });
            return Dispatch::handled;
        }
        if (call.command == "reveal_item_in_dir") {
            // The paths are checked before the hop to the main thread, so a bad list is answered
            // at once; that error reply still counts as handled.
            auto uris = item_uris(call.invocation.args);
            if (!uris) return reply(std::unexpected(uris.error())), Dispatch::handled;
            app.run_on_main([uris = std::move(*uris), reply = std::move(reply)]() mutable {
                reveal_items(std::move(uris), std::move(reply));
            });
            return Dispatch::handled;
        }
        return Dispatch::not_found;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
