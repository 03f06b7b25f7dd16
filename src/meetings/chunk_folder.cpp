#include "src/meetings/chunk_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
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

struct FdClose {
    void operator()(int* fd) const { ::close(*fd); }
};
struct DirClose {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Relative to the open meeting folder, so that no lookup walks the whole path again.
std::optional<std::string> read_whole_at(int dir_fd, const char* name) {
    int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<int, FdClose> owned(&fd);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void scan_meeting_folder(const fs::path& folder, std::vector<PendingChunk>& found) {
    std::unique_ptr<DIR, DirClose> dir(::opendir(folder.c_str()));
    if (!dir) return;
    const int dir_fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        const auto ext = extension_of(name);
        if (!ext || *ext != "json") continue;
        const std::string audio_name = name.substr(0, name.size() - 4) + "m4a";
        const auto bytes = read_whole_at(dir_fd, name.c_str());
        if (!bytes) continue;
        auto meta = parse_chunk_meta(*bytes);
        if (!meta) continue;
        struct stat st;
        if (::fstatat(dir_fd, audio_name.c_str(), &st, 0) != 0) continue;
        found.push_back(PendingChunk{std::move(*meta), folder / audio_name, folder / name});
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
