/*
 * Carries one bridge request from the page to a command and its answer back. handle checks the
 * sender, decodes the call and looks up its grant, and deliver then picks the command table or a
 * service. A shared PendingResponse sits behind both, kept alive by the reply closure, so the
 * first path to answer settles the request and later ones do nothing. Refusals are sent on the
 * spot, while command replies are posted to the main thread.
 */
#include "src/platform/router.hpp"

#include <atomic>
#include <memory>

#include "src/platform/event_service.hpp"
#include "src/platform/startup_trace.hpp"

namespace vek_lib::platform {
namespace {

// deliver uses only its length, cutting 7 characters off a name that is_platform_command accepted,
// so the two must agree on the prefix.
constexpr std::string_view plugin_prefix = "plugin:";

SchemeResponse with_cors(SchemeResponse response) {
    // merge keeps keys the response already has, so its own header wins over a CORS header of the
    // same name.
    response.headers.merge(cors_headers());
    return response;
}

// One request waiting for its response. The first answer wins; dropping the last reference unanswered
// sends an error instead.
class PendingResponse {
  public:
    PendingResponse(AppHandle app, Respond respond)
        : app_(std::move(app)), respond_(std::make_shared<Respond>(std::move(respond))) {}
    PendingResponse(const PendingResponse&) = delete;
    PendingResponse& operator=(const PendingResponse&) = delete;
    ~PendingResponse() {
        // The last reference may be dropped on any thread, so the fallback has to go through
        // answer_later.
        if (!answered_) answer_later(error_response(500, "the command ended without an answer"));
    }

    // On the main thread, now.
    void answer_now(SchemeResponse response) {
        if (answered_.exchange(true)) return;
        (*respond_)(with_cors(std::move(response)));
    }

    // From any thread: handed to the main thread.
    void answer_later(SchemeResponse response) {
        if (answered_.exchange(true)) return;
        // The callback and the finished response move into the task, so it needs nothing from this
        // object, which may already be in its destructor.
        app_.run_on_main(
            [respond = std::move(respond_), response = with_cors(std::move(response))]() mutable {
                (*respond)(std::move(response));
            });
    }

  private:
    AppHandle app_;
    // Respond is move-only; the shared_ptr around it keeps the task lambda in answer_later
    // copyable.
    std::shared_ptr<Respond> respond_;
    std::atomic<bool> answered_ = false;
};

}  // namespace

// Only a reference to the grants is kept, so they must outlive the router.
Router::Router(const config::MainWindowGrants& grants, std::vector<Service> services, CommandTable commands)
    : grants_(grants), commands_(std::move(commands)) {
    bool event_registered = false;
    for (const auto& service : services) event_registered = event_registered || service.name == "event";
    if (!event_registered) services_.push_back(event_service());
    for (auto& service : services) services_.push_back(std::move(service));
}

void Router::handle(const AppHandle& app, const IpcRequest& request, const CallSource& source,
                    Respond respond) {
    if (startup_trace_enabled()) {
        startup_trace("ipc: asked " + request.uri);
        // The URI is copied because the answer may come after handle has returned and the request
        // is gone.
        respond = [respond = std::move(respond), uri = request.uri](SchemeResponse response) mutable {
            respond(std::move(response));
            startup_trace("ipc: answered " + uri);
        };
    }
    auto pending = std::make_shared<PendingResponse>(app, std::move(respond));
    try {
        if (request.method == "OPTIONS") return pending->answer_now({204, "", "", {}});  // the CORS preflight
        // Only window "main"'s web view showing our own page may call; a frame or page of any other
        // origin gets the not-allowed error and nothing runs.
        const bool allowed = sender_allowed(source.from_main_view, source.page_uri, request.headers);
        // Decoding precedes the refusal so that the error can name the command; if decoding
        // failed, the URI stands in.
        auto call = decode_call(request, "main");
        if (!allowed) {
            const std::string name = call ? call->command : request.uri;
            return pending->answer_now(error_response(not_allowed_status, sender_not_allowed_error(name)));
        }
        if (!call) return pending->answer_now(std::move(call.error()));
        auto granted = config::check_grant(grants_, call->window_label, call->command, call->args);
        if (!granted) return pending->answer_now(error_response(not_allowed_status, granted.error()));
        deliver(app, std::move(*call), *granted,
                [pending](Answer answer) { pending->answer_later(encode_answer(answer)); });
    } catch (const std::exception& error) {
        // If the command had already answered before it threw, this does nothing.
        pending->answer_now(error_response(500, std::string("the bridge failed: ") + error.what()));
    }
}

void Router::deliver(const AppHandle& app, Invocation call, const config::CommandScope* scope, Reply reply) {
    // Copied first, because the call is moved away before not_found may need its name.
    const std::string command = call.command;
    auto not_found = [&] { reply(std::unexpected(not_found_error(command))); };
    // An answer after not-found would be a second answer: each branch answers once.
    if (!config::is_platform_command(command)) {
        if (!commands_ || commands_(std::move(call), reply) == Dispatch::not_found) not_found();
        return;
    }
    // For "plugin:event|listen" the rest is "event|listen", the bar is at 5, the service is
    // "event" and the command "listen".
    const std::string_view rest = std::string_view(command).substr(plugin_prefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos) return not_found();
    const std::string_view service_name = rest.substr(0, bar);
    const Service* service = nullptr;
    // The loop runs to the end, so of two services with the same name the later one is used.
    for (const auto& candidate : services_)
        if (candidate.name == service_name) service = &candidate;
    if (!service || !service->handler) return not_found();

    ServiceCall service_call;
    service_call.command = std::string(rest.substr(bar + 1));
    if (scope) service_call.scope = *scope;
    service_call.invocation = std::move(call);
    if (service->handler(app, std::move(service_call), reply) == Dispatch::not_found) not_found();
}

}  // namespace vek_lib::platform
