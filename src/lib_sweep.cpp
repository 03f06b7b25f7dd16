// The start-up sweep of the meetings folder: takes away what an interrupted recording or upload left
// behind, and never a complete chunk (audio beside its sidecar). A link in place of a meeting folder is
// left alone: the files it leads to are not the meetings folder's. Owner records of meeting folders that
// are gone go too.
#include <filesystem>
#include <string>
#include <string_view>

#include "src/lib.hpp"
#include "src/meetings/folder_entries.hpp"
#include "src/meetings/meeting_owner.hpp"
#include "src/text/text.hpp"

namespace vek_lib {
namespace {

using meetings::Folder;

// The same name with the extension (after the last dot) replaced; a leading dot does not start one.
std::string sibling(const std::string& name, std::string_view extension) {
    auto dot = name.rfind('.');
    std::string base = (dot == std::string::npos || dot == 0) ? name + "." : name.substr(0, dot + 1);
    return base + std::string(extension);
}

void sweep_meeting_folder(Folder& folder) {
    folder.for_each_entry([&](const std::string& entry) {
        std::string name = entry;
        if (!text::is_valid_utf8(name)) name.clear();  // not text: matches no rule
        if (name.ends_with(".part")) {
            folder.remove_file(entry);
        } else if (name.ends_with(".m4a")) {
            if (!folder.has_entry(sibling(name, "json"))) folder.remove_file(entry);
        } else if (name.ends_with(".json")) {
            if (!folder.has_entry(sibling(name, "m4a"))) folder.remove_file(entry);
        }
    });
}

}  // namespace

void sweep_stale_chunks(const std::filesystem::path& meetings_dir) {
    auto meetings = Folder::open(meetings_dir);
    if (!meetings) return;
    meetings->for_each_entry([&](const std::string& name) {
        auto folder = meetings->open_folder(name);
        if (!folder) return;  // a file, a link or a folder that cannot be read
        sweep_meeting_folder(*folder);
        meetings->remove_empty_folder(name);  // succeeds only when nothing is left
    });
    meetings::sweep_owner_records(meetings_dir);  // after the folders that went
}

}  // namespace vek_lib
