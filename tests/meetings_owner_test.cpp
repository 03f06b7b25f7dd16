// Whose meeting audio goes with whose token: several users sign in to one program in turn, a loopback
// service tells their tokens apart, and the meetings folder is real.
#include <gtest/gtest.h>

#include <functional>

#include "meetings_fixture.hpp"
#include "src/meetings/commands.hpp"
#include "src/meetings/folder_entries.hpp"
#include "src/meetings/meeting_owner.hpp"

namespace vek_lib::meetings {
namespace {

namespace fs = std::filesystem;
using json = vek_lib::platform::Json;
using vek_test::ChunkServer;
using vek_test::Received;
using vek_test::Reply;
using vek_test::run_sync;
using vek_test::sidecar;
using vek_test::write_chunk;

class MeetingOwnerTest : public vek_test::MeetingsFixture {
  protected:
    // As the service answers: Ada's meetings take her minutes; to anyone else they do not exist.
    ChunkServer server{[this](const Received& r) {
        if (r.authorization == "Bearer ada-token") return ada_answer;
        return Reply{404, R"({"error":"not_found"})"};
    }};
    Reply ada_answer{201, R"({"segment":{"sequence":1}})"};

    void sign_in(const std::string& token, std::optional<std::string> user) {
        meeting_uploads_sign_out(state);
        meeting_uploads_sign_in(state, server.url(), token, std::move(user));
    }
    void pass() { run_sync(rt.executor(), upload_pending(state, log.sender(), std::nullopt)); }
    std::vector<std::string> tokens_sent() {
        std::vector<std::string> sent;
        for (const auto& r : server.received()) sent.push_back(r.authorization);
        return sent;
    }
    bool kept(const std::string& folder) { return fs::exists(meetings_dir / folder / "a.json"); }
};

TEST_F(MeetingOwnerTest, PendingAudioWaitsForItsOwnUserAndGoesUpWhenTheySignInAgain) {
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    ada_answer = Reply{500, ""};  // Ada's pass cannot send it now: it stays for later
    sign_in("ada-token", "ada");
    pass();
    ASSERT_TRUE(kept("m"));

    sign_in("ben-token", "ben");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ada-token"}));
    EXPECT_TRUE(kept("m"));
    // Ben's pass tells of no chunk of Ada's, yet still counts it as waiting.
    EXPECT_EQ(log.count("meeting-upload-error"), 1u);
    EXPECT_EQ(log.events().back().payload, (json{{"m", 1}}));

    ada_answer = Reply{201, R"({"segment":{"sequence":1}})"};
    sign_in("ada-token", "ada");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ada-token", "Bearer ada-token"}));
    EXPECT_FALSE(fs::exists(meetings_dir / "m"));
    EXPECT_EQ(log.count("meeting-segment"), 1u);
}

TEST_F(MeetingOwnerTest, AudioNoPassSawBeforeTheSignOutStaysWithTheUserWhoLeft) {
    sign_in("ada-token", "ada");
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    // Another server's audio is not Ada's to keep: her sign-out leaves it to that server's users.
    write_chunk(meetings_dir, "elsewhere", "a", sidecar("elsewhere", 1, "mic", "https://other.example"));
    sign_in("ben-token", "ben");
    pass();
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(kept("m"));
    EXPECT_FALSE(fs::exists(meetings_dir / "elsewhere.owner"));

    sign_in("ada-token", "ada");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ada-token"}));
    EXPECT_FALSE(kept("m"));
}

TEST_F(MeetingOwnerTest, AStartedMeetingIsItsUsersBeforeAnyOfItsAudioIsWritten) {
    auto started = run_sync(rt.executor(), meeting_start(state, "0f3a", server.url(), "ada-token", "ada"));
    EXPECT_EQ(started, (platform::Answer(std::unexpected(RECORDING_UNSUPPORTED))));
    EXPECT_EQ(state.credentials.copy(), (UploadCredentials{server.url(), "ada-token", "ada"}));
    write_chunk(meetings_dir, "0f3a", "a", sidecar("0f3a", 1, "mic", server.url()));

    // Ben signs in before any pass or sign-out of Ada's saw the audio.
    meeting_uploads_sign_in(state, server.url(), "ben-token", "ben");
    pass();
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(kept("0f3a"));
    EXPECT_EQ(run_sync(rt.executor(), meeting_flush(state, log.sender(), "0f3a")).value(), json(1));
    EXPECT_TRUE(server.received().empty());
}

TEST_F(MeetingOwnerTest, CredentialsWithoutAUserSendOnlyAudioNobodyOwns) {
    write_chunk(meetings_dir, "owned", "a", sidecar("owned", 1, "mic", server.url()));
    write_chunk(meetings_dir, "free", "a", sidecar("free", 1, "mic", server.url()));
    ASSERT_TRUE(claim_meeting_folder(meetings_dir, "owned", MeetingOwner{server.url(), "ada"}));
    meeting_uploads_sign_in(state, server.url(), "ada-token");
    pass();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].target, "/app-api/v1/meetings/free/chunks");
    EXPECT_TRUE(kept("owned"));
    // Nothing was claimed on the way: the folder went with its last chunk, and no record names it.
    EXPECT_FALSE(fs::exists(meetings_dir / "free"));
    EXPECT_FALSE(fs::exists(meetings_dir / "free.owner"));
}

TEST_F(MeetingOwnerTest, ARecordIsWrittenOnceAndOnlyItsOwnerSendsWhatItNames) {
    const MeetingOwner ada{server.url(), "ada"};
    EXPECT_TRUE(claim_meeting_folder(meetings_dir, "m", ada));
    EXPECT_FALSE(claim_meeting_folder(meetings_dir, "m", MeetingOwner{server.url(), "ben"}));
    // The same user id on another server is another user.
    EXPECT_FALSE(claim_meeting_folder(meetings_dir, "m", MeetingOwner{"https://other.example", "ada"}));
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    sign_in("ben-token", "ben");
    pass();
    EXPECT_TRUE(server.received().empty());
    sign_in("ada-token", "ada");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ada-token"}));
    EXPECT_FALSE(kept("m"));
}

TEST_F(MeetingOwnerTest, AGuessTheServiceDoesNotKnowKeepsTheAudioForItsOwnUser) {
    // Ada's minute, and nothing on disk says whose it is: Ben, signed in first, guesses it is his.
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    write_chunk(meetings_dir, "m", "b", sidecar("m", 2, "mic", server.url()));
    sign_in("ben-token", "ben");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ben-token"}));
    EXPECT_TRUE(kept("m"));
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "b.m4a"));
    EXPECT_FALSE(fs::exists(meetings_dir / "m.owner"));
    // Ben is told nothing of a meeting that is not his; the minutes still wait.
    EXPECT_EQ(log.count("meeting-upload-error"), 0u);
    EXPECT_EQ(log.events().back().payload, (json{{"m", 2}}));
    // Given up for the rest of the run: Ben's next pass and his sign-out leave the folder alone.
    pass();
    meeting_uploads_sign_out(state);
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_FALSE(fs::exists(meetings_dir / "m.owner"));

    sign_in("ada-token", "ada");
    pass();
    EXPECT_EQ(tokens_sent(),
              (std::vector<std::string>{"Bearer ben-token", "Bearer ada-token", "Bearer ada-token"}));
    EXPECT_FALSE(fs::exists(meetings_dir / "m"));
    EXPECT_EQ(log.count("meeting-segment"), 2u);
}

TEST_F(MeetingOwnerTest, OnlyTheRecordedOwnersGoneMeetingLosesItsAudio) {
    // Ada's guess is taken by the service, so the folder is hers: once her meeting is gone there, its
    // audio goes too. So does that of a meeting she started here.
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    sign_in("ada-token", "ada");
    pass();
    ASSERT_FALSE(fs::exists(meetings_dir / "m"));
    auto record = vek_lib::meetings::read_regular_file(meetings_dir / "m.owner");
    ASSERT_TRUE(record);
    EXPECT_EQ(json::parse(*record), (json{{"server_url", server.url()}, {"user_id", "ada"}}));
    ASSERT_TRUE(claim_meeting_folder(meetings_dir, "s", MeetingOwner{server.url(), "ada"}));

    ada_answer = Reply{404, R"({"error":"not_found"})"};
    write_chunk(meetings_dir, "m", "b", sidecar("m", 2, "mic", server.url()));
    write_chunk(meetings_dir, "s", "a", sidecar("s", 1, "mic", server.url()));
    pass();
    EXPECT_FALSE(fs::exists(meetings_dir / "m"));
    EXPECT_FALSE(fs::exists(meetings_dir / "s"));
    EXPECT_EQ(log.count("meeting-upload-error"), 2u);
}

TEST_F(MeetingOwnerTest, ARecordThatDoesNotReadHoldsNoAudio) {
    const auto record = meetings_dir / "x.owner";
    const std::vector<std::function<void()>> strangers = {
        [&] { vek_test::write_file(record, ""); },  // what a crash in the middle of a write would leave
        [&] { vek_test::write_file(record, R"({"server_url":"x")"); },
        [&] { vek_test::write_file(record, R"({"server_url":1,"user_id":"ada"})"); },
        [&] { vek_test::write_file(record, R"({"server_url":"x","user_id":"ada","guessed":"no"})"); },
        [&] { fs::create_symlink(meetings_dir / "elsewhere.owner", record); },
        [&] { fs::create_directory(record); },  // cannot be replaced: the audio goes all the same
    };
    sign_in("ada-token", "ada");
    for (std::size_t i = 0; i < strangers.size(); ++i) {
        SCOPED_TRACE(i);
        write_chunk(meetings_dir, "x", "a", sidecar("x", 1, "mic", server.url()));
        strangers[i]();
        pass();
        EXPECT_FALSE(kept("x"));
        EXPECT_EQ(log.events().back().payload, json::object());
        std::error_code ec;
        fs::remove_all(record, ec);
    }
    EXPECT_EQ(server.received().size(), strangers.size());
    EXPECT_FALSE(fs::exists(meetings_dir / "elsewhere.owner"));
}

TEST_F(MeetingOwnerTest, DiscardTakesTheRecordWithTheMeeting) {
    write_chunk(meetings_dir, "ab12", "a", sidecar("ab12", 1, "mic", server.url()));
    ASSERT_TRUE(claim_meeting_folder(meetings_dir, "ab12", MeetingOwner{server.url(), "ada"}));
    meeting_discard(state, "ab12");
    EXPECT_FALSE(fs::exists(meetings_dir / "ab12"));
    EXPECT_FALSE(fs::exists(meetings_dir / "ab12.owner"));
}

}  // namespace
}  // namespace vek_lib::meetings
