// Start-up: the services in their fixed order, the context on its own thread, the setup hook.
#include "src/lib.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "config/app_context.hpp"
#include "src/downloads.hpp"
#include "src/meetings/commands.hpp"
#include "src/meetings/meetings.hpp"
#include "src/platform/services/deep_link.hpp"
#include "src/platform/services/service_support.hpp"
#include "src/platform/services/services.hpp"
#include "src/platform/startup_trace.hpp"
#include "src/runtime/http_client.hpp"
#include "src/runtime/runtime.hpp"

namespace vek_lib {
namespace {

namespace fs = std::filesystem;
using platform::AppHandle;

constexpr size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

// The context holds large constant tables; it is built on a thread with a stack of its own size.
config::ApplicationContext context_on_own_thread() {
    struct Work {
        std::optional<config::ApplicationContext> context;
    } work;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int failed = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK);
    pthread_t thread;
    if (failed == 0) {
        failed = pthread_create(
            &thread, &attributes,
            [](void* data) -> void* {
                static_cast<Work*>(data)->context.emplace(config::build_app_context());
                return nullptr;
            },
            &work);
    }
    pthread_attr_destroy(&attributes);
    if (failed != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(failed));
    pthread_join(thread, nullptr);
    return std::move(*work.context);
}

std::shared_ptr<runtime::HttpClient> shared_http_client() {
    auto client = runtime::HttpClient::create({runtime::CONNECT_TIMEOUT, runtime::REQUEST_TIMEOUT});
    if (!client) client = runtime::HttpClient::create({});
    if (!client) fatal("cannot build the HTTP client: " + client.error());
    return *client;
}

asio::awaitable<void> keep_uploading(std::shared_ptr<meetings::Meetings> state,
                                     platform::EventSender events) {
    auto uploading = meetings::upload_task(*state, std::move(events));
    co_await std::move(uploading);
}

}  // namespace

void run_app(int argc, char** argv) {
    namespace services = platform::services;
    platform::Builder builder;
    services::register_single_instance_service(
        builder,
        [](AppHandle app, services::SecondInstanceLaunch launch) { on_second_instance(app, launch); });
    services::register_updater_service(builder);
    services::register_process_service(builder);
    services::register_deep_link_service(builder);
    services::register_notification_service(builder);
    services::register_store_service(builder);
    services::register_opener_service(builder);
    services::register_os_service(builder);
    // The platform's own window and app services; their place in the order does not matter.
    services::register_app_service(builder);
    services::register_window_service(builder);

    // The table reaches the application through the handle the setup hook receives; no call is delivered
    // before the hook has run.
    auto running = std::make_shared<std::optional<AppHandle>>();
    builder.commands([running](platform::Invocation call, platform::Reply reply) {
        if (!*running) return platform::Dispatch::not_found;
        return dispatch_command(**running, std::move(call), std::move(reply));
    });
    builder.setup([running](AppHandle app) {
        *running = app;
        return app_setup(app);
    });

    auto context = context_on_own_thread();
    platform::startup_trace("context built");
    auto status = builder.run(std::move(context), argc, argv);
    // Everything that runs beside the event loop stops before the process ends and its static objects
    // (the runtime among them) are destroyed.
    if (*running) {
        stop_running_parts(**running);
        (*running)->release_all();
    }
    running->reset();
    runtime::shared_runtime().stop();
    if (!status) fatal("error while running Vantle: " + status.error());
    std::exit(*status);
}

std::expected<void, std::string> app_setup(AppHandle app) {
    const fs::path meetings_dir = platform::services::app_data_dir(app) / "meetings";
    std::error_code error;
    fs::create_directories(meetings_dir, error);
    if (error) return std::unexpected("cannot create " + meetings_dir.string() + ": " + error.message());
    if (!fs::is_directory(meetings_dir, error))
        return std::unexpected("cannot create " + meetings_dir.string() + ": it is not a folder");
    sweep_stale_chunks(meetings_dir);
    platform::startup_trace("setup: meetings folder swept");

    app.manage(std::make_shared<downloads::DownloadsState>(downloads::DownloadsState{downloads_folder}));
    auto client = shared_http_client();
    auto state = std::make_shared<meetings::Meetings>(meetings_dir, client);
    app.manage(state);
    auto upload = runtime::StoppableTask::spawn(runtime::shared_runtime().executor(),
                                                keep_uploading(state, app.event_sender()));
    app.manage(std::make_shared<RunningParts>(RunningParts{std::move(upload), std::move(client)}));
    platform::startup_trace("setup: HTTP client and upload task");

    auto links = platform::services::find_deep_links(app);
    if (!links) fatal("the deep-link service is not registered");
    platform::services::on_open_url(app,
                                    [app](const std::vector<std::string>& urls) { on_deep_link(app, urls); });
    // Writing the desktop entry and the handler list (each flushed to disk) need not hold up the page:
    // it runs on the blocking pool. A failure is ignored; a later start writes it again.
    platform::services::run_blocking([app, links] {
        (void)platform::services::register_all(app, *links);
        platform::startup_trace("setup: scheme registered");
    });
    return {};
}

}  // namespace vek_lib
