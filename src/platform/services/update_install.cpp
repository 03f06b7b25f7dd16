/*
 * Unpacks an archive into a new folder beside the installation, checks that the expected program
 * is there, and exchanges the two folders. run_program starts tar and turns any unsuccessful end
 * into an error. Until the exchange, the installed tree is only read, so every earlier failure
 * just discards the new folder.
 */
#include "src/platform/services/update_install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace vek_lib::platform::services {
namespace {

// Runs a program by absolute path with an argument vector: no shell sees the arguments.
std::expected<void, std::string> run_program(std::vector<std::string> argv) {
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn. The
    // closing null marks the end of the vector.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(argv[0] + " cannot be started: " + std::strerror(rc));
    int status = 0;
    // A signal can interrupt the wait without the child having ended, so EINTR waits again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::unexpected(argv[0] + " was lost: " + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(argv[0] + " failed");
    return {};
}

}  // namespace

std::expected<void, std::string> install_update_archive(const std::filesystem::path& archive,
                                                        const std::filesystem::path& install_dir,
                                                        std::string_view executable_name) {
    namespace fs = std::filesystem;
    // A path ending in a slash, such as /opt/app/, has no filename and is refused, since the
    // staging name is built from it.
    if (install_dir.empty() || !install_dir.has_filename())
        return std::unexpected("the installation folder is not known");
    // For /opt/app this gives /opt/app.update-XXXXXX, and mkdtemp replaces the six X characters in
    // place. Sharing the parent folder lets the rename work without crossing file systems in the
    // usual layout.
    std::string staging =
        (install_dir.parent_path() / (install_dir.filename().string() + ".update-XXXXXX")).string();
    if (!::mkdtemp(staging.data()))
        return std::unexpected("cannot make a folder beside the installation: " +
                               std::string(std::strerror(errno)));
    std::error_code ec;
    auto discard = [&](std::string why) {
        fs::remove_all(staging, ec);
        return std::unexpected("the update was not installed: " + why);
    };
    if (auto unpacked = run_program({"/usr/bin/tar", "--extract", "--file", archive.string(), "--directory",
                                     staging, "--no-same-owner", "--no-overwrite-dir"});
        !unpacked)
        return discard("the package cannot be unpacked (" + unpacked.error() + ")");
    auto exe = fs::path(staging) / std::string(executable_name);
    struct stat st {};
    // lstat does not follow links, so a symbolic link with the program's name is not accepted.
    if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
        return discard("the package has no program \"" + std::string(executable_name) + "\"");
    struct stat old {};
    // mkdtemp creates the folder with mode 0700; taking over the old mode keeps the installation
    // reachable for the same users after the exchange.
    if (::stat(install_dir.c_str(), &old) == 0) ::chmod(staging.c_str(), old.st_mode & 07777);
    // The exchange needs both paths to exist. Afterwards staging names the old tree, which is why
    // the same path is removed below.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) != 0)
        return discard("cannot swap in the new version: " + std::string(std::strerror(errno)));
    fs::remove_all(staging, ec);  // the previous version now; leftovers are harmless
    return {};
}

}  // namespace vek_lib::platform::services
