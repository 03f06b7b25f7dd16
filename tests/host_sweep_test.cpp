/*
 * Checks which files sweep_stale_chunks deletes from a meetings folder and which it must leave.
 * Most layouts are tables of paths before and after: make builds the first, the sweep runs, and
 * tree reads the result back for an exact comparison. Separate tests cover a missing folder,
 * links, a FIFO and a listing that breaks off, the last by arming fail_one_read_of just before the
 * sweep.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "failing_readdir.hpp"
#include "src/lib.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using vek_test::TempDir;

// Every path below `root`, relative, folders with a trailing "/".
std::set<std::string> tree(const fs::path& root) {
    // Folder listings come in no fixed order; a sorted set makes two trees comparable.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        auto rel = fs::relative(entry.path(), root).string();
        out.insert(entry.is_directory() ? rel + "/" : rel);
    }
    return out;
}

// Builds the paths in the notation tree uses: a trailing slash makes a folder, anything else a
// file along with its parent folders.
void make(const fs::path& root, const std::set<std::string>& paths) {
    for (const auto& rel : paths) {
        if (rel.ends_with('/')) {
            fs::create_directories(root / rel);
        } else {
            fs::create_directories((root / rel).parent_path());
            // The text is deliberately not JSON: a sidecar next to its audio is kept whatever it
            // contains, so pairs are judged by name.
            std::ofstream(root / rel) << "{not json";
        }
    }
}

// The label also becomes part of the test's name, so it may hold only letters, digits and
// underscores. Unlike before, after has to list the folders too, such as "m1/".
struct SweepCase {
    const char* label;
    std::set<std::string> before;
    std::set<std::string> after;
};

// Test listings name the case by its label rather than by its bytes.
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.label; }

class Sweep : public testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, LeavesExactlyTheExpectedFiles) {
    TempDir dir;
    const auto meetings = dir.folder("data/meetings");  // two levels in: the sweep deletes folders
    // Looks like an orphan but lies outside the swept folder, so its survival shows that the sweep
    // stays inside.
    make(dir.path, {"data/beside.m4a"});
    make(meetings, GetParam().before);
    vek_lib::sweep_stale_chunks(meetings);
    EXPECT_EQ(tree(meetings), GetParam().after);
    EXPECT_TRUE(fs::exists(dir.path / "data" / "beside.m4a"));
}

// Audio and sidecar need each other: b.m4a without b.json goes, and so does c.json without c.m4a.
// Only the last extension is swapped, so a.b.json belongs to a.b.m4a and leaves a.m4a an orphan.
// E.M4A stays because case counts. A folder emptied by the sweep goes too, but its sub-folders are
// not entered. An owner record lasts as long as its folder: emptied.owner goes in the same sweep
// that removes emptied, so records have to be judged after the folders.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Sweep,
    testing::Values(SweepCase{"pairs_orphans_and_parts",
                              {"m1/a.json", "m1/a.m4a", "m1/b.m4a", "m1/c.json", "m1/d.m4a.part", "m1/d.part",
                               "m1/E.M4A", "m1/notes.txt"},
                              {"m1/", "m1/a.json", "m1/a.m4a", "m1/E.M4A", "m1/notes.txt"}},
                    SweepCase{"emptied_folder_goes_full_one_stays",
                              {"gone/x.part", "gone/y.m4a", "kept/z.txt", "empty/"},
                              {"kept/", "kept/z.txt"}},
                    SweepCase{"top_level_files_and_sub_folders_untouched",
                              {"stray.part", "stray.m4a", "m2/sub/x.part", "m2/sub/y.m4a", "m2/w.part"},
                              {"stray.part", "stray.m4a", "m2/", "m2/sub/", "m2/sub/x.part", "m2/sub/y.m4a"}},
                    SweepCase{"dot_names_without_partner",
                              {"m3/.m4a", "m3/.json", "m3/keep.txt"},
                              {"m3/", "m3/keep.txt"}},
                    // The partners are folders here: a partner file would itself be swept as an orphan, in an
                    // order that depends on the listing.
                    SweepCase{"dot_names_with_partner",
                              {"m4/.m4a", "m4/.m4a.json/", "m4/.json", "m4/.json.m4a/"},
                              {"m4/", "m4/.m4a", "m4/.m4a.json/", "m4/.json", "m4/.json.m4a/"}},
                    SweepCase{"sidecar_pair_across_dots",
                              {"m5/a.b.json", "m5/a.b.m4a", "m5/a.m4a"},
                              {"m5/", "m5/a.b.json", "m5/a.b.m4a"}},
                    SweepCase{"name_that_is_not_text_matches_no_rule",
                              {"m6/\xFF.part", "m6/ok.part"},
                              {"m6/", "m6/\xFF.part"}},
                    SweepCase{"folder_named_like_a_part_is_not_removed",
                              {"m7/x.part/", "m7/x.part/inner.part"},
                              {"m7/", "m7/x.part/", "m7/x.part/inner.part"}},
                    SweepCase{"owner_records_go_with_their_folder_and_drafts_go",
                              {"m8/a.json", "m8/a.m4a", "m8.owner", "gone.owner", "emptied/x.part",
                               "emptied.owner", "m8.12-0.owner.part", ".owner"},
                              {"m8/", "m8/a.json", "m8/a.m4a", "m8.owner", ".owner"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Neither call may throw, create the missing folder or delete the plain file given in place of
// one.
TEST(Sweep, MissingOrUnreadableFolderIsNoError) {
    TempDir dir;
    vek_lib::sweep_stale_chunks(dir.path / "missing");
    std::ofstream(dir.path / "file") << "x";
    vek_lib::sweep_stale_chunks(dir.path / "file");
    EXPECT_EQ(tree(dir.path), (std::set<std::string>{"file"}));
}

TEST(Sweep, LeavesALinkedFolderAndWhatItLeadsToAlone) {
    TempDir dir;
    const auto meetings = dir.folder("data/meetings");
    make(dir.path, {"elsewhere/a.m4a", "elsewhere/b.json", "elsewhere/c.part"});  // the user's own files
    // The target holds an orphan, a lone sidecar and a part, so a sweep that followed the link
    // would delete all three.
    fs::create_directory_symlink(dir.path / "elsewhere", meetings / "linked");
    make(meetings, {"m/x.part"});
    // Opening a FIFO for reading blocks until a writer appears, so a sweep that tried to read this
    // sidecar would hang.
    ASSERT_EQ(::mkfifo((meetings / "m" / "fifo.json").c_str(), 0600), 0);  // a lone sidecar, not a file

    vek_lib::sweep_stale_chunks(meetings);
    EXPECT_EQ(tree(dir.path / "elsewhere"), (std::set<std::string>{"a.m4a", "b.json", "c.part"}));
    EXPECT_TRUE(fs::is_symlink(meetings / "linked"));
    // The folder can go only once both the part and the FIFO have been removed.
    EXPECT_FALSE(fs::exists(meetings / "m"));
}

TEST(Sweep, AnEntryThatCannotBeReadIsSkippedNotTheWholeListing) {
    TempDir dir;
    const auto meetings = dir.folder("data/meetings");
    // Enough entries that a read failing early comes before most of them in any listing order.
    make(meetings, {"m0/x.part", "m1/x.part", "m2/x.part", "m3/x.part", "m4/x.part"});
    // readdir also returns "." and "..", and they count towards the two entries, so the failure
    // may come before any meeting folder has been seen.
    vek_test::fail_one_read_of(meetings, 2);
    vek_lib::sweep_stale_chunks(meetings);
    // Without this the test could pass with no failure at all and prove nothing.
    ASSERT_TRUE(vek_test::read_failure_happened());
    // At most two of the five folders were listed before the error, so an empty result means the
    // sweep got past it.
    EXPECT_EQ(tree(meetings), std::set<std::string>{});

    // The same one level down, with the failure inside a meeting's own folder; keep.txt stops that
    // folder from being removed.
    make(meetings, {"m/a.part", "m/b.part", "m/c.part", "m/d.part", "m/e.part", "m/keep.txt"});
    vek_test::fail_one_read_of(meetings / "m", 2);
    vek_lib::sweep_stale_chunks(meetings);
    ASSERT_TRUE(vek_test::read_failure_happened());
    EXPECT_EQ(tree(meetings), (std::set<std::string>{"m/", "m/keep.txt"}));
}

}  // namespace
