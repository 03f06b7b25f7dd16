// Stands in front of the C library's readdir(3) for the whole test program: the program's own definition
// comes first for every caller, libstdc++'s folder listing included.
#include "failing_readdir.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

std::mutex armed_mutex;
bool armed = false;
dev_t armed_device = 0;
ino_t armed_inode = 0;
int entries_left = 0;
std::atomic<bool> happened{false};

using ReaddirFunction = dirent* (*)(DIR*);

ReaddirFunction real_readdir() {
    static const auto real = reinterpret_cast<ReaddirFunction>(::dlsym(RTLD_NEXT, "readdir"));
    return real;
}

// Whether this read of `dir` is the one to fail.
bool fails_now(DIR* dir) {
    std::lock_guard held(armed_mutex);
    if (!armed) return false;
    struct stat info;
    if (::fstat(::dirfd(dir), &info) != 0 || info.st_dev != armed_device || info.st_ino != armed_inode)
        return false;
    if (entries_left-- > 0) return false;
    armed = false;
    happened = true;
    return true;
}

}  // namespace

extern "C" dirent* readdir(DIR* dir) {
    if (fails_now(dir)) {
        errno = EIO;
        return nullptr;
    }
    return real_readdir()(dir);
}

namespace vek_test {

void fail_one_read_of(const std::filesystem::path& folder, int entries) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) return;
    std::lock_guard held(armed_mutex);
    armed = true;
    armed_device = info.st_dev;
    armed_inode = info.st_ino;
    entries_left = entries;
    happened = false;
}

bool read_failure_happened() { return happened; }

}  // namespace vek_test
