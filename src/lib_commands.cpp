// The command table: each name, where its body runs and which JSON arguments it reads, in order.
#include <glib.h>

#include <array>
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
using platform::Json;
using platform::Reply;

enum class Runs { at_once, task };

// The arguments of one call, read in the table's order; the first missing or non-text one stops the call.
struct Arguments {
    std::vector<std::string> values;
    std::optional<std::string> error;
};

Arguments read_arguments(const Invocation& call, std::initializer_list<std::string_view> keys) {
    Arguments out;
    for (auto key : keys) {
        auto value = platform::string_arg(call, key);
        if (!value) {
            out.error = value.error();
            return out;
        }
        out.values.push_back(std::move(*value));
    }
    return out;
}

std::expected<std::shared_ptr<meetings::Meetings>, std::string> meetings_state(const AppHandle& app) {
    if (auto state = app.state<meetings::Meetings>()) return state;
    return std::unexpected(std::string("the meetings state is not registered"));
}

Answer at_once(const AppHandle& app, std::string_view name, const Invocation& call) {
    if (name == "meeting_recorder_status") return meetings::meeting_recorder_status();
    if (name == "meeting_open_settings") {
        auto args = read_arguments(call, {"kind"});
        if (args.error) return std::unexpected(*args.error);
        return meetings::meeting_open_settings(args.values[0]);
    }
    auto state = meetings_state(app);
    if (!state) return std::unexpected(state.error());
    auto& meetings = **state;
    if (name == "meeting_pending") return meetings::meeting_pending(meetings);
    if (name == "meeting_uploads_sign_out") return meetings::meeting_uploads_sign_out(meetings);
    if (name == "meeting_discard") {
        auto args = read_arguments(call, {"meetingId"});
        if (args.error) return std::unexpected(*args.error);
        return meetings::meeting_discard(meetings, args.values[0]);
    }
    // meeting_uploads_sign_in
    auto args = read_arguments(call, {"serverUrl", "token"});
    if (args.error) return std::unexpected(*args.error);
    return meetings::meeting_uploads_sign_in(meetings, args.values[0], args.values[1]);
}

asio::awaitable<Answer> task(AppHandle app, std::string name, Invocation call) {
    if (name == "save_download") {
        auto saved = downloads::save_download(call, downloads_folder);
        if (!saved) co_return std::unexpected(saved.error());
        co_return downloads::to_json(*saved);
    }
    if (name == "meeting_request_permission") {
        auto args = read_arguments(call, {"kind"});
        if (args.error) co_return std::unexpected(*args.error);
        auto asked = meetings::meeting_request_permission(std::move(args.values[0]));
        co_return co_await std::move(asked);
    }
    auto state = meetings_state(app);
    if (!state) co_return std::unexpected(state.error());
    auto meetings = *state;  // kept alive across the waits
    if (name == "meeting_stop") {
        auto stopped = meetings::meeting_stop(*meetings);
        co_return co_await std::move(stopped);
    }
    if (name == "meeting_flush") {
        auto args = read_arguments(call, {"meetingId"});
        if (args.error) co_return std::unexpected(*args.error);
        auto flushed = meetings::meeting_flush(*meetings, app.event_sender(), std::move(args.values[0]));
        co_return co_await std::move(flushed);
    }
    // meeting_start
    auto args = read_arguments(call, {"meetingId", "serverUrl", "token"});
    if (args.error) co_return std::unexpected(*args.error);
    auto started = meetings::meeting_start(*meetings, std::move(args.values[0]), std::move(args.values[1]),
                                           std::move(args.values[2]));
    co_return co_await std::move(started);
}

asio::awaitable<void> run_task(AppHandle app, std::string name, Invocation call, Reply reply) {
    // The awaitable is named: g++ 12 mishandles non-trivial temporaries inside a co_await expression.
    auto answer = task(std::move(app), std::move(name), std::move(call));
    reply(co_await std::move(answer));
}

struct Command {
    std::string_view name;
    Runs runs;
};

constexpr std::array<Command, 11> COMMANDS = {{
    {"meeting_start", Runs::task},
    {"meeting_stop", Runs::task},
    {"meeting_flush", Runs::task},
    {"meeting_request_permission", Runs::task},
    {"save_download", Runs::task},
    {"meeting_pending", Runs::at_once},
    {"meeting_discard", Runs::at_once},
    {"meeting_open_settings", Runs::at_once},
    {"meeting_recorder_status", Runs::at_once},
    {"meeting_uploads_sign_in", Runs::at_once},
    {"meeting_uploads_sign_out", Runs::at_once},
}};

}  // namespace

platform::Dispatch dispatch_command(const AppHandle& app, Invocation call, Reply reply) {
    const Command* found = nullptr;
    for (const auto& command : COMMANDS) {
        if (command.name == call.command) found = &command;  // byte for byte, case-sensitive
    }
    if (!found) return platform::Dispatch::not_found;
    if (found->runs == Runs::at_once) {
        reply(at_once(app, found->name, call));
    } else {
        runtime::spawn(runtime::shared_runtime(),
                       run_task(app, std::string(found->name), std::move(call), std::move(reply)));
    }
    return platform::Dispatch::handled;
}

std::expected<std::filesystem::path, std::string> downloads_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return std::filesystem::path(dir);
    const char* home = g_get_home_dir();
    if (!home || !*home) return std::unexpected(std::string("unknown path"));
    return std::filesystem::path(home) / "Downloads";
}

}  // namespace vek_lib
