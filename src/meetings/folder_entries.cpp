#include "src/meetings/folder_entries.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vek_lib::meetings {
namespace {

// Reads of one listing that may fail in a row before it is given up: a file system that fails one
// block of entries may well give the next one.
constexpr int listing_failures_allowed = 3;

std::optional<std::string> read_open_file(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Read straight into the result, one byte past the size seen, so that the end shows without a
    // resize; a file that grew meanwhile makes room as it comes.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> read_file_at(int dir_fd, const char* name) {
    const int fd = ::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    auto bytes = read_open_file(fd);
    ::close(fd);
    return bytes;
}

}  // namespace

std::optional<Folder> Folder::adopt(int fd) {
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    return Folder(dir);
}

std::optional<Folder> Folder::open(const std::filesystem::path& path) {
    return adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NONBLOCK));
}

std::optional<Folder> Folder::open_folder(const std::string& name) const {
    return adopt(::openat(fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK));
}

void Folder::for_each_entry(const std::function<void(const std::string& name)>& each) {
    for (int failures = 0; failures < listing_failures_allowed;) {
        errno = 0;
        const dirent* entry = ::readdir(dir_.get());
        if (!entry) {
            if (errno == 0) return;  // the end of the listing
            ++failures;
            continue;
        }
        failures = 0;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        each(entry->d_name);
    }
}

std::optional<std::string> Folder::read_regular_file(const std::string& name) const {
    return read_file_at(fd(), name.c_str());
}

bool Folder::has_entry(const std::string& name) const {
    struct stat info;
    return ::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void Folder::remove_file(const std::string& name) const { ::unlinkat(fd(), name.c_str(), 0); }

void Folder::remove_empty_folder(const std::string& name) const {
    ::unlinkat(fd(), name.c_str(), AT_REMOVEDIR);
}

// False, and no draft left, when the draft could not be written whole.
bool Folder::write_draft(const std::string& draft, std::string_view bytes) const {
    const int fd =
        ::openat(this->fd(), draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // On the disk before its name is: a crash right after the link or rename finds the whole file.
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) ::unlinkat(this->fd(), draft.c_str(), 0);
    return written;
}

bool Folder::create_file_once(const std::string& name, const std::string& draft,
                              std::string_view bytes) const {
    if (!write_draft(draft, bytes)) return false;
    // A link fails when the name is taken, so an existing file is never replaced.
    const bool linked = ::linkat(fd(), draft.c_str(), fd(), name.c_str(), 0) == 0;
    ::unlinkat(fd(), draft.c_str(), 0);
    if (linked) ::fsync(fd());  // the new name itself
    return linked;
}

bool Folder::replace_file(const std::string& name, const std::string& draft, std::string_view bytes) const {
    if (!write_draft(draft, bytes)) return false;
    if (::renameat(fd(), draft.c_str(), fd(), name.c_str()) != 0) {
        ::unlinkat(fd(), draft.c_str(), 0);
        return false;
    }
    ::fsync(fd());
    return true;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
    return read_file_at(AT_FDCWD, path.c_str());
}

}  // namespace vek_lib::meetings
