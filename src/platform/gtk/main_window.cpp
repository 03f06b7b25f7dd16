// Window "main": its web view, the operations services ask for, navigation and WebDriver automation.
#include <malloc.h>

#include <cstdio>

#include "src/platform/gtk/backend.hpp"
#include "src/platform/gtk/scheme_request.hpp"
#include "src/platform/gtk/startup_trace_page.hpp"
#include "src/platform/host_script.hpp"

namespace vek_lib::platform::gtk {
namespace {

// The window itself in the page's background colour: it shows wherever the web view has not drawn yet
// (at start, before the first frame), instead of the GTK theme's colour.
void paint_background(GtkWidget* window, const config::Rgba& color) {
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    char rule[96];
    std::snprintf(rule, sizeof rule, "window { background-color: rgba(%u, %u, %u, %.3f); }", color.red,
                  color.green, color.blue, color.alpha / 255.0);
    gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
    // The style context takes its own reference to the provider, so `css` can drop its one on
    // return.
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The X window's own background too: the display server fills a newly shown window with it before
    // GTK has drawn a frame.
    const GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    // The GdkWindow exists only once the widget is realized, so its background has to be set from
    // the signal.
    auto on_realize = +[](GtkWidget* widget, gpointer background) {
        // GTK 3 marks this call deprecated; the pair of macros silences the warning for it alone.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_set_background_rgba(gtk_widget_get_window(widget), static_cast<GdkRGBA*>(background));
        G_GNUC_END_IGNORE_DEPRECATIONS
    };
    // `rgba` ends with this function, so the handler gets a heap copy, which the closure's notify
    // frees when the handler is disconnected or the window goes.
    g_signal_connect_data(
        window, "realize", G_CALLBACK(on_realize), gdk_rgba_copy(&rgba),
        [](gpointer background, GClosure*) { gdk_rgba_free(static_cast<GdkRGBA*>(background)); },
        GConnectFlags(0));
}

// Whether `button` is down now, as the display server sees the pointer.
bool button_held(GtkWidget* window, guint button) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    // There is no GdkWindow before the window is realized. GDK has mask bits for buttons 1 to 5
    // only, so another number counts as not held, and the shift below stays in range.
    if (!gdk_window || button < 1 || button > 5) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    GdkModifierType state{};
    gdk_device_get_state(pointer, gdk_window, nullptr, &state);
    // The button masks are consecutive bits: button 3 shifts GDK_BUTTON1_MASK, 1 << 8, by two and
    // gives 1 << 10, which is GDK_BUTTON3_MASK.
    return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

// A moment after the page has first loaded, the memory that the start freed (GTK's and WebKit's set-up,
// the first files decoded) goes back to the system: the allocator would keep it for the whole run.
void on_first_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // The signal also comes for the earlier stages of a load; those leave the handler connected.
    if (event != WEBKIT_LOAD_FINISHED) return;
    // The match is by function and data, so the null here must equal the data given in
    // create_main_window. Once disconnected, later loads do not trim again.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_load), nullptr);
    g_timeout_add_seconds(
        1,
        [](gpointer) -> gboolean {
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

}  // namespace

// Builds in order of dependence: the view takes its web context and content manager at
// construction and cannot change them later, so both are made first. The configuration is checked
// before any GTK object exists, so an error there leaves nothing to undo.
std::expected<void, std::string> GtkBackend::create_main_window() {
    const config::WindowConfig* main = nullptr;
    // The loop does not stop at a match: if two windows carry the label, the last one is taken.
    for (const auto& window : context_.windows)
        if (window.label == "main") main = &window;
    if (!main) return std::unexpected(std::string("no window labelled main is configured"));
    // on_app_request and on_command_line dereference `assets` without a test of their own and rely
    // on this one.
    if (!context_.assets) return std::unexpected(std::string("the configuration has no asset table"));

    web_context_.reset(webkit_web_context_new());
    WebKitWebContext* web_context = web_context_.get();
    // Both schemes must be known before the page is loaded. The handlers get a raw `this`, with no
    // reference taken.
    webkit_web_context_register_uri_scheme(web_context, "app", on_app_request, this, nullptr);
    webkit_web_context_register_uri_scheme(web_context, "ipc", on_ipc_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // The page lives on "app" and fetches from "ipc", which is another origin: the CORS mark lets
    // WebKit attempt such fetches, and the secure mark keeps them from counting as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
    // Automation needs both halves: the context must allow it, and the view must be constructed as
    // controlled by it.
    if (automation_) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    std::vector<PageScript> page_scripts;
    for (const auto& service : router_.services())
        page_scripts.push_back({service.name, service.page_script});
    const std::string script = host_script(page_scripts);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // Document start puts the host script ahead of the page's own scripts, and the top-frame
    // setting keeps it out of embedded frames.
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(user_script);
    add_bridge_channel(content.get());
    if (automation_) add_echo_channel(content.get());
    trace_web_context(web_context, content.get());

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    // Scripts may not open windows without a user gesture; on_decide_policy turns down the
    // new-window requests that remain.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

    // The new view has a floating reference, which gtk_container_add takes over at the end.
    // `view_` itself owns nothing.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                         "user-content-manager", content.get(), "settings", settings.get(),
                                         "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
    // Colour bytes become GDK's 0 to 1 range: 51 gives 0.2 and 255 gives 1.
    const GdkRGBA background{main->background_color.red / 255.0, main->background_color.green / 255.0,
                             main->background_color.blue / 255.0, main->background_color.alpha / 255.0};
    webkit_web_view_set_background_color(view_, &background);
    trace_web_view(view_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_first_load), nullptr);
    // These run ahead of WebKit's own handling of the events, and both return FALSE so that it
    // still follows.
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
    attach_file_chooser(view_);

    // Tying the window to the application keeps the main loop running while the window is open.
    window_ = gtk_application_window_new(application_.get());
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, main->title.c_str());
    gtk_window_set_default_size(window, main->size.width, main->size.height);
    gtk_window_set_resizable(window, main->resizable);
    gtk_window_set_decorated(window, main->decorations);
    gtk_window_set_deletable(window, main->closable);
    gtk_window_set_accept_focus(window, main->focus);
    // Only the minimum fields count, because GDK_HINT_MIN_SIZE is the one flag passed; the zeros
    // in the others are ignored.
    GdkGeometry hints{};
    hints.min_width = main->min_size.width;
    hints.min_height = main->min_size.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The view asks for the same minimum, so that GTK's layout does not allot it less.
    gtk_widget_set_size_request(GTK_WIDGET(view_), main->min_size.width, main->min_size.height);
    if (context_.default_window_icon) {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        const auto& icon = *context_.default_window_icon;
        // An icon that does not load leaves the window without one, as if none were configured.
        if (gdk_pixbuf_loader_write(loader.get(), icon.data(), icon.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            // The pixbuf belongs to the loader; the window takes its own reference, so the icon
            // outlasts this block.
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
                gtk_window_set_icon(window, pixbuf);
        }
    }
    // This has to come before the window is realized, since part of the painting waits for that
    // signal.
    paint_background(window_, main->background_color);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    return {};
}

// GTK owns both widgets, so the pointers are cleared as the window goes. A null `window_` is what
// the window operations report as closed, and a null `view_` makes deliver_event skip the page.
void GtkBackend::on_window_destroy(GtkWidget*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    backend->window_ = nullptr;
    backend->view_ = nullptr;
}

void GtkBackend::on_view_close(WebKitWebView*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    // Destroying the window runs on_window_destroy, which clears `window_`, so a repeated close
    // does nothing.
    if (backend->window_) gtk_widget_destroy(backend->window_);
}

void GtkBackend::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    // The driver matches the application name given here against the browser name its client asks
    // for.
    webkit_application_info_set_name(info, backend->context_.package.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session asks for its view through this signal, so the handler must be connected as soon
    // as the session starts.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkBackend::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    // The session drives the one window there is.
    return static_cast<GtkBackend*>(self)->view_;
}

std::expected<void, std::string> GtkBackend::unminimize_main_window() {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
}

std::expected<void, std::string> GtkBackend::show_main_window() {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    gtk_widget_show(window_);
    return {};
}

std::expected<void, std::string> GtkBackend::focus_main_window() {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    gtk_window_present(GTK_WINDOW(window_));
    // Raising the window does not settle which widget has the keyboard; the grab sends the keys to
    // the page.
    if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
}

std::expected<bool, std::string> GtkBackend::is_main_window_minimized() const {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    // A window not yet realized has no GdkWindow to hold a state, and counts as not minimized.
    if (!gdk_window) return false;
    return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

std::expected<void, std::string> GtkBackend::start_dragging_main_window() {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    // The page asks after its press, and a quick click is over by then: a move begun without the button
    // held would follow the pointer until the next click.
    if (!last_press_ || !button_held(window_, last_press_->button))
        return std::unexpected(std::string("no mouse button is pressed on window main"));
    // The press's own place and time are passed, not the present ones, so the move is measured
    // from where the button went down.
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_->button),
                               last_press_->root_x, last_press_->root_y, last_press_->time);
    return {};
}

std::expected<void, std::string> GtkBackend::toggle_maximize_main_window() {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    if (gtk_window_is_maximized(GTK_WINDOW(window_)))
        gtk_window_unmaximize(GTK_WINDOW(window_));
    else
        gtk_window_maximize(GTK_WINDOW(window_));
    // Maximizing is a request to the window manager: success means that it was asked, not that the
    // size has changed.
    return {};
}

gboolean GtkBackend::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    // A double click also sends GDK_2BUTTON_PRESS after its second plain press; only plain presses
    // are kept. The root position is cut to whole pixels, 100.7 to 100, as the drag call takes
    // integers.
    if (event->type == GDK_BUTTON_PRESS)
        backend->last_press_ = Press{event->button, static_cast<gint>(event->x_root),
                                     static_cast<gint>(event->y_root), event->time};
    return FALSE;  // the page still gets the press
}

gboolean GtkBackend::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    // Only the remembered button's release clears the press: after press 1, press 3, release 1,
    // the press of button 3 is still held.
    if (backend->last_press_ && backend->last_press_->button == event->button) backend->last_press_.reset();
    return FALSE;
}

// ---- navigation ----

gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // No second window: links meant for one go to the opener from the page.
            webkit_policy_decision_ignore(decision);
            // TRUE says the decision was made here; with FALSE WebKit would go on to apply its
            // default.
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            // FALSE leaves an address on the app origin to WebKit's default, which lets the load
            // go on. Any other is ignored below, so the present page stays.
            if (on_app_origin(text_or_empty(webkit_uri_request_get_uri(request)))) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Other kinds, such as the decision on a response, are left to WebKit.
        default:
            return FALSE;
    }
}

}  // namespace vek_lib::platform::gtk
