#pragma once
// Whose meeting a meeting folder holds. A sidecar names only the server, and a token changes at every
// sign-in, so the host keeps its own record of the user a meeting folder belongs to: the file
// "<folder name>.owner" directly in the meetings folder, where no scan or sweep looks for chunks. The first
// of `meeting_start`, an upload pass and a sign-out that sees a folder without a record, for a named user,
// writes it; from then on only that user's passes send the folder's chunks.
#include <filesystem>
#include <optional>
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

// Makes `owner` the owner of the meeting folder `folder_name` unless the folder already has a record;
// the folder itself need not exist yet. False when no record could be written.
bool claim_meeting_folder(const std::filesystem::path& meetings_dir, const std::string& folder_name,
                          const MeetingOwner& owner);

// Of `chunks`, all of the credentials' server, those the credentials may send: a folder without a record
// becomes the named user's first. Credentials that name no user send only chunks of folders without a
// record, and claim none.
std::vector<const PendingChunk*> chunks_of_signed_in_user(const std::filesystem::path& meetings_dir,
                                                          const UploadCredentials& credentials,
                                                          std::vector<const PendingChunk*> chunks);

// Gives every folder that holds a chunk of the credentials' server and has no record yet to their user,
// so that audio recorded in a session that ends before a pass saw it stays that user's.
void claim_unowned_chunks(const std::filesystem::path& meetings_dir, const UploadCredentials& credentials);

// Removes the record of the meeting folder `folder_name`; failures are ignored.
void remove_owner_record(const std::filesystem::path& meetings_dir, const std::string& folder_name);

// At start: removes the records whose meeting folder is gone, and records left half written.
void sweep_owner_records(const std::filesystem::path& meetings_dir);

}  // namespace vek_lib::meetings
