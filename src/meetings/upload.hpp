#pragma once
// One upload pass: every pending chunk of the signed-in server (optionally of one meeting) whose meeting
// folder is the signed-in user's is posted to the service; its answer decides whether the chunk's files go
// or stay. Events go out after the last chunk.
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "src/meetings/chunk_folder.hpp"
#include "src/meetings/meetings.hpp"
#include "src/platform/bridge.hpp"
#include "src/runtime/http_client.hpp"

namespace vek_lib::meetings {

// Payloads keep their keys in this order when written.
using OrderedJson = nlohmann::ordered_json;

inline constexpr const char* SEGMENT_EVENT = "meeting-segment";
inline constexpr const char* UPLOAD_ERROR_EVENT = "meeting-upload-error";
inline constexpr const char* PENDING_EVENT = "meeting-pending";
// Sent just before "meeting-pending" by a pass whose credentials name their user: {server_url, user_id,
// meetings}, with the audio on disk, per meeting as in "meeting-pending", that the service refused to that
// user and nobody owns (meeting_owner.hpp), which this user's passes will never send. The user is named so
// that the page shows it only to them, also when another user signed in while the pass ran.
inline constexpr const char* UNSENDABLE_EVENT = "meeting-unsendable";

// The longest answer body a pass reads: a transcript piece is a few kilobytes; a longer body counts as
// empty, so a peer cannot make the program hold whatever it sends.
inline constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;

struct UploadedSegment {
    std::string meeting_id;
    OrderedJson segment;  // the answer's "segment", unchanged; null when absent
};

struct UploadOutcome {
    std::string meeting_id;
    std::uint16_t status = 0;  // 0: no answer, or no request
    std::string code;
    std::string message;
    bool will_retry = false;
};

enum class ChunkDisposition { sent, dropped, retry, unauthorized };

struct ClassifiedAnswer {
    ChunkDisposition disposition;
    std::optional<UploadedSegment> segment;  // for sent
    std::optional<UploadOutcome> outcome;    // for dropped and retry
};

OrderedJson to_json(UploadedSegment segment);
OrderedJson to_json(const UploadOutcome& outcome);
OrderedJson to_json(const PendingCounts& counts);

// The service's answer (status and body bytes) to one chunk upload.
ClassifiedAnswer classify_answer(const std::string& meeting_id, long status, std::string_view body);

// `server_url` without its trailing "/"s, then "/app-api/v1/meetings/", the meeting id as one
// percent-encoded path segment, and "/chunks".
std::string chunk_upload_url(std::string_view server_url, std::string_view meeting_id);

// The multipart POST of one chunk whose audio bytes are given.
runtime::HttpRequest chunk_upload_request(const UploadCredentials& credentials, const ChunkMeta& meta,
                                          std::string audio);

// Never fails; waits for a running pass first. Without stored credentials it does nothing at all. A pass
// for one meeting (a flush) goes before the rest of a background pass under way, which then ends between
// two chunks and wakes the background task, so that what it left follows right after.
asio::awaitable<void> upload_pending(Meetings& state, platform::EventSender events,
                                     std::optional<std::string> meeting_filter);

}  // namespace vek_lib::meetings
