/*
 * Keeps on disk which user a meeting folder belongs to and decides from that whose credentials may
 * send its chunks. A record is read into a Recorded, which decide and refused_to turn into a
 * verdict for one user; a Record goes back out as JSON through a draft file. No record is kept in
 * memory between calls: each call opens the meetings folder and reads afresh. In an upload pass
 * chunks_of_signed_in_user comes first, and settle_owner or record_refusal then stores the
 * service's answer for a folder it reported as unsettled.
 */
#include "src/meetings/meeting_owner.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "src/meetings/folder_entries.hpp"
#include "src/text/json_reading.hpp"

namespace vek_lib::meetings {

namespace fs = std::filesystem;

namespace {

// Ends in ".part", so a draft never passes for a record, which ends in ".owner".
constexpr std::string_view draft_suffix = ".owner.part";

std::string record_name(const std::string& folder_name) {
    return folder_name + std::string(OWNER_RECORD_SUFFIX);
}

// Unique within the run, and across runs by the process id; ends in ".owner.part" for the sweep.
std::string draft_name(const std::string& folder_name) {
    // Shared by all folders and threads. Folder "abc" in process 41 may get "abc.41-0.owner.part"
    // and then "abc.41-1.owner.part"; a name already in use would make the exclusive create of the
    // draft fail.
    static std::atomic<unsigned long> next{0};
    return folder_name + "." + std::to_string(::getpid()) + "-" + std::to_string(next++) +
           std::string(draft_suffix);
}

struct Record {
    std::optional<MeetingOwner> owner;
    std::vector<MeetingOwner> refused;  // kept only while nobody owns the folder
};

nlohmann::json user_json(const MeetingOwner& user) {
    return {{"server_url", user.server_url}, {"user_id", user.user_id}};
}

// An owner is written as the top-level object itself and any refusals are left out; without one
// the text is {"refused":[...]}, with an empty list when there are none. parse_record reads both
// shapes.
std::string record_text(const Record& record) {
    if (record.owner) return user_json(*record.owner).dump();
    nlohmann::json refused = nlohmann::json::array();
    for (const MeetingOwner& user : record.refused) refused.push_back(user_json(user));
    return nlohmann::json{{"refused", refused}}.dump();
}

// A user named by the texts "server_url" and "user_id".
std::optional<MeetingOwner> parse_user(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto server = value.find("server_url");
    const auto user = value.find("user_id");
    if (server == value.end() || user == value.end() || !server->is_string() || !user->is_string())
        return std::nullopt;
    return MeetingOwner{server->get<std::string>(), user->get<std::string>()};
}

std::optional<Record> parse_record(const std::string& bytes) {
    const auto value = text::parse_json<nlohmann::json>(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    Record record;
    // Either key alone announces an owner, so a record with only one of them is rejected whole,
    // its refusals included.
    if (value->contains("server_url") || value->contains("user_id")) {
        record.owner = parse_user(*value);
        if (!record.owner) return std::nullopt;
    }
    // Checked after the owner is read, so that a true "guessed" can clear it; the refusals below
    // still count.
    if (const auto guessed = value->find("guessed"); guessed != value->end()) {
        if (!guessed->is_boolean()) return std::nullopt;
        if (guessed->get<bool>()) record.owner.reset();  // what older builds only guessed owns nothing
    }
    if (const auto refused = value->find("refused"); refused != value->end()) {
        if (!refused->is_array()) return std::nullopt;
        for (const auto& entry : *refused) {
            auto user = parse_user(entry);
            // One malformed entry voids the whole record, not just that entry.
            if (!user) return std::nullopt;
            record.refused.push_back(std::move(*user));
        }
    }
    return record;
}

// What the meetings folder says of one meeting folder's owner.
struct Recorded {
    // Decides between replacing and creating in write_record. A link or a folder of that name
    // counts as present too.
    bool present = false;          // some entry carries the record's name
    std::optional<Record> record;  // when that entry reads as a record
    bool owned() const { return record && record->owner; }
};

Recorded recorded_owner(const Folder& meetings, const std::string& folder_name) {
    const std::string name = record_name(folder_name);
    if (!meetings.has_entry(name)) return {};
    // An entry that gives no bytes, such as a link, is reported as present without a record, the
    // same as text that does not parse.
    const auto bytes = meetings.read_regular_file(name);
    return {true, bytes ? parse_record(*bytes) : std::nullopt};
}

// A record that does not read holds nothing, and the new one takes its place; an absent one is written
// only when no other writer was first.
bool write_record(const Folder& meetings, const std::string& folder_name, const Recorded& recorded,
                  const Record& record) {
    const std::string name = record_name(folder_name);
    return recorded.present ? meetings.replace_file(name, draft_name(folder_name), record_text(record))
                            : meetings.create_file_once(name, draft_name(folder_name), record_text(record));
}

// Server and user id must both match, so a refusal on one server says nothing about the same id on
// another.
bool refused_to(const Recorded& recorded, const MeetingOwner& user) {
    if (!recorded.record || recorded.record->owner) return false;
    const auto& refused = recorded.record->refused;
    return std::find(refused.begin(), refused.end(), user) != refused.end();
}

// The default is a refusal to send. `unsettled` is set only together with `send`, when the
// service's answer still has to be recorded for a named user.
struct Decision {
    bool send = false;
    bool unsettled = false;
};

// Whether the credentials' user may send the chunks of a folder, and whether nobody owns it yet.
Decision decide(const Recorded& recorded, const std::optional<MeetingOwner>& user) {
    // With u1 as owner, u1 on the same server sends, while u2 or credentials without a user do
    // not.
    if (recorded.owned()) return {user && *recorded.record->owner == *user, false};
    // Nobody owns the folder. Without a user the chunks go as they did before records existed.
    if (!user) return {true, false};
    if (refused_to(recorded, *user)) return {};
    return {true, true};
}

}  // namespace

std::optional<MeetingOwner> owner_of(const UploadCredentials& credentials) {
    if (!credentials.user_id) return std::nullopt;
    return MeetingOwner{credentials.server_url, *credentials.user_id};
}

std::string folder_of(const PendingChunk& chunk) {
    // Goes by where the audio lies, not by the meeting id in the chunk's metadata: audio at
    // "meetings/abc/x" gives "abc".
    return chunk.audio_path.parent_path().filename().string();
}

bool claim_meeting_folder(const fs::path& meetings_dir, const std::string& folder_name,
                          const MeetingOwner& owner) {
    const auto meetings = Folder::open(meetings_dir);
    if (!meetings) return false;
    const Recorded recorded = recorded_owner(*meetings, folder_name);
    // Also false when `owner` already owns the folder, so false does not mean that somebody else
    // does.
    if (recorded.owned()) return false;
    return write_record(*meetings, folder_name, recorded, Record{owner, {}});
}

ChunksToSend chunks_of_signed_in_user(const Meetings& state, const UploadCredentials& credentials,
                                      const std::vector<const PendingChunk*>& chunks) {
    const auto meetings = Folder::open(state.meetings_dir);
    if (!meetings) return {};
    const std::optional<MeetingOwner> user = owner_of(credentials);
    std::map<std::string, Decision> decided;  // per folder, asked once per pass
    ChunksToSend sendable;
    for (const PendingChunk* chunk : chunks) {
        const std::string folder = folder_of(*chunk);
        auto it = decided.find(folder);
        if (it == decided.end())
            it = decided.emplace(folder, decide(recorded_owner(*meetings, folder), user)).first;
        if (!it->second.send) continue;
        // Keeps the caller's order and its pointers, so the scanned chunks must outlive the
        // result.
        sendable.chunks.push_back(chunk);
        if (it->second.unsettled) sendable.unsettled_folders.insert(folder);
    }
    return sendable;
}

void settle_owner(const fs::path& meetings_dir, const std::string& folder_name,
                  const UploadCredentials& credentials) {
    const std::optional<MeetingOwner> user = owner_of(credentials);
    const auto meetings = Folder::open(meetings_dir);
    if (!user || !meetings) return;
    const Recorded recorded = recorded_owner(*meetings, folder_name);
    // The record is read again because an owner may have been written since the pass chose its
    // chunks; that owner stands. If the write fails, the folder stays unsettled for the next pass.
    if (!recorded.owned()) write_record(*meetings, folder_name, recorded, Record{*user, {}});
}

void record_refusal(const fs::path& meetings_dir, const std::string& folder_name,
                    const UploadCredentials& credentials) {
    const std::optional<MeetingOwner> user = owner_of(credentials);
    const auto meetings = Folder::open(meetings_dir);
    if (!user || !meetings) return;
    const Recorded recorded = recorded_owner(*meetings, folder_name);
    // Keeps a user from being listed twice, and an owned folder from being rewritten as nobody's.
    if (recorded.owned() || refused_to(recorded, *user)) return;
    // Earlier refusals are carried over: [u1] becomes [u1, u2] after u2's 404. A record that does
    // not read starts from an empty list.
    Record record = recorded.record.value_or(Record{});
    record.refused.push_back(*user);
    write_record(*meetings, folder_name, recorded, record);
}

PendingCounts refused_counts(const fs::path& meetings_dir, const UploadCredentials& credentials,
                             const std::vector<PendingChunk>& chunks) {
    PendingCounts counts;
    const std::optional<MeetingOwner> user = owner_of(credentials);
    const auto meetings = Folder::open(meetings_dir);
    if (!user || !meetings) return counts;
    std::map<std::string, bool> refused;  // per folder
    for (const PendingChunk& chunk : chunks) {
        if (chunk.meta.server_url != credentials.server_url) continue;
        const std::string folder = folder_of(chunk);
        auto it = refused.find(folder);
        if (it == refused.end())
            it = refused.emplace(folder, refused_to(recorded_owner(*meetings, folder), *user)).first;
        // The verdict is per folder but the count per meeting id: three chunks of meeting m in
        // refused folders give m: 3, and a meeting without any gets no entry.
        if (it->second) ++counts[chunk.meta.meeting_id];
    }
    return counts;
}

void remove_owner_record(const fs::path& meetings_dir, const std::string& folder_name) {
    if (const auto meetings = Folder::open(meetings_dir)) meetings->remove_file(record_name(folder_name));
}

void sweep_owner_records(const fs::path& meetings_dir) {
    auto meetings = Folder::open(meetings_dir);
    if (!meetings) return;
    meetings->for_each_entry([&](const std::string& name) {
        // Drafts go whatever process id they carry, even one being written at that moment, so the
        // sweep has to run before any writer starts.
        if (name.ends_with(draft_suffix)) {
            meetings->remove_file(name);
        } else if (name.ends_with(OWNER_RECORD_SUFFIX) && name.size() > OWNER_RECORD_SUFFIX.size()) {
            // "abc.owner" belongs to "abc"; a file named just ".owner" names no folder and is left
            // alone.
            const std::string folder = name.substr(0, name.size() - OWNER_RECORD_SUFFIX.size());
            if (!meetings->has_entry(folder)) meetings->remove_file(name);
        }
    });
}

}  // namespace vek_lib::meetings
