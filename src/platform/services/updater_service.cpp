// The updater service on the shared HTTP client. Packages stay on the host between download and install.
#include <glib.h>

#include <thread>

#include "src/platform/services/service_support.hpp"
#include "src/platform/services/services.hpp"
#include "src/platform/services/updater.hpp"
#include "src/runtime/http_client.hpp"

namespace vek_lib::platform::services {
namespace {

// Large enough for a package on a slow line, small enough that a stalled download ends.
constexpr std::chrono::milliseconds download_timeout{600'000};

HttpGet http_get() {
    return [](const std::string& url, std::chrono::milliseconds timeout,
              std::optional<std::size_t> max_body) -> std::expected<HttpGetResult, std::string> {
        // A client per exchange: the check carries the page's time-out, the download its own.
        auto client = runtime::HttpClient::create(
            {runtime::CONNECT_TIMEOUT, timeout.count() > 0 ? timeout : download_timeout});
        if (!client) return std::unexpected(client.error());
        runtime::HttpRequest request;
        request.url = url;
        request.max_body = max_body;
        auto result = (*client)->send_blocking(std::move(request));
        if (!result) return std::unexpected(result.error().message);
        return HttpGetResult{result->status, std::move(result->body)};
    };
}

}  // namespace

void register_updater_service(Builder& builder) {
    Service service;
    service.name = "updater";
    service.on_start = [](AppHandle app) -> std::expected<void, std::string> {
        const auto& context = app.context();
        const auto& program = program_path();
        UpdaterSettings settings{
            .endpoint = context.updater.endpoints.empty() ? std::string() : context.updater.endpoints.front(),
            .public_key_base64 = context.updater.pubkey,
            .current_version = context.package.version,
            .install_dir = program.parent_path(),
            .executable_name = program.filename().string(),
            .download_dir =
                std::filesystem::path(g_get_user_cache_dir()) / context.package.identifier / "updates",
        };
        app.manage(std::make_shared<Updater>(std::move(settings), http_get()));
        return {};
    };
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        if (call.command != "check" && call.command != "download" && call.command != "install")
            return Dispatch::not_found;
        auto updater = app.state<Updater>();
        // A thread of its own: a download may take minutes and must not hold a thread of the shared pools.
        std::thread([updater, call = std::move(call), reply = std::move(reply)] {
            reply(updater->run(call.command, call.invocation.args));
        }).detach();
        return Dispatch::handled;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
