#include "src/meetings/chunk_folder.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace vek_lib::meetings {

namespace fs = std::filesystem;

namespace {

// The part after the last "."; a name whose only "." is its first character has none.
std::optional<std::string> extension_of(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

void scan_meeting_folder(const fs::path& folder, std::vector<PendingChunk>& found) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path json_path = it->path();
        const std::string name = json_path.filename().string();
        const auto ext = extension_of(name);
        if (!ext || *ext != "json") continue;
        fs::path audio_path = json_path.parent_path() / (name.substr(0, name.size() - 4) + "m4a");
        const auto bytes = read_whole(json_path);
        if (!bytes) continue;
        auto meta = parse_chunk_meta(*bytes);
        if (!meta) continue;
        std::error_code status_ec;
        (void)fs::status(audio_path, status_ec);
        if (status_ec) continue;
        found.push_back(PendingChunk{std::move(*meta), std::move(audio_path), json_path});
    }
}

}  // namespace

std::vector<PendingChunk> scan_pending_chunks(const fs::path& meetings_dir) {
    std::vector<PendingChunk> found;
    std::error_code ec;
    fs::directory_iterator it(meetings_dir, ec);
    if (ec) return found;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        scan_meeting_folder(it->path(), found);
    }
    std::stable_sort(found.begin(), found.end(), [](const PendingChunk& a, const PendingChunk& b) {
        if (a.meta.meeting_id != b.meta.meeting_id) return a.meta.meeting_id < b.meta.meeting_id;
        if (a.meta.sequence != b.meta.sequence) return a.meta.sequence < b.meta.sequence;
        return a.meta.source < b.meta.source;
    });
    return found;
}

void remove_chunk_files(const PendingChunk& chunk) {
    std::error_code ec;
    fs::remove(chunk.json_path, ec);
    fs::remove(chunk.audio_path, ec);
    // Removes the meeting folder only when this was its last file.
    fs::remove(chunk.audio_path.parent_path(), ec);
}

PendingCounts pending_counts(const fs::path& meetings_dir) {
    PendingCounts counts;
    for (const auto& chunk : scan_pending_chunks(meetings_dir)) ++counts[chunk.meta.meeting_id];
    return counts;
}

}  // namespace vek_lib::meetings
