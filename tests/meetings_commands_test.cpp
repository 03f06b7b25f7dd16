// The ten meeting commands and the background upload task, with a real runtime and a loopback service.
#include <gtest/gtest.h>

#include "meetings_fixture.hpp"
#include "src/meetings/commands.hpp"
#include "src/runtime/runtime.hpp"

namespace vek_lib::meetings {
namespace {

namespace fs = std::filesystem;
using json = vek_lib::platform::Json;
using vek_test::ChunkServer;
using vek_test::EventLog;
using vek_test::Reply;
using vek_test::run_sync;
using vek_test::sidecar;
using vek_test::TempDir;
using vek_test::write_chunk;

class MeetingCommandsTest : public vek_test::MeetingsFixture {};

TEST(MeetingIdTest, Rule) {
    const std::pair<std::string, bool> cases[] = {
        {"0f3A-9c", true},
        {std::string(64, 'a'), true},
        {"-", true},
        {"", false},
        {std::string(65, 'a'), false},
        {"abcg", false},
        {"a b", false},
        {"a.b", false},
        {"a/b", false},
        {"\xC3\xA9", false},
        {"ABCDEF0123456789", true},
    };
    for (const auto& [id, ok] : cases) EXPECT_EQ(is_meeting_id(id), ok) << id;
}

TEST_F(MeetingCommandsTest, StartStoresCredentialsOnlyForAMeetingIdAndAlwaysFails) {
    auto answer = run_sync(rt.executor(), meeting_start(state, "0f3A-9c", "https://a.example", "t1"));
    EXPECT_EQ(answer, (platform::Answer(std::unexpected("Recording works in the Mac app for now."))));
    EXPECT_EQ(state.credentials.copy(), (UploadCredentials{"https://a.example", "t1"}));
    EXPECT_FALSE(state.upload_wakeup.has_stored_signal());

    for (const std::string& id : {std::string(), std::string(65, 'a'), std::string("0g")}) {
        answer = run_sync(rt.executor(), meeting_start(state, id, "https://b.example", "t2"));
        EXPECT_EQ(answer, (platform::Answer(std::unexpected("That is not a meeting.")))) << id;
        EXPECT_EQ(state.credentials.copy(), (UploadCredentials{"https://a.example", "t1"})) << id;
    }
}

TEST_F(MeetingCommandsTest, FixedAnswers) {
    EXPECT_EQ(to_json(RecorderStatus{}).dump(),
              R"({"supported":false,"microphone":"denied","screen":"denied","recording":null})");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            meeting_recorder_status().value(),
            json::parse(R"({"supported":false,"microphone":"denied","screen":"denied","recording":null})"));
    for (const char* kind : {"microphone", "screen", "camera", ""})
        EXPECT_EQ(run_sync(rt.executor(), meeting_request_permission(kind)).value(), json("denied"));
    EXPECT_EQ(meeting_open_settings("microphone").value(), json(nullptr));
    EXPECT_EQ(meeting_pending(state).value(), json::object());
}

TEST_F(MeetingCommandsTest, SignInAndOut) {
    EXPECT_EQ(meeting_uploads_sign_in(state, "https://a.example", "t").value(), json(nullptr));
    EXPECT_EQ(state.credentials.copy(), (UploadCredentials{"https://a.example", "t"}));
    EXPECT_TRUE(state.upload_wakeup.has_stored_signal());
    EXPECT_EQ(meeting_uploads_sign_out(state).value(), json(nullptr));
    EXPECT_FALSE(state.credentials.copy().has_value());
    EXPECT_EQ(run_sync(rt.executor(), meeting_stop(state)).value(), json(nullptr));
    EXPECT_TRUE(state.upload_wakeup.has_stored_signal());
}

TEST_F(MeetingCommandsTest, DiscardRemovesOnlyAValidMeetingFolder) {
    write_chunk(meetings_dir, "ab12", "1", sidecar("ab12", 1, "mic", "s"));
    write_chunk(meetings_dir, "a.b", "1", sidecar("a.b", 1, "mic", "s"));
    write_chunk(meetings_dir / "x", "y", "1", sidecar("y", 1, "mic", "s"));
    // Beside the meetings folder: what an id that climbs out of it would reach first.
    vek_test::write_file(meetings_dir.parent_path() / "beside.txt", "mine");
    for (const std::string& id :
         std::vector<std::string>{"a.b", "x/y", "..", "../meetings", "../..", ".", "./ab12", "nofolder"})
        EXPECT_EQ(meeting_discard(state, id).value(), json(nullptr)) << id;
    EXPECT_TRUE(fs::exists(meetings_dir.parent_path() / "beside.txt"));
    EXPECT_TRUE(fs::exists(meetings_dir / "ab12" / "1.json"));
    EXPECT_TRUE(fs::exists(meetings_dir / "a.b" / "1.json"));
    EXPECT_TRUE(fs::exists(meetings_dir / "x" / "y" / "1.json"));
    EXPECT_EQ(meeting_pending(state).value(), (json{{"a.b", 1}, {"ab12", 1}}));
    EXPECT_EQ(meeting_discard(state, "ab12").value(), json(nullptr));
    EXPECT_FALSE(fs::exists(meetings_dir / "ab12"));
    EXPECT_EQ(meeting_pending(state).value(), (json{{"a.b", 1}}));
}

TEST_F(MeetingCommandsTest, FlushSignedOutCountsWithoutSending) {
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", "https://a.example"));
    write_chunk(meetings_dir, "m", "2", sidecar("m", 2, "mic", "https://b.example"));
    write_chunk(meetings_dir, "n", "1", sidecar("n", 1, "mic", "https://a.example"));
    EXPECT_EQ(run_sync(rt.executor(), meeting_flush(state, log.sender(), "m")).value(), json(2));
    EXPECT_EQ(run_sync(rt.executor(), meeting_flush(state, log.sender(), "zz")).value(), json(0));
    EXPECT_TRUE(log.events().empty());
}

TEST_F(MeetingCommandsTest, FlushWaitsForARunningPass) {
    vek_test::Gate gate;
    ChunkServer server([&](const vek_test::Received& r) {
        if (r.target.find("/slow/") != std::string::npos) gate.wait();
        return Reply{201, ""};
    });
    write_chunk(meetings_dir, "slow", "1", sidecar("slow", 1, "mic", server.url()));
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    write_chunk(meetings_dir, "m", "2", sidecar("m", 2, "mic", "https://elsewhere.example"));
    state.credentials.replace({server.url(), "t"});

    auto background =
        asio::co_spawn(rt.executor(), upload_pending(state, log.sender(), "slow"), asio::use_future);
    ASSERT_TRUE(gate.someone_waiting());
    auto flush = asio::co_spawn(rt.executor(), meeting_flush(state, log.sender(), "m"), asio::use_future);
    // The pass holds the lock, yet the workers stay free for other tasks.
    EXPECT_EQ(run_sync(rt.executor(), meeting_request_permission("x")).value(), json("denied"));
    EXPECT_EQ(flush.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(server.received().size(), 1u);

    gate.open();
    background.get();
    EXPECT_EQ(flush.get().value(), json(1));  // the chunk for another server stays and counts
    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].target, "/app-api/v1/meetings/m/chunks");
    EXPECT_EQ(log.count("meeting-pending"), 2u);
}

TEST_F(MeetingCommandsTest, QuickSignInsGiveOnePassAndAtMostOneMore) {
    // A chunk that always fails and stays, so every pass makes one request.
    ChunkServer server([](const auto&) { return Reply{500, ""}; });
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    runtime::spawn(rt, upload_task(state, log.sender()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the task start waiting
    EXPECT_TRUE(log.events().empty());

    // Three, so that signals that were counted rather than kept as one would show as a third pass.
    meeting_uploads_sign_in(state, server.url(), "a");
    meeting_uploads_sign_in(state, server.url(), "b");
    meeting_uploads_sign_in(state, server.url(), "c");
    ASSERT_TRUE(vek_test::eventually([&] { return log.count("meeting-pending") >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto passes = log.count("meeting-pending");
    EXPECT_GE(passes, 1u);
    EXPECT_LE(passes, 2u);
}

TEST_F(MeetingCommandsTest, SignInDuringAPassGivesASecondPassWithTheNewCredentials) {
    vek_test::Gate gate;
    ChunkServer server([&](const vek_test::Received& r) {
        if (r.authorization == "Bearer old") gate.wait();
        return Reply{500, ""};
    });
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    runtime::spawn(rt, upload_task(state, log.sender()));
    meeting_uploads_sign_in(state, server.url(), "old");
    ASSERT_TRUE(gate.someone_waiting());
    meeting_uploads_sign_in(state, server.url(), "new");
    EXPECT_EQ(server.received().size(), 1u);
    gate.open();
    ASSERT_TRUE(vek_test::eventually([&] { return server.received().size() >= 2; }));
    EXPECT_EQ(server.received()[1].authorization, "Bearer new");
    ASSERT_TRUE(vek_test::eventually([&] { return log.count("meeting-pending") == 2; }));
}

TEST_F(MeetingCommandsTest, TaskRunsAPassWhenTheIntervalEnds) {
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    state.credentials.replace({server.url(), "t"});  // stored without a wake-up
    runtime::spawn(rt, upload_task(state, log.sender(), std::chrono::milliseconds(1500)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.received().empty());  // no pass at start
    ASSERT_TRUE(vek_test::eventually([&] { return log.count("meeting-pending") == 1; }));
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_FALSE(fs::exists(meetings_dir / "m"));
}

}  // namespace
}  // namespace vek_lib::meetings
