#include "src/platform/gtk/backend.hpp"

#include <libsoup/soup.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "config/asset_table.hpp"
#include "config/grants.hpp"
#include "src/platform/event_service.hpp"
#include "src/platform/host_script.hpp"
#include "src/text/text.hpp"

namespace vek_lib::platform::gtk {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

GBytes* bytes_of(std::string text) {
    auto owned = std::make_unique<std::string>(std::move(text));
    const char* data = owned->data();
    const gsize size = owned->size();
    return g_bytes_new_with_free_func(
        data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
        owned.release());
}

// Sends one response on a scheme request. Main thread only.
void finish(WebKitURISchemeRequest* request, const IpcResponse& answer,
            const std::map<std::string, std::string>& headers) {
    GBytesPtr bytes(bytes_of(answer.body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty())
        webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page reads the type from the headers too, which replace what WebKit would have made of it.
    if (!answer.content_type.empty())
        soup_message_headers_append(soup_headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : headers)
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string read_body(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    std::string body;
    if (!stream) return body;
    char chunk[65536];
    for (;;) {
        gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) break;
        body.append(chunk, static_cast<std::size_t>(got));
    }
    return body;
}

std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> headers;
    SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!soup_headers) return headers;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_headers);
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        auto [it, fresh] = headers.emplace(text::ascii_lower(name), value);
        if (!fresh) it->second += std::string(", ") + value;
    }
    return headers;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

// One call waiting for its answer. Exactly one response goes out: the first `Reply`, or, when every
// copy of the reply is dropped unanswered, an error so the page's promise never hangs.
struct GtkBackend::PendingCall {
    std::shared_ptr<GtkBackend> backend;
    GObjectPtr<WebKitURISchemeRequest> request;
    std::atomic<bool> answered = false;

    void answer(IpcResponse response) {
        if (answered.exchange(true)) return;
        backend->run_on_main(
            [request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(this->request)),
             response = std::move(response)] {
                finish(request->get(), response, cors_headers());
                request->reset();
            });
    }
    ~PendingCall() {
        if (!answered) answer(error_response(500, "the command ended without an answer"));
    }
};

GtkBackend::GtkBackend(config::ApplicationContext context, Builder& builder)
    : context_(std::move(context)), commands_(builder.command_table()), setup_(builder.setup_hook()) {
    bool event_registered = false;
    for (const auto& service : builder.services())
        event_registered = event_registered || service.name == "event";
    if (!event_registered) services_.push_back(event_service());
    for (const auto& service : builder.services()) services_.push_back(service);
    page_policy_ = config::served_policy(context_);
}

void GtkBackend::run_on_main(std::function<void()> work) {
    bool schedule = false;
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(work));
        schedule = !drain_scheduled_;
        drain_scheduled_ = true;
    }
    if (!schedule) return;
    // The source keeps the back end alive until it has run.
    auto holder = std::make_unique<std::shared_ptr<GtkBackend>>(shared_from_this());
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<GtkBackend>*>(data))->drain_main_queue();
            return G_SOURCE_REMOVE;
        },
        holder.release(),
        [](gpointer data) {
            std::unique_ptr<std::shared_ptr<GtkBackend>>(static_cast<std::shared_ptr<GtkBackend>*>(data));
        });
}

void GtkBackend::drain_main_queue() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(queue_mutex_);
        work.swap(queue_);
        drain_scheduled_ = false;
    }
    for (auto& item : work) {
        try {
            item();
        } catch (const std::exception& error) {
            g_printerr("main-thread task failed: %s\n", error.what());
        }
    }
}

void GtkBackend::emit(const std::string& event, const Json& payload) {
    run_on_main([this, event, payload] { deliver_event(event, payload); });
}

void GtkBackend::deliver_event(const std::string& event, const Json& payload) {
    if (handle_) handle_->notify_listeners(event, payload);
    // Only a page of our own gets events; the only web view is window "main"'s.
    if (!view_ || !on_app_origin(text_or_empty(webkit_web_view_get_uri(view_)))) return;
    const std::string script =
        dispatch_script(event, payload.dump(-1, ' ', true, Json::error_handler_t::replace));
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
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
    if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
}

std::expected<bool, std::string> GtkBackend::is_main_window_minimized() const {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (!gdk_window) return false;
    return (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

std::expected<void, std::string> GtkBackend::start_dragging_main_window() {
    if (!window_) return std::unexpected(std::string("window main is closed"));
    if (!last_press_) return std::unexpected(std::string("no mouse button is pressed on window main"));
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
    return {};
}

gboolean GtkBackend::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    if (event->type == GDK_BUTTON_PRESS)
        backend->last_press_ = Press{event->button, static_cast<gint>(event->x_root),
                                     static_cast<gint>(event->y_root), event->time};
    return FALSE;  // the page still gets the press
}

// ---- start-up ----

std::expected<int, std::string> GtkBackend::run(int argc, char** argv) {
    handle_.emplace(shared_from_this());
    application_.reset(
        gtk_application_new(context_.package.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(application_.get(), "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(application_.get(), "command-line", G_CALLBACK(on_command_line), this);
    const int status = g_application_run(G_APPLICATION(application_.get()), argc, argv);
    // Work still queued has no window to reach; drop it (dropping may queue more: unanswered calls).
    for (;;) {
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(queue_mutex_);
            left.swap(queue_);
        }
        if (left.empty()) break;
    }
    handle_.reset();
    if (build_error_) return std::unexpected(*build_error_);
    if (fatal_) return 1;
    return status;
}

void GtkBackend::on_startup(GApplication* app, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    for (const auto& service : backend->services_) {
        if (!service.on_start) continue;
        std::expected<void, std::string> started;
        try {
            started = service.on_start(*backend->handle_);
        } catch (const std::exception& error) {
            started = std::unexpected(std::string(error.what()));
        }
        if (!started) {
            backend->build_error_ = "service " + service.name + ": " + started.error();
            g_application_quit(app);
            return;
        }
    }
}

int GtkBackend::on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    if (backend->build_error_) return 1;
    CommandLine command_line;
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    for (gint i = 0; i < argc; ++i) command_line.args.emplace_back(argv[i]);
    g_strfreev(argv);
    command_line.cwd = text_or_empty(g_application_command_line_get_cwd(line));

    const bool later_start = g_application_command_line_get_is_remote(line);
    for (const auto& service : backend->services_) {
        auto& hook = later_start ? service.on_later_start : service.on_first_start;
        if (!hook) continue;
        try {
            hook(*backend->handle_, command_line);
        } catch (const std::exception& error) {
            g_printerr("service %s: %s\n", service.name.c_str(), error.what());
        }
    }
    if (later_start) return 0;

    for (std::size_t i = 1; i < command_line.args.size(); ++i)
        backend->automation_ = backend->automation_ || command_line.args[i] == "--automation";

    if (auto created = backend->create_main_window(); !created) {
        g_printerr("Failed to setup app: %s\n", created.error().c_str());
        backend->fatal_ = true;
        g_application_quit(app);
        return 1;
    }
    std::expected<void, std::string> set_up;
    if (backend->setup_) {
        try {
            set_up = backend->setup_(*backend->handle_);
        } catch (const std::exception& error) {
            set_up = std::unexpected(std::string(error.what()));
        }
    }
    if (!set_up) {
        g_printerr("Failed to setup app: error encountered during setup hook: %s\n", set_up.error().c_str());
        backend->fatal_ = true;
        gtk_widget_destroy(backend->window_);
        g_application_quit(app);
        return 1;
    }
    // Only now may calls arrive: the page starts loading after the setup hook.
    const auto& main = backend->context_.main_window();
    const std::string url = std::string(app_origin) + "/" + main.url;
    webkit_web_view_load_uri(backend->view_, url.c_str());
    return 0;
}

std::expected<void, std::string> GtkBackend::create_main_window() {
    const config::WindowConfig* main = nullptr;
    for (const auto& window : context_.windows)
        if (window.label == "main") main = &window;
    if (!main) return std::unexpected(std::string("no window labelled main is configured"));
    if (!context_.assets) return std::unexpected(std::string("the configuration has no asset table"));

    web_context_.reset(webkit_web_context_new());
    WebKitWebContext* web_context = web_context_.get();
    webkit_web_context_register_uri_scheme(web_context, "app", on_app_request, this, nullptr);
    webkit_web_context_register_uri_scheme(web_context, "ipc", on_ipc_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
    if (automation_) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    std::vector<PageScript> page_scripts;
    for (const auto& service : services_) page_scripts.push_back({service.name, service.page_script});
    const std::string script = host_script(page_scripts);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    webkit_user_script_unref(user_script);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                         "user-content-manager", content.get(), "settings", settings.get(),
                                         "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
    const GdkRGBA background{main->background_color.red / 255.0, main->background_color.green / 255.0,
                             main->background_color.blue / 255.0, main->background_color.alpha / 255.0};
    webkit_web_view_set_background_color(view_, &background);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);

    window_ = gtk_application_window_new(application_.get());
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, main->title.c_str());
    gtk_window_set_default_size(window, main->size.width, main->size.height);
    gtk_window_set_resizable(window, main->resizable);
    gtk_window_set_decorated(window, main->decorations);
    gtk_window_set_deletable(window, main->closable);
    gtk_window_set_accept_focus(window, main->focus);
    GdkGeometry hints{};
    hints.min_width = main->min_size.width;
    hints.min_height = main->min_size.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_widget_set_size_request(GTK_WIDGET(view_), main->min_size.width, main->min_size.height);
    if (context_.default_window_icon) {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        const auto& icon = *context_.default_window_icon;
        // An icon that does not load leaves the window without one, as if none were configured.
        if (gdk_pixbuf_loader_write(loader.get(), icon.data(), icon.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
                gtk_window_set_icon(window, pixbuf);
        }
    }
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    if (main->visible) gtk_widget_show_all(window_);
    return {};
}

void GtkBackend::on_window_destroy(GtkWidget*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    backend->window_ = nullptr;
    backend->view_ = nullptr;
}

void GtkBackend::on_view_close(WebKitWebView*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    if (backend->window_) gtk_widget_destroy(backend->window_);
}

void GtkBackend::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, backend->context_.package.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkBackend::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    // The session drives the one window there is.
    return static_cast<GtkBackend*>(self)->view_;
}

// ---- navigation ----

gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // No second window: links meant for one go to the opener from the page.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            if (on_app_origin(text_or_empty(webkit_uri_request_get_uri(request)))) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// ---- the app scheme ----

void GtkBackend::on_app_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    const std::string uri = text_or_empty(webkit_uri_scheme_request_get_uri(request));
    const std::string path = text_or_empty(webkit_uri_scheme_request_get_path(request));
    const config::Asset* asset = on_app_origin(uri) ? backend->context_.assets->find(path) : nullptr;
    if (!asset) {
        finish(request, error_response(404, "not found: " + path), {});
        return;
    }
    auto bytes = config::decompress(*asset);
    if (!bytes) {
        finish(request, error_response(500, "cannot read " + path + ": " + bytes.error()), {});
        return;
    }
    std::map<std::string, std::string> headers;
    if (config::is_page(*asset)) headers.emplace("Content-Security-Policy", backend->page_policy_);
    finish(request, IpcResponse{200, std::string(asset->content_type), std::move(*bytes)}, headers);
}

// ---- the ipc scheme: the command bridge ----

void GtkBackend::on_ipc_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    try {
        backend->handle_ipc(request);
    } catch (const std::exception& error) {
        finish(request, error_response(500, std::string("the bridge failed: ") + error.what()),
               cors_headers());
    }
}

Reply GtkBackend::reply_for(WebKitURISchemeRequest* request) {
    auto pending = std::make_shared<PendingCall>();
    pending->backend = shared_from_this();
    pending->request = ref(request);
    return [pending](Answer answer) { pending->answer(encode_answer(answer)); };
}

void GtkBackend::handle_ipc(WebKitURISchemeRequest* request) {
    IpcRequest ipc;
    ipc.uri = text_or_empty(webkit_uri_scheme_request_get_uri(request));
    ipc.method = text_or_empty(webkit_uri_scheme_request_get_http_method(request));
    ipc.headers = read_headers(request);
    if (ipc.method == "OPTIONS") {  // the page's CORS preflight
        finish(request, IpcResponse{204, "", ""}, cors_headers());
        return;
    }

    // Only window "main"'s web view showing our own page may call; a frame or page of any other origin
    // gets the not-allowed error and nothing runs.
    const bool from_main =
        sender_allowed(view_ && webkit_uri_scheme_request_get_web_view(request) == view_,
                       view_ ? text_or_empty(webkit_web_view_get_uri(view_)) : "", ipc.headers);
    ipc.body = read_body(request);
    auto call = decode_call(ipc, "main");
    if (!from_main) {
        const std::string name = call ? call->command : ipc.uri;
        finish(request, error_response(not_allowed_status, sender_not_allowed_error(name)), cors_headers());
        return;
    }
    if (!call) {
        finish(request, call.error(), cors_headers());
        return;
    }
    if (auto granted = config::check_grant(context_.grants, call->window_label, call->command, call->args);
        !granted) {
        finish(request, error_response(not_allowed_status, granted.error()), cors_headers());
        return;
    }
    deliver(std::move(*call), reply_for(request));
}

void GtkBackend::deliver(Invocation call, Reply reply) {
    const std::string command = call.command;
    auto not_found = [&] { reply(std::unexpected(not_found_error(command))); };
    // An answer after not-found would be a second answer: each branch answers once.
    if (!command.starts_with(plugin_prefix)) {
        if (!commands_ || commands_(std::move(call), reply) == Dispatch::not_found) not_found();
        return;
    }
    const std::string_view rest = std::string_view(command).substr(plugin_prefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return not_found();
    const std::string service_name(rest.substr(0, bar));
    const Service* service = nullptr;
    for (const auto& candidate : services_)
        if (candidate.name == service_name) service = &candidate;
    if (!service || !service->handler) return not_found();

    ServiceCall service_call;
    service_call.command = std::string(rest.substr(bar + 1));
    for (const auto& grant : context_.grants.allowed) {
        if (grant.command != command || !grant.scope) continue;
        if (auto scope = context_.grants.scopes.find(*grant.scope); scope != context_.grants.scopes.end())
            service_call.scope = scope->second;
    }
    service_call.invocation = std::move(call);
    if (service->handler(*handle_, std::move(service_call), reply) == Dispatch::not_found) not_found();
}

}  // namespace vek_lib::platform::gtk

namespace vek_lib::platform {

std::expected<int, std::string> Builder::run(config::ApplicationContext context, int argc, char** argv) {
    auto backend = std::make_shared<gtk::GtkBackend>(std::move(context), *this);
    return backend->run(argc, argv);
}

}  // namespace vek_lib::platform
