#include "src/meetings/meeting_owner.hpp"

#include <unistd.h>

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "src/meetings/folder_entries.hpp"
#include "src/text/json_reading.hpp"

namespace vek_lib::meetings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view draft_suffix = ".owner.part";

std::string record_name(const std::string& folder_name) {
    return folder_name + std::string(OWNER_RECORD_SUFFIX);
}

// Unique within the run, and across runs by the process id; ends in ".owner.part" for the sweep.
std::string draft_name(const std::string& folder_name) {
    static std::atomic<unsigned long> next{0};
    return folder_name + "." + std::to_string(::getpid()) + "-" + std::to_string(next++) +
           std::string(draft_suffix);
}

struct Record {
    MeetingOwner owner;
    bool guessed = false;
};

std::string record_text(const Record& record) {
    nlohmann::json text{{"server_url", record.owner.server_url}, {"user_id", record.owner.user_id}};
    if (record.guessed) text["guessed"] = true;
    return text.dump();
}

std::optional<Record> parse_record(const std::string& bytes) {
    const auto value = text::parse_json<nlohmann::json>(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    const auto server = value->find("server_url");
    const auto user = value->find("user_id");
    if (server == value->end() || user == value->end() || !server->is_string() || !user->is_string())
        return std::nullopt;
    const auto guessed = value->find("guessed");
    if (guessed != value->end() && !guessed->is_boolean()) return std::nullopt;
    return Record{{server->get<std::string>(), user->get<std::string>()},
                  guessed != value->end() && guessed->get<bool>()};
}

// What the meetings folder says of one meeting folder's owner.
struct Recorded {
    bool present = false;          // some entry carries the record's name
    std::optional<Record> record;  // when that entry reads as a record
};

Recorded recorded_owner(const Folder& meetings, const std::string& folder_name) {
    const std::string name = record_name(folder_name);
    if (!meetings.has_entry(name)) return {};
    const auto bytes = meetings.read_regular_file(name);
    return {true, bytes ? parse_record(*bytes) : std::nullopt};
}

bool claim(const Folder& meetings, const std::string& folder_name, const Record& record) {
    return meetings.create_file_once(record_name(folder_name), draft_name(folder_name), record_text(record));
}

bool replace_record(const Folder& meetings, const std::string& folder_name, const Record& record) {
    return meetings.replace_file(record_name(folder_name), draft_name(folder_name), record_text(record));
}

struct Decision {
    bool send = false;
    bool guessed = false;
};

Decision decision_of(const Record& record, const std::optional<MeetingOwner>& user) {
    if (!user || record.owner != *user) return {};
    return {true, record.guessed};
}

// Whether the credentials may send the chunks of a folder, and whether as the recorded owner.
Decision decide(const Folder& meetings, const std::string& folder_name, const UploadCredentials& credentials,
                const GivenUpClaims& given_up) {
    const std::optional<MeetingOwner> user = owner_of(credentials);
    const Recorded recorded = recorded_owner(meetings, folder_name);
    if (recorded.record) return decision_of(*recorded.record, user);
    // Nobody owns the folder. Without a user the chunks go as they did before records existed.
    if (!user) return {true, false};
    if (given_up.contains(folder_name, credentials)) return {};
    const Record guess{*user, true};
    if (recorded.present) {
        // A record that does not read holds nothing: the guess takes its place. Where even that cannot be
        // written, the chunks still go, as a guess.
        replace_record(meetings, folder_name, guess);
        return {true, true};
    }
    if (claim(meetings, folder_name, guess)) return {true, true};
    // Another writer was first, and its record decides; a record that cannot be written at all leaves
    // the chunks to go as a guess.
    const Recorded now = recorded_owner(meetings, folder_name);
    return now.record ? decision_of(*now.record, user) : Decision{true, true};
}

}  // namespace

std::optional<MeetingOwner> owner_of(const UploadCredentials& credentials) {
    if (!credentials.user_id) return std::nullopt;
    return MeetingOwner{credentials.server_url, *credentials.user_id};
}

std::string folder_of(const PendingChunk& chunk) {
    return chunk.audio_path.parent_path().filename().string();
}

bool claim_meeting_folder(const fs::path& meetings_dir, const std::string& folder_name,
                          const MeetingOwner& owner) {
    const auto meetings = Folder::open(meetings_dir);
    if (!meetings) return false;
    const Recorded recorded = recorded_owner(*meetings, folder_name);
    if (recorded.record) return false;
    const Record started{owner, false};
    return recorded.present ? replace_record(*meetings, folder_name, started)
                            : claim(*meetings, folder_name, started);
}

ChunksToSend chunks_of_signed_in_user(const Meetings& state, const UploadCredentials& credentials,
                                      std::vector<const PendingChunk*> chunks) {
    const auto meetings = Folder::open(state.meetings_dir);
    if (!meetings) return {};
    std::map<std::string, Decision> decided;  // per folder, asked once per pass
    ChunksToSend sendable;
    for (const PendingChunk* chunk : chunks) {
        const std::string folder = folder_of(*chunk);
        auto it = decided.find(folder);
        if (it == decided.end())
            it = decided.emplace(folder, decide(*meetings, folder, credentials, state.given_up_claims)).first;
        if (!it->second.send) continue;
        sendable.chunks.push_back(chunk);
        if (it->second.guessed) sendable.guessed_folders.insert(folder);
    }
    return sendable;
}

void claim_unowned_chunks(const Meetings& state, const UploadCredentials& credentials) {
    if (!credentials.user_id) return;
    const std::vector<PendingChunk> chunks = scan_pending_chunks(state.meetings_dir);
    std::vector<const PendingChunk*> of_server;
    for (const PendingChunk& chunk : chunks)
        if (chunk.meta.server_url == credentials.server_url) of_server.push_back(&chunk);
    chunks_of_signed_in_user(state, credentials, std::move(of_server));
}

void confirm_guessed_claim(const fs::path& meetings_dir, const std::string& folder_name,
                           const UploadCredentials& credentials) {
    const std::optional<MeetingOwner> user = owner_of(credentials);
    const auto meetings = Folder::open(meetings_dir);
    if (!user || !meetings) return;
    const Recorded recorded = recorded_owner(*meetings, folder_name);
    if (recorded.record && recorded.record->guessed && recorded.record->owner == *user)
        replace_record(*meetings, folder_name, Record{*user, false});
}

void give_up_guessed_claim(Meetings& state, const std::string& folder_name,
                           const UploadCredentials& credentials) {
    state.given_up_claims.add(folder_name, credentials);
    const std::optional<MeetingOwner> user = owner_of(credentials);
    const auto meetings = Folder::open(state.meetings_dir);
    if (!user || !meetings) return;
    const Recorded recorded = recorded_owner(*meetings, folder_name);
    if (recorded.record && recorded.record->guessed && recorded.record->owner == *user)
        meetings->remove_file(record_name(folder_name));
}

void remove_owner_record(const fs::path& meetings_dir, const std::string& folder_name) {
    if (const auto meetings = Folder::open(meetings_dir)) meetings->remove_file(record_name(folder_name));
}

void sweep_owner_records(const fs::path& meetings_dir) {
    auto meetings = Folder::open(meetings_dir);
    if (!meetings) return;
    meetings->for_each_entry([&](const std::string& name) {
        if (name.ends_with(draft_suffix)) {
            meetings->remove_file(name);
        } else if (name.ends_with(OWNER_RECORD_SUFFIX) && name.size() > OWNER_RECORD_SUFFIX.size()) {
            const std::string folder = name.substr(0, name.size() - OWNER_RECORD_SUFFIX.size());
            if (!meetings->has_entry(folder)) meetings->remove_file(name);
        }
    });
}

}  // namespace vek_lib::meetings
