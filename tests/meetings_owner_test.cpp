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
    // Ada's first minute went up, so the meeting is hers; her next one cannot go up now and stays.
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    sign_in("ada-token", "ada");
    pass();
    write_chunk(meetings_dir, "m", "b", sidecar("m", 2, "mic", server.url()));
    ada_answer = Reply{500, ""};
    pass();
    ASSERT_TRUE(fs::exists(meetings_dir / "m" / "b.json"));

    sign_in("ben-token", "ben");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ada-token", "Bearer ada-token"}));
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "b.json"));
    // Ben's pass tells of no chunk of Ada's, yet still counts it as waiting; it is not his to discard.
    EXPECT_EQ(log.count("meeting-upload-error"), 1u);
    EXPECT_EQ(log.events().back().payload, (json{{"m", 1}}));
    EXPECT_EQ(log.events().end()[-2].payload,
              (json{{"server_url", server.url()}, {"user_id", "ben"}, {"meetings", json::object()}}));

    ada_answer = Reply{201, R"({"segment":{"sequence":2}})"};
    sign_in("ada-token", "ada");
    pass();
    EXPECT_EQ(tokens_sent(),
              (std::vector<std::string>{"Bearer ada-token", "Bearer ada-token", "Bearer ada-token"}));
    EXPECT_FALSE(fs::exists(meetings_dir / "m"));
    EXPECT_EQ(log.count("meeting-segment"), 2u);
}

TEST_F(MeetingOwnerTest, AudioNobodyOwnsGoesUpWithItsOwnerWhoeverSignedOutBefore) {
    // Ben is signed in as Ada's minute turns up, and signs out before any pass saw it.
    sign_in("ben-token", "ben");
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    write_chunk(meetings_dir, "elsewhere", "a", sidecar("elsewhere", 1, "mic", "https://other.example"));
    meeting_uploads_sign_out(state);
    EXPECT_FALSE(fs::exists(meetings_dir / "m.owner"));
    EXPECT_FALSE(fs::exists(meetings_dir / "elsewhere.owner"));
    // What an older build's sign-out left: Ben's guess, which is no claim.
    write_chunk(meetings_dir, "g", "a", sidecar("g", 1, "mic", server.url()));
    vek_test::write_file(meetings_dir / "g.owner",
                         json{{"server_url", server.url()}, {"user_id", "ben"}, {"guessed", true}}.dump());

    sign_in("ada-token", "ada");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ada-token", "Bearer ada-token"}));
    EXPECT_FALSE(kept("g"));
    EXPECT_FALSE(kept("m"));
    EXPECT_TRUE(kept("elsewhere"));
    EXPECT_FALSE(fs::exists(meetings_dir / "elsewhere.owner"));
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

TEST_F(MeetingOwnerTest, AMeetingTheServiceRefusedAUserIsNotTheirsToAskForAgainInAnyRun) {
    // Ada's minutes, and nothing on disk says whose they are: Ben, signed in first, tries them.
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    write_chunk(meetings_dir, "m", "b", sidecar("m", 2, "mic", server.url()));
    sign_in("ben-token", "ben");
    pass();
    EXPECT_EQ(tokens_sent(), (std::vector<std::string>{"Bearer ben-token"}));
    EXPECT_TRUE(kept("m"));
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "b.m4a"));
    // Ben is told of no minute of a meeting that is not his: the minutes still count as on disk, and as
    // never to go with his token.
    EXPECT_EQ(log.count("meeting-upload-error"), 0u);
    EXPECT_EQ(log.events().back().payload, (json{{"m", 2}}));
    const json refused_to_ben{{"server_url", server.url()}, {"user_id", "ben"}, {"meetings", {{"m", 2}}}};
    EXPECT_EQ(log.events().end()[-2].name, "meeting-unsendable");
    EXPECT_EQ(log.events().end()[-2].payload, refused_to_ben);

    // Neither his next pass nor one of a later run asks again.
    pass();
    Meetings next_run{meetings_dir, client};
    meeting_uploads_sign_in(next_run, server.url(), "ben-token", "ben");
    run_sync(rt.executor(), upload_pending(next_run, log.sender(), std::nullopt));
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_EQ(log.events().end()[-2].payload, refused_to_ben);

    sign_in("ada-token", "ada");
    pass();
    EXPECT_EQ(tokens_sent(),
              (std::vector<std::string>{"Bearer ben-token", "Bearer ada-token", "Bearer ada-token"}));
    EXPECT_FALSE(fs::exists(meetings_dir / "m"));
    EXPECT_EQ(log.count("meeting-segment"), 2u);
}

TEST_F(MeetingOwnerTest, ARecordThatDoesNotReadIsReplacedByWhatTheServiceSays) {
    struct Case {
        const char* user;
        std::string token;
        json record;  // what the record holds after the user's pass
    };
    const std::vector<Case> cases = {
        {"ada", "ada-token", json{{"server_url", server.url()}, {"user_id", "ada"}}},
        {"ben", "ben-token", json{{"refused", {{{"server_url", server.url()}, {"user_id", "ben"}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        write_chunk(meetings_dir, "x", "a", sidecar("x", 1, "mic", server.url()));
        vek_test::write_file(meetings_dir / "x.owner", R"({"server_url":"x")");
        sign_in(c.token, c.user);
        pass();
        const auto record = vek_lib::meetings::read_regular_file(meetings_dir / "x.owner");
        ASSERT_TRUE(record);
        EXPECT_EQ(json::parse(*record), c.record);

        // Ben has no claim on Ada's folder from then on, nor on one refused to him.
        const auto sent = server.received().size();
        write_chunk(meetings_dir, "x", "b", sidecar("x", 2, "mic", server.url()));
        sign_in("ben-token", "ben");
        pass();
        EXPECT_EQ(server.received().size(), sent);
        std::error_code ec;
        fs::remove_all(meetings_dir / "x", ec);
    }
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
