// The sidecar reader and the scan of the meetings folder, on real files in a temporary folder.
#include <gtest/gtest.h>

#include "meetings_support.hpp"
#include "src/meetings/chunk_folder.hpp"

namespace vek_lib::meetings {
namespace {

namespace fs = std::filesystem;
using vek_test::sidecar;
using vek_test::TempDir;
using vek_test::write_chunk;
using vek_test::write_file;

const ChunkMeta sample{"m", 3, "mic", 180000, 60000, "https://vek.example"};

struct SidecarCase {
    const char* what;
    std::string text;
    bool readable;
};

TEST(ChunkMetaTest, ReadingRules) {
    const std::string object =
        R"({"meeting_id":"m","sequence":3,"source":"mic","offset_ms":180000,"duration_ms":60000,"server_url":"https://vek.example"})";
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
        const bool same_values = std::string_view(c.what).find("sequence") == std::string_view::npos &&
                                 std::string_view(c.what).find("duration") == std::string_view::npos;
        if (parsed && same_values) {
            EXPECT_EQ(*parsed, sample) << c.what;
        }
        if (!parsed) {
            EXPECT_FALSE(parsed.error().empty()) << c.what;
        }
    }
}

TEST(ChunkFolderTest, MissingOrEmptyFolderHasNothingPending) {
    TempDir dir;
    EXPECT_TRUE(scan_pending_chunks(dir.path / "absent").empty());
    EXPECT_TRUE(scan_pending_chunks(dir.path).empty());
    EXPECT_TRUE(pending_counts(dir.path).empty());
}

TEST(ChunkFolderTest, FindsOnlyCompleteChunksOneLevelDown) {
    TempDir dir;
    const std::string meta = sidecar("m2", 1, "mic", "s");
    write_chunk(dir.path, "m1", "good", meta);                         // found, for meeting m2
    write_chunk(dir.path, "m1", "a.b", sidecar("m2", 2, "mic", "s"));  // a.b.json pairs with a.b.m4a
    write_file(dir.path / "m1" / "lonely.json", meta);                 // no audio
    write_chunk(dir.path, "m1", "broken", "{not json");                // stuck
    write_file(dir.path / "m1" / "upper.JSON", meta);
    write_file(dir.path / "m1" / "upper.m4a", "x");
    write_file(dir.path / "m1" / ".json", meta);
    write_file(dir.path / "m1" / ".m4a", "x");
    write_file(dir.path / "m1" / "part.json.part", meta);
    write_file(dir.path / "m1" / "part.m4a", "x");
    write_chunk(dir.path, "m1/deeper", "deep", meta);  // two levels down
    write_file(dir.path / "top.json", meta);           // directly in the meetings folder
    write_file(dir.path / "top.m4a", "x");

    const auto chunks = scan_pending_chunks(dir.path);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].json_path, dir.path / "m1" / "good.json");
    EXPECT_EQ(chunks[0].audio_path, dir.path / "m1" / "good.m4a");
    EXPECT_EQ(chunks[0].meta.meeting_id, "m2");
    EXPECT_EQ(chunks[1].audio_path, dir.path / "m1" / "a.b.m4a");
    EXPECT_EQ(pending_counts(dir.path), (PendingCounts{{"m2", 2}}));
    // The scan deletes nothing.
    EXPECT_TRUE(fs::exists(dir.path / "m1" / "lonely.json"));
    EXPECT_TRUE(fs::exists(dir.path / "m1" / "broken.json"));
}

TEST(ChunkFolderTest, OrdersByMeetingThenSequenceThenSource) {
    TempDir dir;
    write_chunk(dir.path, "x", "1", sidecar("m", 10, "mic", "s"));
    write_chunk(dir.path, "y", "2", sidecar("m", 2, "other", "s"));
    write_chunk(dir.path, "z", "3", sidecar("m", 2, "mic", "s"));
    write_chunk(dir.path, "w", "4", sidecar("l", 99, "mic", "s"));
    write_chunk(dir.path, "v", "5", sidecar("ab", 0, "mic", "s"));
    write_chunk(dir.path, "u", "6", sidecar("a", 5, "mic", "s"));
    std::vector<std::tuple<std::string, unsigned, std::string>> order;
    for (const auto& c : scan_pending_chunks(dir.path))
        order.emplace_back(c.meta.meeting_id, c.meta.sequence, c.meta.source);
    const decltype(order) expected = {{"a", 5, "mic"}, {"ab", 0, "mic"},  {"l", 99, "mic"},
                                      {"m", 2, "mic"}, {"m", 2, "other"}, {"m", 10, "mic"}};
    EXPECT_EQ(order, expected);
}

TEST(ChunkFolderTest, RemovingTheLastChunkRemovesItsMeetingFolder) {
    TempDir dir;
    write_chunk(dir.path, "m", "a", sidecar("m", 1, "mic", "s"));
    write_chunk(dir.path, "m", "b", sidecar("m", 2, "mic", "s"));
    auto chunks = scan_pending_chunks(dir.path);
    ASSERT_EQ(chunks.size(), 2u);

    remove_chunk_files(chunks[0]);
    EXPECT_FALSE(fs::exists(chunks[0].json_path));
    EXPECT_FALSE(fs::exists(chunks[0].audio_path));
    EXPECT_TRUE(fs::exists(dir.path / "m"));

    fs::remove(chunks[1].audio_path);  // audio already gone
    remove_chunk_files(chunks[1]);
    EXPECT_FALSE(fs::exists(dir.path / "m"));
    remove_chunk_files(chunks[1]);  // everything gone: still no failure
}

TEST(ChunkFolderTest, CountsEveryServer) {
    TempDir dir;
    write_chunk(dir.path, "m", "a", sidecar("m", 1, "mic", "https://one.example"));
    write_chunk(dir.path, "m", "b", sidecar("m", 2, "mic", "https://one.example"));
    write_chunk(dir.path, "m", "c", sidecar("m", 3, "mic", "https://two.example"));
    write_chunk(dir.path, "n", "a", sidecar("n", 1, "mic", "https://two.example"));
    EXPECT_EQ(pending_counts(dir.path), (PendingCounts{{"m", 3}, {"n", 1}}));
}

}  // namespace
}  // namespace vek_lib::meetings
