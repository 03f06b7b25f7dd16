#include "src/meetings/chunk_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "src/meetings/folder_entries.hpp"

namespace vek_lib::meetings {

namespace fs = std::filesystem;

namespace {

// The part after the last "."; a name whose only "." is its first character has none.
std::optional<std::string> extension_of(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

void scan_meeting_folder(Folder& folder, const fs::path& path, std::vector<PendingChunk>& found) {
    folder.for_each_entry([&](const std::string& name) {
        const auto ext = extension_of(name);
        if (!ext || *ext != "json") return;
        const std::string audio_name = name.substr(0, name.size() - 4) + "m4a";
        const auto bytes = folder.read_regular_file(name);
        if (!bytes) return;
        auto meta = parse_chunk_meta(*bytes);
        // The audio is only looked up here; the pass reads it, and takes a regular file only.
        if (!meta || !folder.has_entry(audio_name)) return;
        found.push_back(PendingChunk{std::move(*meta), path / audio_name, path / name});
    });
}

}  // namespace

std::vector<PendingChunk> scan_pending_chunks(const fs::path& meetings_dir) {
    std::vector<PendingChunk> found;
    auto meetings = Folder::open(meetings_dir);
    if (!meetings) return found;
    meetings->for_each_entry([&](const std::string& name) {
        // A link in place of a meeting folder is not entered: its files are not the meetings folder's.
        if (auto folder = meetings->open_folder(name))
            scan_meeting_folder(*folder, meetings_dir / name, found);
    });
    std::stable_sort(found.begin(), found.end(), [](const PendingChunk& a, const PendingChunk& b) {
        if (a.meta.meeting_id != b.meta.meeting_id) return a.meta.meeting_id < b.meta.meeting_id;
        if (a.meta.sequence != b.meta.sequence) return a.meta.sequence < b.meta.sequence;
        return a.meta.source < b.meta.source;
    });
    return found;
}

void remove_chunk_files(const PendingChunk& chunk) {
    ::unlink(chunk.json_path.c_str());
    ::unlink(chunk.audio_path.c_str());
    // Only an empty folder goes (never a link that stands in one's place), so a meeting folder goes
    // with its last file.
    ::rmdir(chunk.audio_path.parent_path().c_str());
}

PendingCounts pending_counts(const fs::path& meetings_dir) {
    PendingCounts counts;
    for (const auto& chunk : scan_pending_chunks(meetings_dir)) ++counts[chunk.meta.meeting_id];
    return counts;
}

}  // namespace vek_lib::meetings
