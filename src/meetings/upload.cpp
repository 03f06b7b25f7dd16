#include "src/meetings/upload.hpp"

#include <asio/this_coro.hpp>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/meetings/folder_entries.hpp"
#include "src/meetings/meeting_owner.hpp"
#include "src/runtime/runtime.hpp"
#include "src/text/json_reading.hpp"
#include "src/text/text.hpp"

namespace vek_lib::meetings {

namespace {

constexpr const char* missing_audio_message = "This minute's audio was lost.";
constexpr const char* invalid_chunk_message = "This minute could not be read.";
constexpr const char* offline_message =
    "Could not reach Vek. The recording is saved and will upload when you are back online.";
constexpr const char* gone_message = "That meeting is gone, so this minute was not sent.";
constexpr const char* refused_message = "Vek could not take this minute, so it was not sent.";
constexpr const char* server_message = "Vek's server had a problem. This minute will be sent again.";
constexpr const char* retry_message = "This minute did not upload. It will be sent again.";

OrderedJson read_body(std::string_view body) {
    // Ill-formed UTF-8 becomes U+FFFD, so that any body can be read as JSON text. A body that is not
    // JSON, or nests too deeply to be handled safely, counts as null.
    return text::parse_json<OrderedJson>(text::lossy_utf8(body)).value_or(OrderedJson());
}

std::optional<std::string> text_of(const OrderedJson& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void send_event(const platform::EventSender& events, const char* name, OrderedJson payload) {
    // An event that cannot be delivered is dropped; the pass goes on.
    try {
        if (events) events(name, std::move(payload));
    } catch (...) {
    }
}

UploadOutcome outcome(const PendingChunk& chunk, std::uint16_t status, const char* code, const char* message,
                      bool will_retry) {
    return UploadOutcome{chunk.meta.meeting_id, status, code, message, will_retry};
}

// The files of a chunk whose answer is in are removed once the next request has been started, so the
// removal overlaps that request's wait instead of adding to it. Whatever is still owed when the pass
// ends, or is cancelled, is removed then.
class RemovalAfterNextStart {
  public:
    RemovalAfterNextStart() = default;
    RemovalAfterNextStart(const RemovalAfterNextStart&) = delete;
    RemovalAfterNextStart& operator=(const RemovalAfterNextStart&) = delete;
    ~RemovalAfterNextStart() { settle(); }

    void owe(const PendingChunk& chunk) {
        settle();
        owed_ = &chunk;
    }
    void settle() {
        if (owed_) remove_chunk_files(*std::exchange(owed_, nullptr));
    }

  private:
    const PendingChunk* owed_ = nullptr;
};

// Whose audio, then the audio of `chunks` that the service refused to the credentials' user.
OrderedJson unsendable_payload(const std::filesystem::path& meetings_dir,
                               const UploadCredentials& credentials,
                               const std::vector<PendingChunk>& chunks) {
    OrderedJson payload = OrderedJson::object();
    payload["server_url"] = credentials.server_url;
    payload["user_id"] = credentials.user_id.value_or("");
    payload["meetings"] = to_json(refused_counts(meetings_dir, credentials, chunks));
    return payload;
}

// Counts a flush as waiting for the upload lock for as long as it waits, also when it is cancelled then.
class FlushWaiting {
  public:
    explicit FlushWaiting(std::atomic<int>& waiting) : waiting_(waiting) { ++waiting_; }
    FlushWaiting(const FlushWaiting&) = delete;
    FlushWaiting& operator=(const FlushWaiting&) = delete;
    ~FlushWaiting() { --waiting_; }

  private:
    std::atomic<int>& waiting_;
};

}  // namespace

OrderedJson to_json(UploadedSegment s) {
    OrderedJson j = OrderedJson::object();
    j["meeting_id"] = std::move(s.meeting_id);
    j["segment"] = std::move(s.segment);
    return j;
}

OrderedJson to_json(const UploadOutcome& o) {
    OrderedJson j = OrderedJson::object();
    j["meeting_id"] = o.meeting_id;
    j["status"] = o.status;
    j["code"] = o.code;
    j["message"] = o.message;
    j["will_retry"] = o.will_retry;
    return j;
}

OrderedJson to_json(const PendingCounts& counts) {
    OrderedJson j = OrderedJson::object();
    for (const auto& [meeting_id, n] : counts) j[meeting_id] = n;
    return j;
}

ClassifiedAnswer classify_answer(const std::string& meeting_id, long status, std::string_view body_bytes) {
    OrderedJson body = read_body(body_bytes);
    if (status >= 200 && status <= 299) {
        OrderedJson segment;
        if (body.is_object() && body.contains("segment")) segment = std::move(body["segment"]);
        return {ChunkDisposition::sent, UploadedSegment{meeting_id, std::move(segment)}, std::nullopt};
    }
    if (status == 401) return {ChunkDisposition::unauthorized, std::nullopt, std::nullopt};

    const std::string code = text_of(body, "error").value_or("error");
    const bool closed = status == 409 && code == "meeting_closed";
    const bool dropped = status == 404 || closed || status == 413 || status == 422;
    const char* fallback = status == 404   ? gone_message
                           : dropped       ? refused_message
                           : status >= 500 ? server_message
                                           : retry_message;
    UploadOutcome o{meeting_id, static_cast<std::uint16_t>(status), code,
                    text_of(body, "message").value_or(fallback), !dropped};
    return {dropped ? ChunkDisposition::dropped : ChunkDisposition::retry, std::nullopt, std::move(o)};
}

std::string chunk_upload_url(std::string_view server_url, std::string_view meeting_id) {
    while (server_url.ends_with('/')) server_url.remove_suffix(1);
    std::string url(server_url);
    url += "/app-api/v1/meetings/";
    // The id comes from a file on disk: everything but letters, digits, "-", "_" and "~" is encoded,
    // "." too, so that neither "/" nor a dot segment can move the request elsewhere.
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : meeting_id) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           c == '-' || c == '_' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    url += "/chunks";
    return url;
}

runtime::HttpRequest chunk_upload_request(const UploadCredentials& credentials, const ChunkMeta& meta,
                                          std::string audio) {
    runtime::HttpRequest request;
    request.method = "POST";
    request.url = chunk_upload_url(credentials.server_url, meta.meeting_id);
    request.headers = {{"Authorization", "Bearer " + credentials.token}, {"Accept", "application/json"}};
    request.max_body = MAX_ANSWER_BYTES;
    const std::string sequence = std::to_string(meta.sequence);
    request.form = {
        {"sequence", sequence, std::nullopt, std::nullopt},
        {"source", meta.source, std::nullopt, std::nullopt},
        {"offset_ms", std::to_string(meta.offset_ms), std::nullopt, std::nullopt},
        {"duration_ms", std::to_string(meta.duration_ms), std::nullopt, std::nullopt},
        {"audio", std::move(audio), meta.source + "-" + sequence + ".m4a", "audio/mp4"},
    };
    return request;
}

// GCC 12 reports the coroutine frame's own operator delete as mismatched with its allocation
// (-Wmismatched-new-delete); Asio allocates and frees the frame as a pair, so the warning is false.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> upload_pending(Meetings& state, platform::EventSender events,
                                     std::optional<std::string> meeting_filter) {
    const std::optional<UploadCredentials> credentials = state.credentials.copy();
    if (!credentials) co_return;

    // A flush is for a meeting that just ended: a background pass under way makes way for it.
    const bool flush = meeting_filter.has_value();
    std::optional<FlushWaiting> waiting;
    if (flush) waiting.emplace(state.flushes_waiting);
    auto held = co_await state.upload_lock.lock();
    waiting.reset();
    std::vector<UploadedSegment> sent;
    std::vector<UploadOutcome> outcomes;
    bool unauthorized = false;
    bool made_way = false;

    std::vector<const PendingChunk*> selected;
    const std::vector<PendingChunk> chunks = scan_pending_chunks(state.meetings_dir);
    for (const PendingChunk& chunk : chunks) {
        if (chunk.meta.server_url != credentials->server_url) continue;
        if (meeting_filter && chunk.meta.meeting_id != *meeting_filter) continue;
        selected.push_back(&chunk);
    }
    ChunksToSend sendable = chunks_of_signed_in_user(state, *credentials, selected);
    selected = std::move(sendable.chunks);
    std::set<std::string>& unsettled = sendable.unsettled_folders;
    std::set<std::string> refused;  // folders the service did not know for this user, in this pass

    using AudioRead = runtime::Pending<std::optional<std::string>>;
    const auto pool = runtime::shared_runtime().blocking_executor();
    auto start_read = [&pool](const PendingChunk* chunk) {
        return std::make_unique<AudioRead>(pool,
                                           [path = chunk->audio_path] { return read_regular_file(path); });
    };
    // Chunks go one at a time; the next one's audio is read while the current one is on the wire.
    std::unique_ptr<AudioRead> next_read = selected.empty() ? nullptr : start_read(selected.front());
    RemovalAfterNextStart removal;

    for (std::size_t i = 0; i < selected.size(); ++i) {
        // A pass stopped at exit ends between chunks too, not only at a wait; what is left stays on disk.
        const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
        if (cancellation.cancelled() != asio::cancellation_type::none) co_return;
        // What is left goes at the next pass, right after the flush.
        if (!flush && state.flushes_waiting.load() > 0) {
            made_way = true;
            break;
        }
        const PendingChunk& chunk = *selected[i];
        std::unique_ptr<AudioRead> read = std::move(next_read);
        auto read_next = [&] {
            if (i + 1 < selected.size()) next_read = start_read(selected[i + 1]);
        };
        auto audio = co_await read->get();
        const std::string folder = folder_of(chunk);
        if (refused.contains(folder)) {
            read_next();  // refused earlier in this pass: the folder waits for another user
            continue;
        }
        if (!audio) {
            read_next();
            removal.owe(chunk);
            outcomes.push_back(outcome(chunk, 0, "missing_audio", missing_audio_message, false));
            continue;
        }

        auto in_flight =
            state.http_client->begin(chunk_upload_request(*credentials, chunk.meta, std::move(*audio)));
        // Once the request is out: the next chunk's audio is read and the previous chunk's files go
        // while the service works on this one.
        read_next();
        removal.settle();
        auto answer = co_await in_flight.get();
        if (!answer) {
            if (answer.error().kind == runtime::HttpErrorKind::invalid_part) {
                removal.owe(chunk);
                outcomes.push_back(outcome(chunk, 0, "invalid_chunk", invalid_chunk_message, false));
            } else {
                outcomes.push_back(outcome(chunk, 0, "offline", offline_message, true));
            }
            continue;
        }

        auto classified = classify_answer(chunk.meta.meeting_id, answer->status, answer->body);
        if (classified.disposition == ChunkDisposition::unauthorized) {
            unauthorized = true;
            break;
        }
        if (unsettled.contains(folder)) {
            // The service's answer settles whose meeting it is. Not this user's: the audio stays for its
            // own user, and this user's passes leave it from now on.
            if (answer->status == 404) {
                record_refusal(state.meetings_dir, folder, *credentials);
                refused.insert(folder);
                continue;
            }
            if (classified.disposition == ChunkDisposition::sent) {
                settle_owner(state.meetings_dir, folder, *credentials);
                unsettled.erase(folder);
            }
        }
        if (classified.disposition != ChunkDisposition::retry) removal.owe(chunk);
        if (classified.segment) sent.push_back(std::move(*classified.segment));
        if (classified.outcome) outcomes.push_back(std::move(*classified.outcome));
    }
    removal.settle();

    for (auto& s : sent) send_event(events, SEGMENT_EVENT, to_json(std::move(s)));
    for (const auto& o : outcomes) send_event(events, UPLOAD_ERROR_EVENT, to_json(o));
    // Only the credentials this pass used are signed out; a sign-in made during the pass stands.
    if (unauthorized) state.credentials.clear_if(*credentials);
    if (credentials->user_id)
        send_event(events, UNSENDABLE_EVENT, unsendable_payload(state.meetings_dir, *credentials, chunks));
    send_event(events, PENDING_EVENT, to_json(pending_counts(state.meetings_dir)));
    if (made_way) state.upload_wakeup.notify();
}
#pragma GCC diagnostic pop

}  // namespace vek_lib::meetings
