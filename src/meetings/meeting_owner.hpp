#pragma once
// Whose meeting a meeting folder holds. A sidecar names only the server, and a token changes at every
// sign-in, so the host keeps its own record of the user a meeting folder belongs to: the file
// "<folder name>.owner" directly in the meetings folder, where no scan or sweep looks for chunks.
// `meeting_start` writes it for its user, who started the meeting here. A folder without an owner in its
// record (no record, one that does not read: what a crash or a stranger left) is nobody's yet, and the
// service's answer settles it: a chunk it takes from a signed-in user makes the folder that user's for
// good; a meeting it does not know for that user (404) keeps the audio, and the record remembers the
// refusal, so that user is not asked again, in this run or a later one, while every other user still may
// send it. Only a recorded owner's 404 deletes audio. Owners that older records mark as "guessed" are no
// owners.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/meetings/chunk_folder.hpp"
#include "src/meetings/meetings.hpp"

namespace vek_lib::meetings {

inline constexpr std::string_view OWNER_RECORD_SUFFIX = ".owner";

struct MeetingOwner {
    std::string server_url;
    std::string user_id;

    bool operator==(const MeetingOwner&) const = default;
};

// The user the credentials sign in; none when the web client did not name one.
std::optional<MeetingOwner> owner_of(const UploadCredentials& credentials);

// The name of the meeting folder that holds a chunk.
std::string folder_of(const PendingChunk& chunk);

// Makes `owner` the recorded owner of the meeting folder `folder_name` unless the folder already has an
// owner in a record that reads; the folder itself need not exist yet. False when no record was written.
bool claim_meeting_folder(const std::filesystem::path& meetings_dir, const std::string& folder_name,
                          const MeetingOwner& owner);

struct ChunksToSend {
    std::vector<const PendingChunk*> chunks;
    std::set<std::string> unsettled_folders;  // of those, the folders nobody owns yet
};

// Of `chunks`, all of the credentials' server, those the credentials may send: their own user's, and
// those of folders nobody owns that the service did not refuse to that user. Credentials that name no
// user send only chunks of folders nobody owns.
ChunksToSend chunks_of_signed_in_user(const Meetings& state, const UploadCredentials& credentials,
                                      const std::vector<const PendingChunk*>& chunks);

// The service took a chunk of a folder nobody owned: the folder is the credentials' user's from now on.
void settle_owner(const std::filesystem::path& meetings_dir, const std::string& folder_name,
                  const UploadCredentials& credentials);

// The service does not know the meeting of a chunk of a folder nobody owns for the credentials' user:
// the record says so, and the folder waits for another user.
void record_refusal(const std::filesystem::path& meetings_dir, const std::string& folder_name,
                    const UploadCredentials& credentials);

// Of `chunks`, those of the credentials' server in folders nobody owns that the service refused to the
// credentials' user, counted per meeting: audio this user's passes will never send.
PendingCounts refused_counts(const std::filesystem::path& meetings_dir, const UploadCredentials& credentials,
                             const std::vector<PendingChunk>& chunks);

// Removes the record of the meeting folder `folder_name`; failures are ignored.
void remove_owner_record(const std::filesystem::path& meetings_dir, const std::string& folder_name);

// At start: removes the records whose meeting folder is gone, and drafts a crash left unfinished.
void sweep_owner_records(const std::filesystem::path& meetings_dir);

}  // namespace vek_lib::meetings
