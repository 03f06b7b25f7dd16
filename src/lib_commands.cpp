// The command table: one row per command with its name, where it runs and its handler. A handler reads
// its JSON arguments in order; the first missing or non-text one stops the call.
#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "src/downloads.hpp"
#include "src/lib.hpp"
#include "src/meetings/commands.hpp"
#include "src/platform/ipc.hpp"
#include "src/runtime/runtime.hpp"

namespace vek_lib {
namespace {

using platform::Answer;
using platform::AppHandle;
using platform::Invocation;
using platform::Reply;
using MeetingsPtr = std::shared_ptr<meetings::Meetings>;

// At once: on the calling (main) thread, before the bridge returns. As a task: on the runtime's workers.
enum class Runs { at_once, task };

using AtOnce = Answer (*)(const AppHandle& app, const Invocation& call);
using Task = asio::awaitable<Answer> (*)(AppHandle app, Invocation call);

// Only the pointer that `runs` names is set and the other is null. dispatch_command calls through
// it with no null check, so rows are built with at_once() and task(), which keep the two in step.
struct Command {
    std::string_view name;
    Runs runs;
    AtOnce at_once;  // when it runs at once
    Task task;       // when it runs as a task
};

constexpr Command at_once(std::string_view name, AtOnce handler) {
    return {name, Runs::at_once, handler, nullptr};
}
constexpr Command task(std::string_view name, Task handler) { return {name, Runs::task, nullptr, handler}; }

// Values come back in the order of `keys`, and handlers pick them by position: for {"serverUrl",
// "token"}, index 0 is the server URL and index 1 the token. Success means one value per key, so
// callers index without checking the size; a change to a key list must change the indexes with it.
std::expected<std::vector<std::string>, std::string> read_arguments(
    const Invocation& call, std::initializer_list<std::string_view> keys) {
    std::vector<std::string> values;
    for (auto key : keys) {
        auto value = platform::string_arg(call, key);
        if (!value) return std::unexpected(value.error());
        values.push_back(std::move(*value));
    }
    return values;
}

// Turns a null state pointer into an error text, so after one check a handler may write `**state`:
// the first star opens the expected, the second the shared pointer.
std::expected<MeetingsPtr, std::string> meetings_state(const AppHandle& app) {
    if (auto state = app.state<meetings::Meetings>()) return state;
    return std::unexpected(std::string("the meetings state is not registered"));
}

// ---- at once ----

Answer recorder_status(const AppHandle&, const Invocation&) { return meetings::meeting_recorder_status(); }

Answer open_settings(const AppHandle&, const Invocation& call) {
    auto args = read_arguments(call, {"kind"});
    if (!args) return std::unexpected(args.error());
    return meetings::meeting_open_settings((*args)[0]);
}

Answer pending(const AppHandle& app, const Invocation&) {
    auto state = meetings_state(app);
    if (!state) return std::unexpected(state.error());
    return meetings::meeting_pending(**state);
}

// The state is looked up before the arguments are read, so a call that fails on both counts
// reports the missing state. An id that is text but not a meeting id is not an error here:
// meeting_discard removes nothing and answers null.
Answer discard(const AppHandle& app, const Invocation& call) {
    auto state = meetings_state(app);
    if (!state) return std::unexpected(state.error());
    auto args = read_arguments(call, {"meetingId"});
    if (!args) return std::unexpected(args.error());
    return meetings::meeting_discard(**state, (*args)[0]);
}

Answer uploads_sign_in(const AppHandle& app, const Invocation& call) {
    auto state = meetings_state(app);
    if (!state) return std::unexpected(state.error());
    auto args = read_arguments(call, {"serverUrl", "token"});
    if (!args) return std::unexpected(args.error());
    // Read before the sign-in is called, so a bad userId ends the call with the stored credentials
    // unchanged and no upload pass woken.
    auto user_id = platform::optional_string_arg(call, "userId");
    if (!user_id) return std::unexpected(user_id.error());
    return meetings::meeting_uploads_sign_in(**state, std::move((*args)[0]), std::move((*args)[1]),
                                             std::move(*user_id));
}

Answer uploads_sign_out(const AppHandle& app, const Invocation&) {
    auto state = meetings_state(app);
    if (!state) return std::unexpected(state.error());
    return meetings::meeting_uploads_sign_out(**state);
}

// ---- tasks ----
// Awaitables are named before they are awaited: g++ 12 mishandles non-trivial temporaries inside a
// co_await expression.

asio::awaitable<Answer> save_download(AppHandle app, Invocation call) {
    auto state = app.state<downloads::DownloadsState>();
    // A missing state is not refused up front: it becomes an error only when save_download asks
    // for the folder. The lambda borrows `state` from this coroutine's frame, which is sound
    // because save_download is a plain call that gives its result before the coroutine ends.
    auto folder = [&state]() -> std::expected<std::filesystem::path, std::string> {
        if (!state) return std::unexpected(std::string("the downloads state is not registered"));
        return state->downloads_folder();
    };
    auto saved = downloads::save_download(call, folder);
    if (!saved) co_return std::unexpected(saved.error());
    co_return downloads::to_json(*saved);
}

asio::awaitable<Answer> request_permission(AppHandle, Invocation call) {
    auto args = read_arguments(call, {"kind"});
    if (!args) co_return std::unexpected(args.error());
    auto asked = meetings::meeting_request_permission(std::move((*args)[0]));
    co_return co_await std::move(asked);
}

asio::awaitable<Answer> stop(AppHandle app, Invocation) {
    auto state = meetings_state(app);
    if (!state) co_return std::unexpected(state.error());
    MeetingsPtr meetings = *state;  // kept alive across the wait
    auto stopped = meetings::meeting_stop(*meetings);
    co_return co_await std::move(stopped);
}

asio::awaitable<Answer> flush(AppHandle app, Invocation call) {
    auto state = meetings_state(app);
    if (!state) co_return std::unexpected(state.error());
    // meeting_flush takes the state by reference and uses it again after its upload pass, to count
    // the chunks left, so this frame must own a share until the answer is in.
    MeetingsPtr meetings = *state;
    auto args = read_arguments(call, {"meetingId"});
    if (!args) co_return std::unexpected(args.error());
    // The call only builds the awaitable, with the event sender and the id held in its own frame;
    // the upload pass begins at the co_await below.
    auto flushed = meetings::meeting_flush(*meetings, app.event_sender(), std::move((*args)[0]));
    co_return co_await std::move(flushed);
}

asio::awaitable<Answer> start(AppHandle app, Invocation call) {
    auto state = meetings_state(app);
    if (!state) co_return std::unexpected(state.error());
    MeetingsPtr meetings = *state;
    auto args = read_arguments(call, {"meetingId", "serverUrl", "token"});
    if (!args) co_return std::unexpected(args.error());
    // All four arguments are read before meeting_start is called, so a bad one leaves no meeting
    // folder claimed and no credentials replaced.
    auto user_id = platform::optional_string_arg(call, "userId");
    if (!user_id) co_return std::unexpected(user_id.error());
    auto& values = *args;
    auto started = meetings::meeting_start(*meetings, std::move(values[0]), std::move(values[1]),
                                           std::move(values[2]), std::move(*user_id));
    co_return co_await std::move(started);
}

// dispatch_command takes the first row whose name matches, so a second row with the same name
// would never run. An at_once handler holds up the main thread until it returns; work that has to
// wait belongs in a task row, whose handler can co_await.
constexpr Command COMMANDS[] = {
    task("meeting_start", start),
    task("meeting_stop", stop),
    task("meeting_flush", flush),
    task("meeting_request_permission", request_permission),
    task("save_download", save_download),
    at_once("meeting_pending", pending),
    at_once("meeting_discard", discard),
    at_once("meeting_open_settings", open_settings),
    at_once("meeting_recorder_status", recorder_status),
    at_once("meeting_uploads_sign_in", uploads_sign_in),
    at_once("meeting_uploads_sign_out", uploads_sign_out),
};

// Everything is taken by value because this coroutine goes on after dispatch_command has returned,
// when references to its parameters would dangle. An error answer goes through the same reply as a
// good one.
asio::awaitable<void> run_task(Task handler, AppHandle app, Invocation call, Reply reply) {
    auto answer = handler(std::move(app), std::move(call));
    reply(co_await std::move(answer));
}

}  // namespace

// The result tells only whether the name is in the table: a handler that fails still counts as
// handled, and its error travels through `reply`. For an unknown name, such as "Meeting_stop",
// `reply` is not called.
platform::Dispatch dispatch_command(const AppHandle& app, Invocation call, Reply reply) {
    // Names match byte for byte, case-sensitive.
    const auto* found = std::ranges::find(COMMANDS, call.command, &Command::name);
    if (found == std::end(COMMANDS)) return platform::Dispatch::not_found;
    if (found->runs == Runs::at_once) {
        reply(found->at_once(app, call));
    } else {
        // `app` is copied since the caller keeps its own, while `call` and `reply` are moved and
        // must not be used after this. The reply then comes from a worker and may arrive before or
        // after this function returns.
        runtime::spawn(runtime::shared_runtime(),
                       run_task(found->task, app, std::move(call), std::move(reply)));
    }
    return platform::Dispatch::handled;
}

}  // namespace vek_lib
