#pragma once
// Whose meeting a meeting folder holds. A sidecar names only the server, and a token changes at every
// sign-in, so the host keeps its own record of the user a meeting folder belongs to: the file
// "<folder name>.owner" directly in the meetings folder, where no scan or sweep looks for chunks.
// `meeting_start` writes it for its user, who started the meeting here. A folder without one (or with one
// that does not read: what a crash or a stranger left) is the signed-in user's best guess: the first upload
// pass or sign-out that sees it for a named user claims it, marked as a guess. The service's answer settles
// a guess: a chunk it takes makes the folder that user's for good; a meeting it does not know (404) gives
// the claim up, keeps the audio and leaves the folder to another user. Only a recorded owner's 404 deletes
// audio. Records written before guesses were marked count as their owner's.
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

// Makes `owner` the recorded owner of the meeting folder `folder_name` unless the folder already has a
// record that reads; the folder itself need not exist yet. False when no record was written.
bool claim_meeting_folder(const std::filesystem::path& meetings_dir, const std::string& folder_name,
                          const MeetingOwner& owner);

struct ChunksToSend {
    std::vector<const PendingChunk*> chunks;
    std::set<std::string> guessed_folders;  // of those, the folders whose owner is only a guess
};

// Of `chunks`, all of the credentials' server, those the credentials may send: a folder nobody owns is
// claimed, as a guess, by the named user, unless that user gave it up. Credentials that name no user send
// only chunks of folders nobody owns, and claim none.
ChunksToSend chunks_of_signed_in_user(const Meetings& state, const UploadCredentials& credentials,
                                      std::vector<const PendingChunk*> chunks);

// Claims, as a guess, every folder that holds a chunk of the credentials' server and that nobody owns yet,
// so that audio recorded in a session that ends before a pass saw it stays that user's.
void claim_unowned_chunks(const Meetings& state, const UploadCredentials& credentials);

// The service took a chunk that went with a guess: the folder is the user's from now on.
void confirm_guessed_claim(const std::filesystem::path& meetings_dir, const std::string& folder_name,
                           const UploadCredentials& credentials);

// The service does not know the meeting of a chunk that went with a guess: the user's claim goes and the
// folder waits for another user.
void give_up_guessed_claim(Meetings& state, const std::string& folder_name,
                           const UploadCredentials& credentials);

// Removes the record of the meeting folder `folder_name`; failures are ignored.
void remove_owner_record(const std::filesystem::path& meetings_dir, const std::string& folder_name);

// At start: removes the records whose meeting folder is gone, and drafts a crash left unfinished.
void sweep_owner_records(const std::filesystem::path& meetings_dir);

}  // namespace vek_lib::meetings
