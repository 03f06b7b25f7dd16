#pragma once
// The application object that the host builds and runs: ordered platform services, the program's
// command table, the setup hook, managed state, events to every web view and the window operations
// that services need. Portable: the GTK back end (src/platform/gtk/) implements `Backend` and
// `Builder::run`; tests can drive services through a `Backend` of their own.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "config/app_context.hpp"
#include "src/platform/bridge.hpp"

namespace vek_lib::platform {

// What a back end provides. Every function may be called from any thread unless it says otherwise.
class Backend {
  public:
    virtual ~Backend() = default;

    virtual const config::ApplicationContext& context() const = 0;

    // Queues `event` for every web view ("window.__VANTLE_HOST__.__dispatch") and every native listener;
    // delivered on the main thread in the order emitted.
    virtual void emit(const std::string& event, Json payload) = 0;

    // Runs `work` on the main thread, soon; never inline, even when called there.
    virtual void run_on_main(std::function<void()> work) = 0;

    // Window "main". Main thread only. Each returns an error text when the window is gone or the step
    // failed; callers that must not fail ignore it.
    virtual bool has_main_window() const = 0;
    virtual std::expected<void, std::string> unminimize_main_window() = 0;
    virtual std::expected<void, std::string> show_main_window() = 0;
    virtual std::expected<void, std::string> focus_main_window() = 0;
    virtual std::expected<bool, std::string> is_main_window_minimized() const = 0;
    virtual std::expected<void, std::string> start_dragging_main_window() = 0;  // during a button press
    virtual std::expected<void, std::string> toggle_maximize_main_window() = 0;
};

// Managed state, one value per type, shared by every handle of one application.
class StateRegistry {
  public:
    void put(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> get(std::type_index type) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

using NativeListener = std::function<void(const Json& payload)>;

// A cheap, copyable handle on the running application, handed to services, the setup hook and
// commands; safe to keep and to use from any thread (see `Backend` for the main-thread-only calls).
class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<Backend> backend);

    const config::ApplicationContext& context() const { return backend_->context(); }

    // Registers state for later lookup by type; a second value of the same type replaces the first.
    template <class T>
    void manage(std::shared_ptr<T> value) const {
        shared_->states.put(typeid(T), std::static_pointer_cast<void>(std::move(value)));
    }
    // Drops every registered value and native listener, at the end of the run: a listener that holds a
    // handle would otherwise keep them all alive.
    void release_all() const;
    // The registered value of type T, or nullptr.
    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(shared_->states.get(typeid(T)));
    }

    void emit(const std::string& event, Json payload) const { backend_->emit(event, std::move(payload)); }
    EventSender event_sender() const;

    // Native listeners of events sent with `emit`; called on the main thread. Returns an id for `unlisten`.
    std::uint64_t listen(const std::string& event, NativeListener listener) const;
    void unlisten(std::uint64_t id) const;
    // Called by the back end on the main thread for each emitted event.
    void notify_listeners(const std::string& event, const Json& payload) const;

    void run_on_main(std::function<void()> work) const { backend_->run_on_main(std::move(work)); }

    // Unminimize, show, focus window "main"; each step's failure is ignored. Main thread only.
    void show_main_window() const;

    Backend& backend() const { return *backend_; }

  private:
    struct Shared {
        StateRegistry states;
        std::mutex listeners_mutex;
        std::uint64_t next_listener = 1;
        std::vector<std::pair<std::uint64_t, std::pair<std::string, NativeListener>>> listeners;
    };
    std::shared_ptr<Backend> backend_;
    std::shared_ptr<Shared> shared_;
};

// One call of "plugin:<service>|<command>", after the grant check.
struct ServiceCall {
    Invocation invocation;                      // the whole call, `command` as sent
    std::string command;                        // the part after "|": "load"
    std::optional<config::CommandScope> scope;  // the grant's scope, when it has one
};

// A start of the program as GIO reports it: the arguments (program path first) and the working folder.
struct CommandLine {
    std::vector<std::string> args;
    std::string cwd;
};

// A platform service. The handler answers through `Reply` exactly once when it returns `handled`;
// `not_found` makes the bridge answer its not-found error.
struct Service {
    std::string name;  // "store" takes every "plugin:store|<command>"
    std::function<Dispatch(AppHandle, ServiceCall, Reply)> handler;

    // Hooks, each optional, all on the main thread:
    // when the application starts, in registration order, before window "main" exists; an error ends
    // start-up ("error while running Vantle: <text>").
    std::function<std::expected<void, std::string>(AppHandle)> on_start;
    // the first start's command line, before window "main" exists.
    std::function<void(AppHandle, const CommandLine&)> on_first_start;
    // a later start of the program, forwarded to this instance; the later start exits with 0 once every
    // service has seen it.
    std::function<void(AppHandle, const CommandLine&)> on_later_start;

    // JavaScript run in every page at document start after the host script (window.__VANTLE_HOST__
    // exists), e.g. the opener's link-click handler or the drag-region handling.
    std::string page_script;
};

using SetupHook = std::function<std::expected<void, std::string>(AppHandle)>;

// Built in, no registration needed: the "event" service (listen, unlisten, emit, emit_to). A service
// registered under the same name replaces it.
class Builder {
  public:
    Builder& service(Service service);  // services start in registration order
    Builder& commands(CommandTable table);
    Builder& setup(SetupHook hook);

    // Builds the application from the context and runs the event loop until the last window closes.
    // Returns the process exit code; or an error text when the application cannot be built (the caller
    // prints "error while running Vantle: <text>"). A window that cannot be created or a failed setup
    // hook is fatal: the platform prints "Failed to setup app: ..." and ends the process.
    // Understands "--automation" in `argv` (WebDriver control of the web view); other arguments are the
    // services' (see `Service::on_first_start`).
    std::expected<int, std::string> run(config::ApplicationContext context, int argc, char** argv);

    // For back ends.
    std::vector<Service>& services() { return services_; }
    CommandTable& command_table() { return commands_; }
    SetupHook& setup_hook() { return setup_; }

  private:
    std::vector<Service> services_;
    CommandTable commands_;
    SetupHook setup_;
};

}  // namespace vek_lib::platform
