// The ten meeting commands and the background upload task, with a real runtime and a loopback service.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "loopback_peer.hpp"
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

// A chunk service on loopback that serves one connection at a time and closes each after its answer.
// The first answer waits for release_first_answer(); first_connection_closed() then tells when the client
// has closed that connection, which curl does while it finishes the exchange.
class OneAtATimePeer {
  public:
    OneAtATimePeer() : listener_(vek_test::listen_on_loopback(4, port_)), thread_([this] { serve(); }) {}
    ~OneAtATimePeer() {
        release_first_answer();
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool first_request_arrived() { return first_answer_.someone_waiting(); }
    void release_first_answer() { first_answer_.open(); }
    bool first_connection_closed() {
        return first_closed_.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    std::vector<std::string> targets() {
        std::lock_guard held(mutex_);
        return targets_;
    }

  private:
    void serve() {
        for (int connection = 0;; ++connection) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string pending;
            if (auto request = vek_test::read_raw_request(fd, pending)) {
                {
                    std::lock_guard held(mutex_);
                    targets_.push_back(vek_test::request_target(*request));
                }
                if (connection == 0) first_answer_.wait();
                static constexpr char answer[] =
                    "HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
                char rest[256];
                while (::recv(fd, rest, sizeof rest, 0) > 0) {
                }
                if (connection == 0) first_closed_signal_.set_value();
            }
            ::close(fd);
        }
    }

    int port_ = 0;
    int listener_;
    vek_test::Gate first_answer_;
    std::promise<void> first_closed_signal_;
    std::future<void> first_closed_ = first_closed_signal_.get_future();
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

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

TEST_F(MeetingCommandsTest, AFlushGoesBeforeTheRestOfABackgroundPass) {
    // Another meeting's backlog is going up, one slow chunk at a time, when a meeting ends.
    vek_test::Gate gate;
    ChunkServer server([&](const vek_test::Received& r) {
        if (r.target.find("/backlog/") != std::string::npos) gate.wait();
        return Reply{201, ""};
    });
    for (const char* stem : {"1", "2", "3"})
        write_chunk(meetings_dir, "backlog", stem, sidecar("backlog", std::stoi(stem), "mic", server.url()));
    write_chunk(meetings_dir, "ended", "1", sidecar("ended", 1, "mic", server.url()));
    state.credentials.replace({server.url(), "t"});

    auto background =
        asio::co_spawn(rt.executor(), upload_pending(state, log.sender(), std::nullopt), asio::use_future);
    ASSERT_TRUE(gate.someone_waiting());
    auto flush = asio::co_spawn(rt.executor(), meeting_flush(state, log.sender(), "ended"), asio::use_future);
    ASSERT_TRUE(vek_test::eventually([&] { return state.flushes_waiting.load() == 1; }));
    gate.open();
    background.get();
    EXPECT_EQ(flush.get().value(), json(0));
    std::vector<std::string> targets;
    for (const auto& r : server.received()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/app-api/v1/meetings/backlog/chunks",
                                                 "/app-api/v1/meetings/ended/chunks"}));
    // The background pass told of what it did and left, and its task passes again right after.
    EXPECT_EQ(log.count("meeting-pending"), 2u);
    EXPECT_EQ(log.events().back().payload, (json{{"backlog", 2}}));
    EXPECT_TRUE(state.upload_wakeup.has_stored_signal());
    EXPECT_EQ(state.flushes_waiting.load(), 0);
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

TEST(UploadTaskStop, AStopThatComesWithAnAnswerStartsNoFurtherRequest) {
    OneAtATimePeer peer;
    TempDir tmp;
    const fs::path meetings_dir = tmp.folder("data/meetings");
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", peer.url()));
    write_chunk(meetings_dir, "m", "2", sidecar("m", 2, "mic", peer.url()));

    // The client has a worker of its own, so that the test can hold the task's worker while the answer
    // comes in: the stop then reaches the pass after its answer and before it goes on.
    runtime::Runtime task_rt(1, 1);
    runtime::Runtime client_rt(1, 1);
    auto client = runtime::HttpClient::create({runtime::CONNECT_TIMEOUT, runtime::REQUEST_TIMEOUT},
                                              client_rt.executor())
                      .value();
    auto state = std::make_unique<Meetings>(meetings_dir, client);
    state->credentials.replace({peer.url(), "tok"});
    EventLog log;
    // Stopped as the program stops it: a terminal cancellation emitted on the task's strand.
    auto strand = asio::make_strand(task_rt.executor());
    asio::cancellation_signal stop;
    std::promise<void> ended_signal;
    auto ended = ended_signal.get_future();
    asio::co_spawn(
        strand, upload_task(*state, log.sender(), std::chrono::hours(1)),
        asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr) { ended_signal.set_value(); }));
    state->upload_wakeup.notify();
    ASSERT_TRUE(peer.first_request_arrived());  // the pass waits for chunk 1's answer

    vek_test::Gate task_worker;
    asio::post(task_rt.executor(), [&] { task_worker.wait(); });
    ASSERT_TRUE(task_worker.someone_waiting());
    asio::post(strand, [&] { stop.emit(asio::cancellation_type::terminal); });  // waits for the worker
    peer.release_first_answer();
    // Curl closes the connection as it finishes the exchange, and the client hands the answer on before
    // its worker takes another job: once one has run, the answer waits on the strand behind the stop.
    ASSERT_TRUE(peer.first_connection_closed());
    std::promise<void> client_worker_free;
    asio::post(client_rt.executor(), [&] { client_worker_free.set_value(); });
    client_worker_free.get_future().wait();
    task_worker.open();
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop was lost";

    // Through the same client after the stop: a request the pass had started would reach the peer first.
    const auto after = client->send_blocking(
        {.method = "GET", .url = peer.url() + "/after-stop", .headers = {}, .form = {}, .max_body = {}});
    ASSERT_TRUE(after.has_value()) << after.error().message;
    EXPECT_EQ(peer.targets(), (std::vector<std::string>{"/app-api/v1/meetings/m/chunks", "/after-stop"}));
    EXPECT_FALSE(fs::exists(meetings_dir / "m" / "1.json"));  // the answer was taken: chunk 1 is done
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "2.json"));
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "2.m4a"));
    EXPECT_TRUE(log.events().empty());
    client->shutdown();
    task_rt.stop();  // a task the stop did not end goes no further
}

}  // namespace
}  // namespace vek_lib::meetings
