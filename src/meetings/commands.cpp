#include "src/meetings/commands.hpp"

#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <system_error>

#include "src/meetings/meeting_owner.hpp"

namespace vek_lib::meetings {

namespace fs = std::filesystem;

OrderedJson to_json(const RecorderStatus& status) {
    OrderedJson j = OrderedJson::object();
    j["supported"] = status.supported;
    j["microphone"] = status.microphone;
    j["screen"] = status.screen;
    j["recording"] = nullptr;
    return j;
}

asio::awaitable<platform::Answer> meeting_start(Meetings& state, std::string meeting_id,
                                                std::string server_url, std::string token,
                                                std::optional<std::string> user_id) {
    if (!is_meeting_id(meeting_id)) co_return std::unexpected(NOT_A_MEETING);
    UploadCredentials credentials{std::move(server_url), std::move(token), std::move(user_id)};
    // Before any of its audio is written, the meeting is its user's.
    if (auto owner = owner_of(credentials)) claim_meeting_folder(state.meetings_dir, meeting_id, *owner);
    // Stored for later passes; no wake-up.
    state.credentials.replace(std::move(credentials));
    co_return std::unexpected(RECORDING_UNSUPPORTED);
}

asio::awaitable<platform::Answer> meeting_stop(Meetings& state) {
    state.upload_wakeup.notify();
    co_return platform::Json(nullptr);
}

asio::awaitable<platform::Answer> meeting_flush(Meetings& state, platform::EventSender events,
                                                std::string meeting_id) {
    co_await upload_pending(state, std::move(events), meeting_id);
    std::uint64_t count = 0;
    for (const auto& chunk : scan_pending_chunks(state.meetings_dir))
        if (chunk.meta.meeting_id == meeting_id) ++count;
    co_return platform::Json(count);
}

asio::awaitable<platform::Answer> meeting_request_permission(std::string) {
    co_return platform::Json("denied");
}

platform::Answer meeting_pending(Meetings& state) {
    return platform::Json(to_json(pending_counts(state.meetings_dir)));
}

platform::Answer meeting_discard(Meetings& state, const std::string& meeting_id) {
    // The rule keeps the id a single plain name, so the removal stays inside the meetings folder.
    if (is_meeting_id(meeting_id)) {
        std::error_code ec;
        fs::remove_all(state.meetings_dir / meeting_id, ec);
        remove_owner_record(state.meetings_dir, meeting_id);
    }
    return platform::Json(nullptr);
}

platform::Answer meeting_open_settings(const std::string&) { return platform::Json(nullptr); }

platform::Answer meeting_recorder_status() { return platform::Json(to_json(RecorderStatus{})); }

platform::Answer meeting_uploads_sign_in(Meetings& state, std::string server_url, std::string token,
                                         std::optional<std::string> user_id) {
    state.credentials.replace(UploadCredentials{std::move(server_url), std::move(token), std::move(user_id)});
    state.upload_wakeup.notify();
    return platform::Json(nullptr);
}

platform::Answer meeting_uploads_sign_out(Meetings& state) {
    state.credentials.clear();
    return platform::Json(nullptr);
}

namespace {

// Ends at the first of the interval and a wake-up. A wake-up handed to the wait after the timer had
// already won is given back, so the next cycle ends at once.
asio::awaitable<void> wait_for_next_pass(Meetings& state, std::chrono::milliseconds interval) {
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer timer(ex, interval);
    auto timer_wait = timer.async_wait(asio::experimental::deferred);
    auto wake_wait = state.upload_wakeup.async_wait(asio::experimental::deferred);
    auto first = asio::experimental::make_parallel_group(std::move(timer_wait), std::move(wake_wait))
                     .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    auto [order, timer_ec, wake_ec] = co_await std::move(first);
    if (order[0] == 0 && !wake_ec) state.upload_wakeup.notify();
}

}  // namespace

asio::awaitable<void> upload_task(Meetings& state, platform::EventSender events,
                                  std::chrono::milliseconds interval) {
    auto ex = co_await asio::this_coro::executor;
    for (;;) {
        // On a strand, so the two waits and their cancellation never run at the same time.
        auto wait =
            asio::co_spawn(asio::make_strand(ex), wait_for_next_pass(state, interval), asio::use_awaitable);
        co_await std::move(wait);
        auto pass = upload_pending(state, events, std::nullopt);
        co_await std::move(pass);
    }
}

}  // namespace vek_lib::meetings
