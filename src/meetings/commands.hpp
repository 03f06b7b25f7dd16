#pragma once
// The behaviour of the ten meeting commands, with their arguments already decoded. The asynchronous
// ones are coroutines to run on the runtime; the others answer at once on the calling thread.
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>

#include "src/meetings/meetings.hpp"
#include "src/meetings/upload.hpp"
#include "src/platform/bridge.hpp"

namespace vek_lib::meetings {

inline constexpr const char* NOT_A_MEETING = "That is not a meeting.";
inline constexpr const char* RECORDING_UNSUPPORTED = "Recording works in the Mac app for now.";

// This program records nothing: the status is always the same.
struct RecorderStatus {
    bool supported = false;
    std::string microphone = "denied";
    std::string screen = "denied";
    // `recording` is always null.
};
OrderedJson to_json(const RecorderStatus& status);

// Asynchronous commands.
// `user_id`, when the web client names the user, makes the meeting folder theirs (meeting_owner.hpp).
asio::awaitable<platform::Answer> meeting_start(Meetings& state, std::string meeting_id,
                                                std::string server_url, std::string token,
                                                std::optional<std::string> user_id = std::nullopt);
asio::awaitable<platform::Answer> meeting_stop(Meetings& state);
// Goes before a background pass under way (see upload_pending).
asio::awaitable<platform::Answer> meeting_flush(Meetings& state, platform::EventSender events,
                                                std::string meeting_id);
asio::awaitable<platform::Answer> meeting_request_permission(std::string kind);

// Commands answered at once.
platform::Answer meeting_pending(Meetings& state);
platform::Answer meeting_discard(Meetings& state, const std::string& meeting_id);
platform::Answer meeting_open_settings(const std::string& kind);
platform::Answer meeting_recorder_status();
platform::Answer meeting_uploads_sign_in(Meetings& state, std::string server_url, std::string token,
                                         std::optional<std::string> user_id = std::nullopt);
platform::Answer meeting_uploads_sign_out(Meetings& state);

// Runs a pass 30 seconds after the end of the previous one, or at once on a wake-up; never returns.
// `interval` is there for tests only.
asio::awaitable<void> upload_task(Meetings& state, platform::EventSender events,
                                  std::chrono::milliseconds interval = UPLOAD_INTERVAL);

}  // namespace vek_lib::meetings
