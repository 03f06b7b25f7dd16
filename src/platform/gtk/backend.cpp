/*
 * Runs the application from start to exit and brings work from other threads to the main one.
 * Builder::run makes the back end, whose `run` connects the GTK handlers: start-up starts the
 * services, then the command line runs their start hooks, builds the window, begins the page load
 * and runs the setup hook. An emitted event is queued as a task, drained by an idle source, and
 * given first to the host's listeners, then to the page. Failures are kept in `build_error_` and
 * `fatal_`, which `run` reads once the main loop has ended.
 */
#include "src/platform/gtk/backend.hpp"

#include "src/platform/gtk/scheme_request.hpp"
#include "src/platform/host_script.hpp"
#include "src/platform/startup_trace.hpp"

namespace vek_lib::platform::gtk {

// `context_` is declared before `router_`, so it is already filled when the router takes its
// grants. The parameter has been moved from by then and must not be read.
GtkBackend::GtkBackend(config::ApplicationContext context, Builder& builder)
    : context_(std::move(context)),
      router_(context_.grants, builder.services(), builder.command_table()),
      setup_(builder.setup_hook()) {
    page_policy_ = config::served_policy(context_);
}

void GtkBackend::run_on_main(std::function<void()> work) {
    bool schedule = false;
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(work));
        // Only the caller that finds the flag clear adds a source: three tasks posted before the
        // loop turns share one drain.
        schedule = !drain_scheduled_;
        drain_scheduled_ = true;
    }
    if (!schedule) return;
    // The source keeps the back end alive until it has run.
    auto holder = std::make_unique<std::shared_ptr<GtkBackend>>(shared_from_this());
    // The destroy callback frees the heap-held shared_ptr, whether or not the source ever ran.
    // Default priority puts the drain ahead of GTK's redraws, which run at idle priorities.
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
        // Tasks run outside the lock, so one may call run_on_main itself. The flag is cleared
        // together with the swap, so such a task gets a new source and is not stranded.
        work.swap(queue_);
        drain_scheduled_ = false;
    }
    for (auto& item : work) {
        // A std::exception must not reach GLib's C main loop, and one failed task does not hold up
        // those behind it.
        try {
            item();
        } catch (const std::exception& error) {
            g_printerr("main-thread task failed: %s\n", error.what());
        }
    }
}

void GtkBackend::emit(const std::string& event, Json payload) {
    // A raw `this` is enough: the task runs only from drain_main_queue, whose source owns a share
    // of the back end.
    run_on_main([this, event, payload = std::move(payload)] { deliver_event(event, payload); });
}

void GtkBackend::deliver_event(const std::string& event, const Json& payload) {
    // The host's listeners are told even when the window is closed or the page is not ours; only
    // the page's delivery depends on that.
    if (handle_) handle_->notify_listeners(event, payload);
    // Only a page of our own gets events; the only web view is window "main"'s.
    if (!view_ || !on_app_origin(text_or_empty(webkit_web_view_get_uri(view_)))) return;
    const std::string script =
        dispatch_script(event, payload.dump(-1, ' ', true, Json::error_handler_t::replace));
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// ---- start-up ----

std::expected<int, std::string> GtkBackend::run(int argc, char** argv) {
    handle_.emplace(shared_from_this());
    // With this flag a later start under the same identifier passes its arguments to the running
    // process, where on_command_line sees them as remote.
    application_.reset(
        gtk_application_new(context_.package.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(application_.get(), "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(application_.get(), "command-line", G_CALLBACK(on_command_line), this);
    if (startup_trace_enabled())
        g_signal_connect(application_.get(), "notify::is-registered",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) {
                             startup_trace("startup: registered on the session bus");
                         }),
                         nullptr);
    startup_trace("application run");
    const int status = g_application_run(G_APPLICATION(application_.get()), argc, argv);
    // Work still queued has no window to reach; drop it (dropping may queue more: unanswered calls).
    for (;;) {
        // The tasks are destroyed after the lock is released, since a destructor that calls
        // run_on_main takes the same mutex.
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(queue_mutex_);
            left.swap(queue_);
        }
        if (left.empty()) break;
    }
    handle_.reset();
    // A service that failed to start becomes the caller's error; a failed window or setup hook was
    // already printed and gives only exit status 1.
    if (build_error_) return std::unexpected(*build_error_);
    if (fatal_) return 1;
    return status;
}

void GtkBackend::on_startup(GApplication* app, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    startup_trace("startup: GTK started");
    for (const auto& service : backend->router_.services()) {
        if (!service.on_start) continue;
        std::expected<void, std::string> started;
        try {
            started = service.on_start(*backend->handle_);
        } catch (const std::exception& error) {
            started = std::unexpected(std::string(error.what()));
        }
        // The first failure ends the loop, so later services are not started. on_command_line
        // tests `build_error_` too, so that no window is built after it.
        if (!started) {
            backend->build_error_ = "service " + service.name + ": " + started.error();
            g_application_quit(app);
            return;
        }
    }
    startup_trace("startup: services started");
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
    for (const auto& service : backend->router_.services()) {
        auto& hook = later_start ? service.on_later_start : service.on_first_start;
        if (!hook) continue;
        // A start hook that throws is only reported and the start goes on, unlike a failing
        // `on_start`.
        try {
            hook(*backend->handle_, command_line);
        } catch (const std::exception& error) {
            g_printerr("service %s: %s\n", service.name.c_str(), error.what());
        }
    }
    // The first start has already built the window, so a later one ends with its hooks.
    if (later_start) return 0;

    // Argument 0 is the program name. The flag must be settled before create_main_window, which
    // reads it for both the web context and the view.
    for (std::size_t i = 1; i < command_line.args.size(); ++i)
        backend->automation_ = backend->automation_ || command_line.args[i] == "--automation";

    startup_trace("command line");
    if (auto created = backend->create_main_window(); !created) {
        g_printerr("Failed to setup app: %s\n", created.error().c_str());
        backend->fatal_ = true;
        g_application_quit(app);
        return 1;
    }
    // The page starts loading before the window is shown and the setup hook runs, so that the web
    // process starts meanwhile. No request of the page can arrive before the hook has returned: both
    // schemes are answered from the main loop, which this handler holds until then.
    const auto& main = backend->context_.main_window();
    const std::string url = std::string(app_origin) + "/" + main.url;
    // For "index.html" the view loads the app origin plus "/index.html", and the path prepared is
    // "/index.html". This comes before the load so that the files are there for its first
    // requests.
    backend->prepared_.prepare(*backend->context_.assets, "/" + main.url);
    webkit_web_view_load_uri(backend->view_, url.c_str());
    startup_trace("page asked for");
    if (main.visible) gtk_widget_show_all(backend->window_);
    startup_trace("window shown");
    // A default-made expected holds success, so having no setup hook counts as set up.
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
        // This runs on_window_destroy, which clears `window_` and `view_`, so tasks that run later
        // find no page.
        gtk_widget_destroy(backend->window_);
        g_application_quit(app);
        return 1;
    }
    startup_trace("setup hook done");
    return 0;
}

}  // namespace vek_lib::platform::gtk

namespace vek_lib::platform {

std::expected<int, std::string> Builder::run(config::ApplicationContext context, int argc, char** argv) {
    // The back end must be owned by a shared_ptr, because `run` and `run_on_main` call
    // shared_from_this.
    auto backend = std::make_shared<gtk::GtkBackend>(std::move(context), *this);
    return backend->run(argc, argv);
}

}  // namespace vek_lib::platform
