// The sidecar reader and the scan of the meetings folder, on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "failing_readdir.hpp"
#include "meetings_support.hpp"
#include "src/meetings/chunk_folder.hpp"

namespace vek_lib::meetings {
namespace {

namespace fs = std::filesystem;
using vek_test::sidecar;
using vek_test::TempDir;
using vek_test::write_chunk;
using vek_test::write_file;

// What the readable rows below must parse to, unless their name exempts them. The link test also
// uses it as filler, where only the paths matter.
const ChunkMeta sample{"m", 3, "mic", 180000, 60000, "https://vek.example"};

struct SidecarCase {
    // Printed when a check fails, and also searched for words that switch off the comparison of
    // values, so the wording of a name matters.
    const char* what;
    std::string text;
    bool readable;
};

TEST(ChunkMetaTest, ReadingRules) {
    const std::string object =
        R"({"meeting_id":"m","sequence":3,"source":"mic","offset_ms":180000,"duration_ms":60000,"server_url":"https://vek.example"})";
    // The number rows sit on both sides of a limit: 4294967295, the largest 32-bit value, is read
    // as a sequence and 4294967296 is refused. For a duration the last good value is
    // 18446744073709551615, the largest in 64 bits. Forms such as 1.0, 1e2 and -0 are refused
    // although their values are whole.
    const SidecarCase cases[] = {
        {"object form", object, true},
        {"array form", R"(["m",3,"mic",180000,60000,"https://vek.example"])", true},
        {"keys in another order, white space around",
         " \r\n\t{\"server_url\":\"https://"
         "vek.example\",\"duration_ms\":60000,\"offset_ms\":180000,\"source\":\"mic\","
         "\"sequence\":3,\"meeting_id\":\"m\"}\n ",
         true},
        {"escapes in strings and keys",
         R"({"meeting\u005fid":"\u006d","sequence":3,"source":"mic","offset_ms":180000,"duration_ms":60000,"server_url":"https:\/\/vek.example"})",
         true},
        {"an extra key holding an object with an array",
         R"({"extra":{"a":[1,{"b":null}],"meeting_id":5},"meeting_id":"m","sequence":3,"source":"mic","offset_ms":180000,"duration_ms":60000,"server_url":"https://vek.example","more":null})",
         true},
        {"byte-order mark", "\xEF\xBB\xBF" + object, false},
        {"meeting_id twice",
         R"({"meeting_id":"m","meeting_id":"m","sequence":3,"source":"mic","offset_ms":180000,"duration_ms":60000,"server_url":"https://vek.example"})",
         false},
        {"a key missing",
         R"({"meeting_id":"m","sequence":3,"source":"mic","offset_ms":180000,"duration_ms":60000})", false},
        {"sequence 1.0", R"(["m",1.0,"mic",180000,60000,"https://vek.example"])", false},
        {"sequence 1e2", R"(["m",1e2,"mic",180000,60000,"https://vek.example"])", false},
        {"sequence 4294967296", R"(["m",4294967296,"mic",180000,60000,"https://vek.example"])", false},
        {"sequence 4294967295", R"(["m",4294967295,"mic",180000,60000,"https://vek.example"])", true},
        {"negative offset", R"(["m",3,"mic",-1,60000,"https://vek.example"])", false},
        {"minus zero", R"(["m",3,"mic",-0,60000,"https://vek.example"])", false},
        {"duration beyond 64 bits", R"(["m",3,"mic",0,18446744073709551616,"https://vek.example"])", false},
        {"duration at 64 bits", R"(["m",3,"mic",0,18446744073709551615,"https://vek.example"])", true},
        {"source null", R"(["m",3,null,180000,60000,"https://vek.example"])", false},
        {"sequence as text", R"(["m","3","mic",180000,60000,"https://vek.example"])", false},
        {"array of five", R"(["m",3,"mic",180000,60000])", false},
        {"array of seven", R"(["m",3,"mic",180000,60000,"https://vek.example",1])", false},
        {"trailing text", object + " x", false},
        {"two documents", object + object, false},
        {"lone surrogate", R"(["\ud800",3,"mic",180000,60000,"https://vek.example"])", false},
        {"ill-formed UTF-8", "[\"m\xFF\",3,\"mic\",180000,60000,\"https://vek.example\"]", false},
        {"a comment", "/* c */" + object, false},
        {"a bare number", "3", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_chunk_meta(c.text);
        EXPECT_EQ(parsed.has_value(), c.readable) << c.what;
        // Rows that vary the sequence or duration may be readable yet differ from `sample`:
        // "sequence 4294967295" parses, but its sequence is not 3. Any name holding either word
        // therefore skips the comparison, so a new row with such a name has only its readability
        // checked.
        const bool same_values = std::string_view(c.what).find("sequence") == std::string_view::npos &&
                                 std::string_view(c.what).find("duration") == std::string_view::npos;
        if (parsed && same_values) {
            EXPECT_EQ(*parsed, sample) << c.what;
        }
        // A refusal has to come with some message, whose wording is left open.
        if (!parsed) {
            EXPECT_FALSE(parsed.error().empty()) << c.what;
        }
    }
}

// Removals work two levels inside the test's folder (see TempDir::folder).
class ChunkFolderTest : public testing::Test {
  protected:
    TempDir dir;
    // Declared after `dir` because its initializer calls it, and members are initialized in order
    // of declaration.
    fs::path meetings = dir.folder("data/meetings");
};

// A folder that does not exist yet counts as one with nothing in it, not as an error.
TEST_F(ChunkFolderTest, MissingOrEmptyFolderHasNothingPending) {
    EXPECT_TRUE(scan_pending_chunks(meetings / "absent").empty());
    EXPECT_TRUE(scan_pending_chunks(meetings).empty());
    EXPECT_TRUE(pending_counts(meetings).empty());
}

TEST_F(ChunkFolderTest, FindsOnlyCompleteChunksOneLevelDown) {
    // The sidecar names m2 while the files lie in folder m1, which shows that the meeting comes
    // from the sidecar and not from the folder's name.
    const std::string meta = sidecar("m2", 1, "mic", "s");
    write_chunk(meetings, "m1", "good", meta);                         // found, for meeting m2
    write_chunk(meetings, "m1", "a.b", sidecar("m2", 2, "mic", "s"));  // a.b.json pairs with a.b.m4a
    write_file(meetings / "m1" / "lonely.json", meta);                 // no audio
    write_chunk(meetings, "m1", "broken", "{not json");                // stuck
    // The next three pairs have their audio and a readable sidecar, so only the name can rule them
    // out: the extension is matched by case, a bare ".json" has no stem, and "part.json.part" ends
    // in another extension.
    write_file(meetings / "m1" / "upper.JSON", meta);
    write_file(meetings / "m1" / "upper.m4a", "x");
    write_file(meetings / "m1" / ".json", meta);
    write_file(meetings / "m1" / ".m4a", "x");
    write_file(meetings / "m1" / "part.json.part", meta);
    write_file(meetings / "m1" / "part.m4a", "x");
    write_chunk(meetings, "m1/deeper", "deep", meta);  // two levels down
    write_file(meetings / "top.json", meta);           // directly in the meetings folder
    write_file(meetings / "top.m4a", "x");

    const auto chunks = scan_pending_chunks(meetings);
    // Both chunks belong to m2, so their sequences decide the order: "good" with 1 comes before
    // "a.b" with 2.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].json_path, meetings / "m1" / "good.json");
    EXPECT_EQ(chunks[0].audio_path, meetings / "m1" / "good.m4a");
    EXPECT_EQ(chunks[0].meta.meeting_id, "m2");
    EXPECT_EQ(chunks[1].audio_path, meetings / "m1" / "a.b.m4a");
    EXPECT_EQ(pending_counts(meetings), (PendingCounts{{"m2", 2}}));
    // The scan deletes nothing.
    EXPECT_TRUE(fs::exists(meetings / "m1" / "lonely.json"));
    EXPECT_TRUE(fs::exists(meetings / "m1" / "broken.json"));
}

// Each chunk has a folder of its own whose name says nothing about its place, so the order has to
// come from the sidecars. Meeting "a" with sequence 5 precedes "ab" with 0, as the meeting is
// compared first. Sequence 2 precedes 10, which a comparison as text would reverse, and "mic"
// precedes "other" where both meeting and sequence are equal.
TEST_F(ChunkFolderTest, OrdersByMeetingThenSequenceThenSource) {
    write_chunk(meetings, "x", "1", sidecar("m", 10, "mic", "s"));
    write_chunk(meetings, "y", "2", sidecar("m", 2, "other", "s"));
    write_chunk(meetings, "z", "3", sidecar("m", 2, "mic", "s"));
    write_chunk(meetings, "w", "4", sidecar("l", 99, "mic", "s"));
    write_chunk(meetings, "v", "5", sidecar("ab", 0, "mic", "s"));
    write_chunk(meetings, "u", "6", sidecar("a", 5, "mic", "s"));
    std::vector<std::tuple<std::string, unsigned, std::string>> order;
    for (const auto& c : scan_pending_chunks(meetings))
        order.emplace_back(c.meta.meeting_id, c.meta.sequence, c.meta.source);
    const decltype(order) expected = {{"a", 5, "mic"}, {"ab", 0, "mic"},  {"l", 99, "mic"},
                                      {"m", 2, "mic"}, {"m", 2, "other"}, {"m", 10, "mic"}};
    EXPECT_EQ(order, expected);
}

TEST_F(ChunkFolderTest, RemovingTheLastChunkRemovesItsMeetingFolder) {
    write_chunk(meetings, "m", "a", sidecar("m", 1, "mic", "s"));
    write_chunk(meetings, "m", "b", sidecar("m", 2, "mic", "s"));
    auto chunks = scan_pending_chunks(meetings);
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(chunks.size(), 2u);

    remove_chunk_files(chunks[0]);
    EXPECT_FALSE(fs::exists(chunks[0].json_path));
    EXPECT_FALSE(fs::exists(chunks[0].audio_path));
    // The second chunk is still in the folder, so removing the first must leave the folder in
    // place.
    EXPECT_TRUE(fs::exists(meetings / "m"));

    // Removal has to carry on past a missing file: the sidecar must still go, or the folder would
    // not be empty and would stay.
    fs::remove(chunks[1].audio_path);  // audio already gone
    remove_chunk_files(chunks[1]);
    EXPECT_FALSE(fs::exists(meetings / "m"));
    remove_chunk_files(chunks[1]);  // everything gone: still no failure
}

// Counts are kept by meeting alone: m has two chunks for one server and one for another, which
// gives 3.
TEST_F(ChunkFolderTest, CountsEveryServer) {
    write_chunk(meetings, "m", "a", sidecar("m", 1, "mic", "https://one.example"));
    write_chunk(meetings, "m", "b", sidecar("m", 2, "mic", "https://one.example"));
    write_chunk(meetings, "m", "c", sidecar("m", 3, "mic", "https://two.example"));
    write_chunk(meetings, "n", "a", sidecar("n", 1, "mic", "https://two.example"));
    EXPECT_EQ(pending_counts(meetings), (PendingCounts{{"m", 3}, {"n", 1}}));
}

TEST_F(ChunkFolderTest, LinksInTheMeetingsFolderAreNeverFollowed) {
    const fs::path elsewhere = dir.folder("elsewhere");  // the user's own files, outside the meetings folder
    write_chunk(elsewhere, "m", "a", sidecar("m", 1, "mic", "s"));
    // Following this link would turn up a second chunk for m, so the counts below would read 2
    // instead of 1.
    fs::create_directory_symlink(elsewhere / "m", meetings / "linked");
    write_chunk(meetings, "m", "good", sidecar("m", 2, "mic", "s"));
    // The audio beside this link is a regular file, so the chunk can be left out only because its
    // sidecar is a link.
    fs::create_symlink(elsewhere / "m" / "a.json", meetings / "m" / "linked-sidecar.json");
    write_file(meetings / "m" / "linked-sidecar.m4a", "x");

    const auto chunks = scan_pending_chunks(meetings);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].json_path, meetings / "m" / "good.json");
    EXPECT_EQ(pending_counts(meetings), (PendingCounts{{"m", 1}}));

    // A chunk named through the link: removing it takes neither the link nor what it leads to.
    remove_chunk_files({sample, meetings / "linked" / "gone.m4a", meetings / "linked" / "gone.json"});
    // Removing a symbolic link succeeds even when the folder behind it still holds files, so
    // clearing away an emptied meeting folder could take the link with it unless links are told
    // apart.
    EXPECT_TRUE(fs::is_symlink(meetings / "linked"));
    EXPECT_TRUE(fs::exists(elsewhere / "m" / "a.json"));
    EXPECT_TRUE(fs::exists(elsewhere / "m" / "a.m4a"));
}

TEST_F(ChunkFolderTest, ASidecarThatIsNoRegularFileNeverBlocksTheScan) {
    ::alarm(20);  // a scan that blocks on the FIFO would hang the test; the alarm ends it instead
    fs::create_directories(meetings / "m");
    // Opening a FIFO for reading normally waits until a writer opens it, and none ever does here.
    // Its audio file is present, so a missing partner cannot be what spares the scan from opening
    // it.
    ASSERT_EQ(::mkfifo((meetings / "m" / "fifo.json").c_str(), 0600), 0);
    write_file(meetings / "m" / "fifo.m4a", "x");
    // A folder can also bear a sidecar's name. It must be passed over without costing the good
    // chunk next to it.
    fs::create_directories(meetings / "m" / "folder.json");
    write_file(meetings / "m" / "folder.m4a", "x");
    write_chunk(meetings, "m", "good", sidecar("m", 1, "mic", "s"));

    const auto chunks = scan_pending_chunks(meetings);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].json_path, meetings / "m" / "good.json");
    EXPECT_TRUE(fs::exists(meetings / "m" / "fifo.json"));  // the scan deletes nothing
    ::alarm(0);
}

TEST_F(ChunkFolderTest, AnEntryThatCannotBeReadIsSkippedNotTheWholeListing) {
    // Several meeting folders, and several chunks in one of them, so that a failed read happens before
    // most of them whatever order the file system lists them in.
    for (int i = 0; i < 5; ++i) {
        // Leaves six meeting folders: m0 to m4 with one chunk each, and "many" with five chunks of
        // sequence 0 to 4.
        const std::string id = "m" + std::to_string(i);
        write_chunk(meetings, id, "a", sidecar(id, 1, "mic", "s"));
        write_chunk(meetings, "many", "c" + std::to_string(i), sidecar("many", i, "mic", "s"));
    }
    // Counting lists the meetings folder and then each meeting's own folder, so the failure is
    // tried once at either level.
    for (const fs::path& failing : {meetings, meetings / "many"}) {
        vek_test::fail_one_read_of(failing, 2);
        const auto counts = pending_counts(meetings);
        // Without this check the test would pass just as well if the failure had never struck,
        // since the counts expected below are the full ones.
        ASSERT_TRUE(vek_test::read_failure_happened()) << failing;
        // One failed read must not end the listing: stopping there would lose whole meetings in
        // the first round and chunks of "many" in the second.
        EXPECT_EQ(counts, (PendingCounts{{"m0", 1}, {"m1", 1}, {"m2", 1}, {"m3", 1}, {"m4", 1}, {"many", 5}}))
            << failing;
    }
}

}  // namespace
}  // namespace vek_lib::meetings
