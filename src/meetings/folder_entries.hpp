#pragma once
// Reading the meetings folder without following links and without blocking. Each meeting folder and each
// chunk file is opened relative to the folder that holds it, with O_NOFOLLOW and O_NONBLOCK: a link put in
// place of a meeting folder or a chunk file is skipped rather than followed out of the meetings folder, and
// a FIFO or device named like a chunk never holds a scan, a pass or the sweep.
#include <dirent.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vek_lib::meetings {

class Folder {
  public:
    // The folder at `path` (a link naming the meetings folder itself is the user's choice, and is
    // followed); nullopt when it is missing, not a folder or cannot be read.
    static std::optional<Folder> open(const std::filesystem::path& path);

    // A folder inside this one; nullopt for a link, a file, or one that cannot be read.
    std::optional<Folder> open_folder(const std::string& name) const;

    // Calls `each` with the name of every entry but "." and "..", in the file system's order. An entry
    // that cannot be read is skipped; a listing that keeps failing ends.
    void for_each_entry(const std::function<void(const std::string& name)>& each);

    // The bytes of the regular file `name`, read whole; nullopt for a link, a FIFO, a device, a folder
    // or a read error.
    std::optional<std::string> read_regular_file(const std::string& name) const;

    // Whether this folder holds an entry `name` whose metadata can be read (of a link: the link's own).
    bool has_entry(const std::string& name) const;

    // Deletes the file `name` (a folder stays); failures are ignored.
    void remove_file(const std::string& name) const;

    // Removes the folder `name` when it is empty (a link or a full folder stays); failures are ignored.
    void remove_empty_folder(const std::string& name) const;

    // Writes `bytes` whole to the new file `draft`, flushes it to the disk and then links it in as `name`,
    // only when nothing is named `name` yet: neither a reader nor a crash ever leaves half a file, and of
    // two writers the first one stays. `draft` is gone afterwards. False when `name` was not written.
    bool create_file_once(const std::string& name, const std::string& draft, std::string_view bytes) const;

    // The same, but in place of whatever file or link is named `name` (a folder stays).
    bool replace_file(const std::string& name, const std::string& draft, std::string_view bytes) const;

  private:
    struct Close {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    explicit Folder(DIR* dir) : dir_(dir) {}
    static std::optional<Folder> adopt(int fd);  // takes the descriptor of an open folder, or -1
    int fd() const { return ::dirfd(dir_.get()); }
    bool write_draft(const std::string& draft, std::string_view bytes) const;

    std::unique_ptr<DIR, Close> dir_;
};

// The bytes of the regular file at `path`, read whole without following a link in its last component and
// without blocking on a FIFO; nullopt otherwise.
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace vek_lib::meetings
