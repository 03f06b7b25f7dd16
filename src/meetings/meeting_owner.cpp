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

std::string record_text(const MeetingOwner& owner) {
    return nlohmann::json{{"server_url", owner.server_url}, {"user_id", owner.user_id}}.dump();
}

std::optional<MeetingOwner> parse_record(const std::string& bytes) {
    const auto value = text::parse_json<nlohmann::json>(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    const auto server = value->find("server_url");
    const auto user = value->find("user_id");
    if (server == value->end() || user == value->end() || !server->is_string() || !user->is_string())
        return std::nullopt;
    return MeetingOwner{server->get<std::string>(), user->get<std::string>()};
}

// What the meetings folder says of one meeting folder's owner.
struct Recorded {
    bool present = false;               // some entry carries the record's name
    std::optional<MeetingOwner> owner;  // when that entry reads as a record
};

Recorded recorded_owner(const Folder& meetings, const std::string& folder_name) {
    const std::string name = record_name(folder_name);
    if (!meetings.has_entry(name)) return {};
    const auto bytes = meetings.read_regular_file(name);
    return {true, bytes ? parse_record(*bytes) : std::nullopt};
}

bool claim(const Folder& meetings, const std::string& folder_name, const MeetingOwner& owner) {
    return meetings.create_file_once(record_name(folder_name), draft_name(folder_name), record_text(owner));
}

std::string folder_of(const PendingChunk& chunk) {
    return chunk.audio_path.parent_path().filename().string();
}

// Whether the credentials may send the chunks of a folder: a folder without a record is the named
// user's from now on; anything else that carries the record's name, even one that does not read, is
// somebody else's.
bool may_send(const Folder& meetings, const std::string& folder_name,
              const std::optional<MeetingOwner>& user) {
    const Recorded recorded = recorded_owner(meetings, folder_name);
    if (!recorded.present) {
        if (!user || claim(meetings, folder_name, *user)) return true;
        // Another writer was first, and its record decides; a record that cannot be written at all
        // leaves the chunks as they were before records existed.
        const Recorded now = recorded_owner(meetings, folder_name);
        return !now.present || now.owner == user;
    }
    return user && recorded.owner == user;
}

}  // namespace

std::optional<MeetingOwner> owner_of(const UploadCredentials& credentials) {
    if (!credentials.user_id) return std::nullopt;
    return MeetingOwner{credentials.server_url, *credentials.user_id};
}

bool claim_meeting_folder(const fs::path& meetings_dir, const std::string& folder_name,
                          const MeetingOwner& owner) {
    const auto meetings = Folder::open(meetings_dir);
    return meetings && claim(*meetings, folder_name, owner);
}

std::vector<const PendingChunk*> chunks_of_signed_in_user(const fs::path& meetings_dir,
                                                          const UploadCredentials& credentials,
                                                          std::vector<const PendingChunk*> chunks) {
    const auto meetings = Folder::open(meetings_dir);
    if (!meetings) return {};
    const std::optional<MeetingOwner> user = owner_of(credentials);
    std::map<std::string, bool> decided;  // per folder, asked once per pass
    std::vector<const PendingChunk*> own;
    for (const PendingChunk* chunk : chunks) {
        const std::string folder = folder_of(*chunk);
        auto it = decided.find(folder);
        if (it == decided.end()) it = decided.emplace(folder, may_send(*meetings, folder, user)).first;
        if (it->second) own.push_back(chunk);
    }
    return own;
}

void claim_unowned_chunks(const fs::path& meetings_dir, const UploadCredentials& credentials) {
    if (!credentials.user_id) return;
    const std::vector<PendingChunk> chunks = scan_pending_chunks(meetings_dir);
    std::vector<const PendingChunk*> of_server;
    for (const PendingChunk& chunk : chunks)
        if (chunk.meta.server_url == credentials.server_url) of_server.push_back(&chunk);
    chunks_of_signed_in_user(meetings_dir, credentials, std::move(of_server));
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
