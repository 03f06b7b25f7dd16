/*
 * Saves downloads into real temporary folders and reads the results back from disk. Most tests go
 * through save_download, with a call made by raw_call and a folder resolver made by folder_at;
 * those that need to control how the body arrives or how writing goes call save_into with their
 * own body or write function. Two rules run through them: an existing file keeps its content, the
 * new one taking a numbered name instead, and a save that fails half way leaves no file behind.
 */
#include "src/downloads.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vek_lib;

using vek_test::TempDir;

// A missing file reads as an empty string, so a test that expects an empty file has to check that
// it exists too.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the next step. The folder must exist already.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds the call as the page sends it: the file as a raw body, its name in a header. Without a
// value the header is left out altogether, which is a different case from an empty one.
platform::Invocation raw_call(std::optional<std::string> header, std::string body) {
    platform::Invocation call;
    call.window_label = "main";
    call.command = "save_download";
    call.raw_body = platform::raw_body_of(std::move(body));
    if (header) call.headers["x-filename"] = *header;
    return call;
}

downloads::DownloadsFolder folder_at(fs::path path) {
    // The path is captured by value, so the resolver can outlive the argument. It neither checks
    // nor creates the folder; that is left to the saver.
    return [path] { return std::expected<fs::path, std::string>(path); };
}

// One header value and the name that the saved file must end up with, given the files already
// there.
struct NameCase {
    const char* label;
    std::optional<std::string> header;  // the "x-filename" value as sent
    std::vector<std::string> existing;  // files already in the Downloads folder
    std::string saved_as;
};

// Test listings name the case by its label rather than by its bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class SavedName : public testing::TestWithParam<NameCase> {};

// Runs once for each name case and checks the answer, the file on disk and everything that was in
// the folder before.
TEST_P(SavedName, LandsUnderTheCleanedFreeNameAndLeavesOthersAlone) {
    const auto& c = GetParam();
    TempDir home;
    auto folder = home.path / "Downloads";  // missing: the saver creates it
    fs::create_directories(folder);
    // Each old file holds its own name, so an overwritten or swapped file would show in the check
    // below.
    for (const auto& name : c.existing) write_file(folder / name, "old " + name);
    // Without old files the folder is taken away again, so these cases also cover a Downloads
    // folder that does not exist yet.
    if (c.existing.empty()) fs::remove(folder);

    auto saved = downloads::save_download(raw_call(c.header, "new bytes"), folder_at(folder));

    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(saved->name, c.saved_as);
    EXPECT_EQ(saved->path, (folder / c.saved_as).string());
    EXPECT_EQ(read_file(folder / c.saved_as), "new bytes");
    for (const auto& name : c.existing) EXPECT_EQ(read_file(folder / name), "old " + name);
    // Exactly one file more than before, so a leftover temporary file would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), c.existing.size() + 1);
}

// Percent escapes are decoded before the path is cut: "a%2Fb%5Cc.txt" becomes "a/b\c.txt", and the
// part after the last separator is "c.txt". Forbidden characters and controls become "_". A broken
// escape, bytes that are not UTF-8, raw non-ASCII bytes or a name with nothing left give
// "download". Numbers start at 2 and go before the last dot, so "archive.tar.gz" becomes
// "archive.tar 2.gz".
INSTANTIATE_TEST_SUITE_P(
    Names, SavedName,
    testing::Values(NameCase{"plain", "report.pdf", {}, "report.pdf"},
                    NameCase{"taken once", "report.pdf", {"report.pdf"}, "report 2.pdf"},
                    NameCase{"taken twice", "report.pdf", {"report.pdf", "report 2.pdf"}, "report 3.pdf"},
                    NameCase{"last dot splits", "archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
                    NameCase{"no extension", "README", {"README"}, "README 2"},
                    NameCase{"no header", std::nullopt, {"download"}, "download 2"},
                    NameCase{"empty header", "", {"download"}, "download 2"},
                    NameCase{"both separators", "a%2Fb%5Cc.txt", {}, "c.txt"},
                    NameCase{"ends in separator", "dir%2F", {}, "download"},
                    NameCase{"climbing out", "..%2F..%2Fevil.exe", {}, "evil.exe"},
                    NameCase{"raw climbing out", "../../evil.exe", {}, "evil.exe"},
                    NameCase{"seven forbidden", "%3A%2A%3F%22%3C%3E%7C.txt", {}, "_______.txt"},
                    NameCase{"seven forbidden raw", ":*?\"<>|.txt", {}, "_______.txt"},
                    NameCase{"dots and blanks", ". . .%20.", {}, "download"},
                    NameCase{"leading dots", "...hidden", {}, "hidden"},
                    NameCase{"dotted tail", "notes. . .", {}, "notes"},
                    NameCase{"blank behind leading dot", ". x.txt", {}, " x.txt"},
                    NameCase{"trailing percent", "x.txt%", {}, "download"},
                    NameCase{"percent and one digit", "x.txt%4", {}, "download"},
                    NameCase{"percent and non-hex", "x%zz.txt", {}, "download"},
                    NameCase{"lone FF", "%FF", {}, "download"},
                    NameCase{"overlong UTF-8", "%C0%AFx", {}, "download"},
                    NameCase{"raw non-ASCII", "\xC3\xA9t\xC3\xA9.txt", {}, "download"},
                    NameCase{"percent-encoded UTF-8", "%C3%A9t%C3%A9.txt", {}, "\xC3\xA9t\xC3\xA9.txt"},
                    NameCase{"plus stays", "a+b.txt", {}, "a+b.txt"},
                    NameCase{"tab is a control", "a\tb.txt", {}, "a_b.txt"},
                    NameCase{"C1 control", "a%C2%85b", {}, "a_b"},
                    NameCase{"unicode white space trimmed", "%E2%80%83x.txt%E3%80%80", {}, "x.txt"},
                    NameCase{"device name unchanged", "CON", {}, "CON"}),
    [](const auto& info) {
        // GoogleTest accepts just letters, digits and underscores in these names and needs them
        // unique, so two labels must still differ once their other characters are replaced.
        std::string name;
        for (char ch : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// The file goes into the folder under its true bytes; just the answer is made printable. The JSON
// library refuses to write a string that is not UTF-8, so without the replacement dump would
// throw.
TEST(SaveDownload, FolderNameThatIsNotTextIsAnsweredWithReplacementCharacters) {
    TempDir home;
    auto folder = home.path / "Downl\xFFoads";
    auto saved = downloads::save_download(raw_call("r.pdf", "x"), folder_at(folder));
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_file(folder / "r.pdf"), "x");
    auto json = downloads::to_json(*saved);
    // Compares the exact text, so "path" has to come before "name".
    EXPECT_EQ(json.dump(), R"({"path":")" + (home.path / "Downl\xEF\xBF\xBDoads" / "r.pdf").string() +
                               R"(","name":"r.pdf"})");
}

// A call with JSON arguments has no raw body. It is refused before the folder is created, as the
// last check shows.
TEST(SaveDownload, RefusesJsonArgumentsAndWritesNothing) {
    TempDir home;
    platform::Invocation call;
    call.command = "save_download";
    call.args = {{"name", "x.txt"}};
    auto saved = downloads::save_download(call, folder_at(home.path / "Downloads"));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "the file arrived in an unexpected shape");
    EXPECT_FALSE(fs::exists(home.path / "Downloads"));
}

TEST(SaveDownload, EmptyBodyMakesAnEmptyFile) {
    TempDir home;
    auto saved = downloads::save_download(raw_call("empty.bin", ""), folder_at(home.path));
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // Checked separately because read_file cannot tell an empty file from a missing one.
    EXPECT_TRUE(fs::is_regular_file(home.path / "empty.bin"));
    EXPECT_EQ(fs::file_size(home.path / "empty.bin"), 0u);
}

// Covers both ways of having no folder: the resolver fails, or the path it gives cannot be
// created.
TEST(SaveDownload, PassesFolderErrorsOn) {
    TempDir home;
    auto unresolved = [] { return std::expected<fs::path, std::string>(std::unexpected("unknown path")); };
    auto saved = downloads::save_download(raw_call("a.txt", "x"), unresolved);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "unknown path");

    write_file(home.path / "taken", "a file where the folder should be");
    // A regular file stands where a parent folder is needed. The message comes from the system, so
    // the test asks just that there is one.
    saved = downloads::save_download(raw_call("a.txt", "x"), folder_at(home.path / "taken" / "Downloads"));
    ASSERT_FALSE(saved.has_value());
    EXPECT_FALSE(saved.error().empty());
    EXPECT_EQ(read_file(home.path / "taken"), "a file where the folder should be");
}

// The plain name is the first attempt and the numbers run from 2 up to the limit, so these files
// occupy every name the saver may try. The last two checks place that limit at 9999: the name with
// 9999 was taken, and 10000 was not tried.
TEST(SaveDownload, GivesUpAfterTheLastNumberedName) {
    TempDir home;
    write_file(home.path / "a.txt", "old");
    for (int i = 2; i <= downloads::MAX_NAME_ATTEMPTS; ++i)
        write_file(home.path / ("a " + std::to_string(i) + ".txt"), "old");
    auto saved = downloads::save_download(raw_call("a.txt", "new"), folder_at(home.path));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "too many files with this name");
    EXPECT_FALSE(fs::exists(home.path / "a 10000.txt"));
    EXPECT_EQ(read_file(home.path / "a 9999.txt"), "old");
}

TEST(SaveDownload, NameTheFileSystemRefusesStopsAtTheFirstAttempt) {
    TempDir home;
    // 300 bytes is more than common file systems allow for one name, which is 255.
    std::string too_long(300, 'n');
    auto saved = downloads::save_download(raw_call(too_long, "x"), folder_at(home.path));
    ASSERT_FALSE(saved.has_value());
    // The system's own error must come through. Treating it like a taken name would go through all
    // the numbers and end with "too many files with this name".
    EXPECT_EQ(saved.error(), std::error_code(ENAMETOOLONG, std::system_category()).message());
    EXPECT_TRUE(fs::is_empty(home.path));
}

TEST(SaveDownload, FailedWriteTakesThePartialFileBack) {
    TempDir home;
    // A file-size limit makes the write fail half way, as a full disk would.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write fails with EFBIG instead.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Lowers just the soft limit, so the old value can be put back without special rights. 16
    // bytes out of 4096 let the file be started but not finished.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto saved = downloads::save_download(raw_call("big.bin", std::string(4096, 'x')), folder_at(home.path));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, old_handler);

    // The checks wait until the limit and the signal handler are restored. Both apply to the whole
    // process, and a failing ASSERT returns at once, which would leave them in place for later
    // tests.
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), std::error_code(EFBIG, std::system_category()).message());
    EXPECT_TRUE(fs::is_empty(home.path));
}

// A body that comes in the given pieces, then fails when `fails_after` is set.
class PiecesBody final : public platform::RawBody {
  public:
    PiecesBody(std::vector<std::string> pieces, bool fails_after)
        : pieces_(std::move(pieces)), fails_after_(fails_after) {}
    // Hands out one piece a call, however large the buffer is, so the saver has to cope with short
    // reads. After the last piece it gives 0 for the end, or the error, and repeats that if asked
    // again.
    std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
        if (next_ == pieces_.size()) {
            if (fails_after_) return std::unexpected(std::string("the page went away"));
            return 0;
        }
        const std::string& piece = pieces_[next_++];
        // A piece is copied whole and not split over two reads, so it must fit into the buffer
        // that the saver offers.
        EXPECT_LE(piece.size(), buffer.size());
        std::copy(piece.begin(), piece.end(), buffer.begin());
        return piece.size();
    }

  private:
    std::vector<std::string> pieces_;
    bool fails_after_;
    // Index of the next piece to hand out; equal to the number of pieces once all are gone.
    std::size_t next_ = 0;
};

// A short read is not the end of the body: the single byte in the middle must not stop the saver.
TEST(SaveDownload, BodyReadInPiecesLandsWhole) {
    TempDir home;
    // A very large, a tiny and a middling piece, each of its own letter, so a lost, repeated or
    // misplaced piece changes the result.
    std::vector<std::string> pieces = {std::string(3 * 1024 * 1024, 'a'), "b", std::string(70000, 'c')};
    PiecesBody body(pieces, false);
    auto saved = downloads::save_into(home.path, "big.bin", body, ::write);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_file(home.path / "big.bin"), pieces[0] + pieces[1] + pieces[2]);
}

// The first piece arrives before the error, so the file has been started by then. The body's error
// text must reach the caller unchanged, and the file must be gone.
TEST(SaveDownload, BodyThatCannotBeReadTakesThePartialFileBack) {
    TempDir home;
    PiecesBody body({"first part"}, true);
    auto saved = downloads::save_into(home.path, "cut.bin", body, ::write);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "the page went away");
    EXPECT_TRUE(fs::is_empty(home.path));
}

TEST(SaveDownload, WriteThatTakesNothingIsAnErrorNotAnEndlessRetry) {
    // Some FUSE file systems answer a write with 0: no progress, and no error number either.
    TempDir home;
    int calls = 0;
    // Stands in for the system's write and has its signature. It counts the calls, so the test can
    // tell a single attempt from a retry.
    auto takes_nothing = [&calls](int, const void*, std::size_t) -> ssize_t {
        ++calls;
        return calls < 1000 ? 0 : -1;  // the old loop would still be asking; stop it all the same
    };
    platform::BytesBody body("some bytes");
    auto saved = downloads::save_into(home.path, "stuck.bin", body, takes_nothing);
    ASSERT_FALSE(saved.has_value());
    // A write that returns 0 sets no errno, so the saver has to supply an error itself, and EIO is
    // the one expected.
    EXPECT_EQ(saved.error(), std::error_code(EIO, std::system_category()).message());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fs::is_empty(home.path));
}

// Looking for a free name and then creating it in a separate step would let two threads choose the
// same one. Here 4 threads save 20 files each, and all 80 must land under their own names.
TEST(SaveDownload, SavesOfOneNameAtOnceEndUnderDifferentNames) {
    TempDir home;
    constexpr int per_thread = 20;
    std::vector<std::vector<std::string>> names(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < names.size(); ++t) {
        // The thread number is copied because the loop changes it. Everything else is used by
        // reference, which holds because the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                auto body = "thread " + std::to_string(t) + " save " + std::to_string(i);
                auto saved = downloads::save_download(raw_call("same.txt", body), folder_at(home.path));
                // Each thread appends to its own list, so no lock is needed. An entry joins the
                // name and the body that was saved under it, as in "same 2.txt=thread 1 save 0".
                names[t].push_back(saved ? saved->name + "=" + body : "error: " + saved.error());
            }
        });
    }
    // All threads must have finished before their lists are read.
    for (auto& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (const auto& list : names) {
        for (const auto& entry : list) {
            auto eq = entry.find('=');
            ASSERT_NE(eq, std::string::npos) << entry;
            // The file must hold the body of the very save that reported its name, so a save that
            // overwrote another is found even if the names look right.
            EXPECT_EQ(read_file(home.path / entry.substr(0, eq)), entry.substr(eq + 1));
            distinct.insert(entry.substr(0, eq));
        }
    }
    EXPECT_EQ(distinct.size(), names.size() * per_thread);
}

}  // namespace
