// The start-up sweep of the meetings folder: takes away what an interrupted recording or upload left
// behind, and never a complete chunk (audio beside its sidecar).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "src/lib.hpp"
#include "src/text/text.hpp"

namespace vek_lib {
namespace {

namespace fs = std::filesystem;

// The same path with the extension (after the last dot) replaced; a leading dot does not start one.
fs::path sibling(const fs::path& folder, const std::string& name, std::string_view extension) {
    auto dot = name.rfind('.');
    std::string base = (dot == std::string::npos || dot == 0) ? name + "." : name.substr(0, dot + 1);
    return folder / (base + std::string(extension));
}

bool metadata_readable(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void sweep_meeting_folder(const fs::path& folder, fs::directory_iterator entries) {
    std::error_code error;
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        std::string name = entries->path().filename().native();
        if (!text::is_valid_utf8(name)) name.clear();  // not text: matches no rule
        auto path = entries->path();
        if (name.ends_with(".part")) {
            ::unlink(path.c_str());
        } else if (name.ends_with(".m4a")) {
            if (!metadata_readable(sibling(folder, name, "json"))) ::unlink(path.c_str());
        } else if (name.ends_with(".json")) {
            if (!metadata_readable(sibling(folder, name, "m4a"))) ::unlink(path.c_str());
        }
    }
    ::rmdir(folder.c_str());  // succeeds only when nothing is left
}

}  // namespace

void sweep_stale_chunks(const fs::path& meetings_dir) {
    std::error_code error;
    fs::directory_iterator entries(meetings_dir, error);
    if (error) return;
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        auto folder = entries->path();
        std::error_code not_a_folder;
        fs::directory_iterator inner(folder, not_a_folder);
        if (not_a_folder) continue;
        sweep_meeting_folder(folder, std::move(inner));
    }
}

}  // namespace vek_lib
