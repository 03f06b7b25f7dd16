// Upload passes against a real HTTP service on loopback, which parses each multipart body itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "meetings_fixture.hpp"
#include "src/meetings/upload.hpp"
#include "src/runtime/runtime.hpp"

namespace vek_lib::meetings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vek_test::ChunkServer;
using vek_test::EventLog;
using vek_test::Reply;
using vek_test::sidecar;
using vek_test::TempDir;
using vek_test::write_chunk;

// Runs whole upload passes over chunks written to a temporary folder, then checks three results:
// the requests the loopback service got, the files left on disk and the events logged. A test
// usually starts a service, writes chunks whose sidecars name its URL, signs in with that same
// text, and calls pass(). The two URLs have to match, because a chunk recorded for another server
// is left alone. The log is never cleared, so tests with several passes count events from the
// start of the test or look at the last one.
class UploadPassTest : public vek_test::MeetingsFixture {
  protected:
    void sign_in(const std::string& url, const std::string& token = "tok") {
        // Sets the credentials directly and gives no user id, so these tests deal only with tokens
        // and servers, not with who owns a meeting.
        state.credentials.replace({url, token});
    }
    void pass(std::optional<std::string> filter = std::nullopt) {
        // Blocks the test thread until the coroutine has ended on the runtime's threads, so files
        // and events can be checked right after without polling.
        vek_test::run_sync(rt.executor(), upload_pending(state, log.sender(), std::move(filter)));
    }
    std::vector<std::string> names() {
        std::vector<std::string> n;
        for (const auto& e : log.events()) n.push_back(e.name);
        return n;
    }
};

// Without credentials a pass ends before it reports anything: not even the "meeting-pending" event
// that closes a signed-in pass goes out.
TEST_F(UploadPassTest, SignedOutSendsNothing) {
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
    pass();
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(log.events().empty());
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "a.json"));
}

TEST_F(UploadPassTest, RequestCarriesTheChunkAsMultipart) {
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    // The audio starts with a NUL byte, so its length of 5 is given explicitly; built from the
    // bare literal, the string would be empty and the check of binary content would prove nothing.
    write_chunk(meetings_dir, "0f3a", "a", sidecar("0f3a", 7, "mic", server.url(), 180000, 60000),
                std::string("\0\x01m4a", 5));
    sign_in(server.url(), "secret-token");
    pass();
    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/app-api/v1/meetings/0f3a/chunks");
    EXPECT_EQ(got[0].authorization, "Bearer secret-token");
    EXPECT_EQ(got[0].accept, "application/json");
    EXPECT_TRUE(got[0].content_type.starts_with("multipart/form-data; boundary=")) << got[0].content_type;
    // Four plain fields and the audio. The loop below also fixes their order, which other tests
    // here rely on when they read the sequence from parts[0].
    ASSERT_EQ(got[0].parts.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"sequence", "7"}, {"source", "mic"}, {"offset_ms", "180000"}, {"duration_ms", "60000"}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(got[0].parts[i].name, fields[i].first);
        EXPECT_EQ(got[0].parts[i].content, fields[i].second);
        // A part with a filename would count as a file upload, so the plain fields must have none.
        EXPECT_TRUE(got[0].parts[i].filename.empty());
    }
    EXPECT_EQ(got[0].parts[4].name, "audio");
    // The name is built from the sidecar's source and sequence, "mic" and 7, and not from the file
    // on disk, which is a.m4a.
    EXPECT_EQ(got[0].parts[4].filename, "mic-7.m4a");
    EXPECT_EQ(got[0].parts[4].content_type, "audio/mp4");
    EXPECT_EQ(got[0].parts[4].content, std::string("\0\x01m4a", 5));
}

TEST_F(UploadPassTest, LargeChunkGoesWithoutAskingThePeerFirst) {
    // Curl would add "Expect: 100-continue" to a body over 1 MiB; a peer that ignores it costs a
    // second per chunk, and some answer 417.
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    // 2 MiB, well over the size at which curl would add the header.
    const std::string audio(2 * 1024 * 1024, 'a');
    write_chunk(meetings_dir, "m", "a", sidecar("m", 1, "mic", server.url()), audio);
    sign_in(server.url());
    pass();
    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    // httplib gives an empty string for a header that was not sent.
    EXPECT_EQ(got[0].expect, "");
    ASSERT_EQ(got[0].parts.size(), 5u);
    EXPECT_EQ(got[0].parts[4].content.size(), audio.size());
    EXPECT_FALSE(fs::exists(meetings_dir / "m" / "a.m4a"));
}

struct StatusCase {
    int status;
    std::string body;
    // Whether the sidecar, the audio and their folder are all still there after the pass; the
    // folder goes with its last chunk.
    bool kept;
    json event;  // the one event before "meeting-pending"
};

TEST_F(UploadPassTest, AnswersDecideWhatHappensToTheChunk) {
    // These two texts stand in when the answer brings no message of its own; 404 and the 5xx
    // answers have their own wording.
    const std::string refused = "Vek could not take this minute, so it was not sent.";
    const std::string again = "This minute did not upload. It will be sent again.";
    // Builds the payload of a "meeting-upload-error" event; the meeting is "m" in every case.
    auto outcome = [](int status, const char* code, const std::string& message, bool retry) {
        return json{{"meeting_id", "m"},
                    {"status", status},
                    {"code", code},
                    {"message", message},
                    {"will_retry", retry}};
    };
    // Any 2xx here removes the chunk, even when the body gives no usable segment. 404, 413, 422
    // and a 409 whose error is exactly "meeting_closed" drop it for good; "Meeting_Closed" differs
    // in case, so that chunk stays for another try. A field of the wrong type counts as absent:
    // {"error":7,"message":false} gives code "error" and the stock text, while an empty message
    // string is passed on as it is. In the 202 case the invalid byte FF comes out as U+FFFD, which
    // is EF BF BD in UTF-8.
    const StatusCase cases[] = {
        {201, "", false, {{"meeting_id", "m"}, {"segment", nullptr}}},
        {200,
         R"({"segment":{"text":"hello","start_ms":0}})",
         false,
         {{"meeting_id", "m"}, {"segment", {{"text", "hello"}, {"start_ms", 0}}}}},
        {200, "[1,2]", false, {{"meeting_id", "m"}, {"segment", nullptr}}},
        {202,
         "{\"segment\":\"a\xFF"
         "b\"}",
         false,
         {{"meeting_id", "m"},
          {"segment",
           "a\xEF\xBF\xBD"
           "b"}}},
        {404, "", false, outcome(404, "error", "That meeting is gone, so this minute was not sent.", false)},
        {409, R"({"error":"meeting_closed"})", false, outcome(409, "meeting_closed", refused, false)},
        {409, R"({"error":"Meeting_Closed"})", true, outcome(409, "Meeting_Closed", again, true)},
        {409, R"({"error":"busy","message":""})", true, outcome(409, "busy", "", true)},
        {413, "", false, outcome(413, "error", refused, false)},
        {422, R"({"error":"bad_audio","message":"Nope."})", false, outcome(422, "bad_audio", "Nope.", false)},
        {500, R"({"error":"boom","message":"Down for a bit."})", true,
         outcome(500, "boom", "Down for a bit.", true)},
        {503, "<html>not json</html>", true,
         outcome(503, "error", "Vek's server had a problem. This minute will be sent again.", true)},
        {400, R"({"error":7,"message":false})", true, outcome(400, "error", again, true)},
        {429, "", true, outcome(429, "error", again, true)},
        // Nested past what can be handled safely: read as not JSON, so the segment is null.
        {201,
         R"({"segment":)" + std::string(60000, '[') + std::string(60000, ']') + "}",
         false,
         {{"meeting_id", "m"}, {"segment", nullptr}}},
        // Longer than any answer the pass keeps: read as empty.
        {500, R"({"error":"boom","padding":")" + std::string(MAX_ANSWER_BYTES, 'x') + R"("})", true,
         outcome(500, "error", "Vek's server had a problem. This minute will be sent again.", true)},
    };
    for (const auto& c : cases) {
        // Some bodies are over a hundred thousand characters long, so the trace shows only their
        // start.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 80));
        // Each case gets its own folder, state, service and log, since a chunk kept by one case
        // would otherwise be sent again in the next. Only the HTTP client and the runtime are
        // shared.
        TempDir folder;
        const fs::path local_dir = folder.folder("data/meetings");
        Meetings local{local_dir, client};
        ChunkServer server([&](const auto&) { return Reply{c.status, c.body}; });
        local.credentials.replace({server.url(), "tok"});
        write_chunk(local_dir, "m", "a", sidecar("m", 1, "mic", server.url()));
        EventLog events;
        vek_test::run_sync(rt.executor(), upload_pending(local, events.sender(), std::nullopt));

        EXPECT_EQ(fs::exists(local_dir / "m" / "a.json"), c.kept);
        EXPECT_EQ(fs::exists(local_dir / "m" / "a.m4a"), c.kept);
        EXPECT_EQ(fs::exists(local_dir / "m"), c.kept);
        const auto got = events.events();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].name, c.status < 300 ? "meeting-segment" : "meeting-upload-error");
        EXPECT_EQ(got[0].payload, c.event);
        EXPECT_EQ(got[1].name, "meeting-pending");
        // A meeting with no chunks left is absent from the counts rather than listed with 0.
        EXPECT_EQ(got[1].payload, (c.kept ? json{{"m", 1}} : json::object()));
    }
}

// Compares the serialized text, because the event log stores plain nlohmann::json, which sorts its
// keys and would hide a changed order. A segment keeps the order the service sent, "z" before "a";
// the pending counts come out sorted by meeting id.
TEST_F(UploadPassTest, PayloadsKeepTheirKeyOrder) {
    EXPECT_EQ(to_json(UploadOutcome{"m", 500, "boom", "Down.", true}).dump(),
              R"({"meeting_id":"m","status":500,"code":"boom","message":"Down.","will_retry":true})");
    EXPECT_EQ(to_json(UploadedSegment{"m", OrderedJson::parse(R"({"z":1,"a":2})")}).dump(),
              R"({"meeting_id":"m","segment":{"z":1,"a":2}})");
    EXPECT_EQ(to_json(PendingCounts{{"b", 1}, {"a", 2}}).dump(), R"({"a":2,"b":1})");
}

TEST_F(UploadPassTest, EventsComeAfterTheLastChunkInTheirOrder) {
    // The handler runs on the service's threads while the test thread reads the vector at the end,
    // so both take this lock.
    std::mutex mutex;
    std::vector<std::size_t> events_sent_before;  // at each request, in the order they came
    ChunkServer server([&](const vek_test::Received& r) {
        std::lock_guard held(mutex);
        events_sent_before.push_back(log.events().size());
        // The first part is the sequence field, which tells the handler which of the four chunks
        // it is answering.
        const std::string seq = r.parts.empty() ? "" : r.parts[0].content;
        if (seq == "1") return Reply{500, ""};
        if (seq == "3") return Reply{404, ""};
        // The sequence comes back as the segment, for example {"segment":2}, so each event can be
        // traced to its chunk.
        return Reply{201, R"({"segment":)" + seq + "}"};
    });
    for (int i = 1; i <= 4; ++i)
        write_chunk(meetings_dir, "m", std::to_string(i), sidecar("m", i, "mic", server.url()));
    sign_in(server.url());
    pass();
    {
        std::lock_guard held(mutex);
        // Four requests, and each found the log still empty.
        EXPECT_EQ(events_sent_before, (std::vector<std::size_t>{0, 0, 0, 0}))
            << "an event went out during the pass";
    }
    const auto got = log.events();
    ASSERT_EQ(got.size(), 5u);
    // Successes come before failures, whatever order the answers came in; within each group the
    // sending order holds. Chunks 1 to 4 thus give segments 2 and 4, then errors 500 and 404, then
    // the counts.
    EXPECT_EQ(names(), (std::vector<std::string>{"meeting-segment", "meeting-segment", "meeting-upload-error",
                                                 "meeting-upload-error", "meeting-pending"}));
    EXPECT_EQ(got[0].payload["segment"], 2);
    EXPECT_EQ(got[1].payload["segment"], 4);
    EXPECT_EQ(got[2].payload["status"], 500);
    EXPECT_EQ(got[3].payload["status"], 404);
    // Only chunk 1 is left: 2 and 4 were taken, and 3 was dropped by its 404.
    EXPECT_EQ(got[4].payload, (json{{"m", 1}}));
}

TEST_F(UploadPassTest, UnauthorizedStopsThePassAndSignsOut) {
    ChunkServer server([](const vek_test::Received& r) {
        return r.parts[0].content == "3" ? Reply{401, ""} : Reply{201, ""};
    });
    for (int i = 1; i <= 5; ++i)
        write_chunk(meetings_dir, "m", std::to_string(i), sidecar("m", i, "mic", server.url()));
    sign_in(server.url());
    pass();
    // Chunks 1 and 2 are taken and 3 gets the 401; 4 and 5 are never sent, as the same token would
    // go with them.
    EXPECT_EQ(server.received().size(), 3u);
    // The 401 produces no error event of its own; the refused chunk just stays among the 3 pending
    // ones.
    EXPECT_EQ(names(), (std::vector<std::string>{"meeting-segment", "meeting-segment", "meeting-pending"}));
    EXPECT_EQ(log.events().back().payload, (json{{"m", 3}}));
    for (int i = 3; i <= 5; ++i) EXPECT_TRUE(fs::exists(meetings_dir / "m" / (std::to_string(i) + ".json")));
    EXPECT_FALSE(state.credentials.copy().has_value());

    pass();  // signed out: nothing more happens
    EXPECT_EQ(server.received().size(), 3u);
    // Still the three events of the first pass, with no second "meeting-pending".
    EXPECT_EQ(log.events().size(), 3u);
}

TEST_F(UploadPassTest, UnauthorizedKeepsASignInMadeDuringThePass) {
    // Declared before the server, whose handler uses it by reference, so that it outlives the
    // server's threads.
    vek_test::Gate gate;
    ChunkServer server([&](const auto&) {
        gate.wait();
        return Reply{401, ""};
    });
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    sign_in(server.url(), "old");
    // Spawned without waiting, unlike pass(), because the test has to change the credentials while
    // the request is open.
    auto running =
        asio::co_spawn(rt.executor(), upload_pending(state, log.sender(), std::nullopt), asio::use_future);
    // Once the request has arrived, the pass is surely using the "old" token. Replacing the
    // credentials earlier could let it start with "fresh" and miss the case.
    ASSERT_TRUE(gate.someone_waiting());
    state.credentials.replace({server.url(), "fresh"});
    // The pass cannot end before its answer does, so the gate has to open before the get() below.
    gate.open();
    running.get();
    // A 401 clears only the credentials it was given for; a newer sign-in stays.
    EXPECT_EQ(state.credentials.copy(), (UploadCredentials{server.url(), "fresh"}));
}

TEST_F(UploadPassTest, UnreachableServiceKeepsEveryChunk) {
    // Nothing is expected to listen on port 1, so the connection fails without any answer.
    const std::string url = "http://127.0.0.1:1";
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", url));
    write_chunk(meetings_dir, "n", "1", sidecar("n", 1, "mic", url));
    sign_in(url);
    for (int round = 0; round < 2; ++round) {
        pass();
        const auto got = log.events();
        // Each round adds two errors and one count, so round 1 has its errors at indexes 3 and 4
        // and its counts at 5.
        ASSERT_EQ(got.size(), 3u * (round + 1));
        for (int i = 0; i < 2; ++i) {
            const auto& e = got[3 * round + i];
            EXPECT_EQ(e.name, "meeting-upload-error");
            // Status 0 stands for no HTTP answer at all.
            EXPECT_EQ(e.payload["status"], 0);
            EXPECT_EQ(e.payload["code"], "offline");
            EXPECT_EQ(
                e.payload["message"],
                "Could not reach Vek. The recording is saved and will upload when you are back online.");
            EXPECT_EQ(e.payload["will_retry"], true);
        }
        EXPECT_EQ(got[3 * round + 2].payload, (json{{"m", 1}, {"n", 1}}));
    }
}

TEST_F(UploadPassTest, UrlThatDoesNotParseCountsAsOffline) {
    // The sidecar holds the same unusable text as the credentials; otherwise the chunk would be
    // skipped as another server's and no error would show.
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", "not a url"));
    sign_in("not a url");
    pass();
    ASSERT_EQ(log.events().size(), 2u);
    EXPECT_EQ(log.events()[0].payload["code"], "offline");
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "1.json"));
}

TEST_F(UploadPassTest, TokenThatWouldAddHeadersIsRefused) {
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    // The line break would end the Authorization header and start a second one. No request is made
    // with such a token, and the chunk stays on disk.
    sign_in(server.url(), "tok\r\nX-Injected: 1");
    pass();
    EXPECT_TRUE(server.received().empty());
    EXPECT_EQ(log.events()[0].payload["code"], "offline");
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "1.json"));
}

TEST_F(UploadPassTest, LostAudioDropsTheChunk) {
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    // Only the sidecar is written here, because a directory is about to take the audio's name.
    vek_test::write_file(meetings_dir / "m" / "1.json", sidecar("m", 1, "mic", server.url()));
    fs::create_directories(meetings_dir / "m" / "1.m4a");  // present for the scan, unreadable as a file
    sign_in(server.url());
    pass();
    EXPECT_TRUE(server.received().empty());
    ASSERT_EQ(log.events().size(), 2u);
    // Trying again cannot bring the audio back, so will_retry is false and the sidecar is removed;
    // otherwise each later pass would report the same loss.
    EXPECT_EQ(log.events()[0].payload, (json{{"meeting_id", "m"},
                                             {"status", 0},
                                             {"code", "missing_audio"},
                                             {"message", "This minute's audio was lost."},
                                             {"will_retry", false}}));
    EXPECT_FALSE(fs::exists(meetings_dir / "m" / "1.json"));
}

TEST_F(UploadPassTest, ASentChunkGoesEvenWhenTheNextOneHasLostItsAudio) {
    // The sent chunk's files wait for the next request to start; a next chunk that never gets one must
    // not leave them behind, or the next pass sends the chunk again.
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    vek_test::write_file(meetings_dir / "m" / "2.json", sidecar("m", 2, "mic", server.url()));
    fs::create_directories(meetings_dir / "m" / "2.m4a");
    sign_in(server.url());
    pass();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_FALSE(fs::exists(meetings_dir / "m" / "1.json"));
    EXPECT_FALSE(fs::exists(meetings_dir / "m" / "1.m4a"));
    EXPECT_FALSE(fs::exists(meetings_dir / "m" / "2.json"));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"meeting-segment", "meeting-upload-error", "meeting-pending"}));
    // Neither chunk is pending: the first was sent and the second given up.
    EXPECT_EQ(log.events().back().payload, json::object());

    pass();
    EXPECT_EQ(server.received().size(), 1u) << "the sent chunk went twice";
    EXPECT_EQ(log.events().back().payload, json::object());
}

TEST_F(UploadPassTest, AudioThatIsNoRegularFileIsLostWithoutBlockingThePass) {
    ::alarm(20);  // a pass that blocks on the FIFO would hang the test; the alarm ends it instead
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    vek_test::write_file(meetings_dir / "m" / "1.json", sidecar("m", 1, "mic", server.url()));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here.
    ASSERT_EQ(::mkfifo((meetings_dir / "m" / "1.m4a").c_str(), 0600), 0);
    // A good chunk after the FIFO shows that the pass carries on to the rest of the meeting.
    write_chunk(meetings_dir, "m", "2", sidecar("m", 2, "mic", server.url()));
    sign_in(server.url());
    pass();
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"meeting-segment", "meeting-upload-error", "meeting-pending"}));
    EXPECT_EQ(log.events()[1].payload["code"], "missing_audio");
    // The folder can only go once it is empty, so the FIFO itself was removed too.
    EXPECT_FALSE(fs::exists(meetings_dir / "m"));
    ::alarm(0);
}

TEST_F(UploadPassTest, FilterAndServerSelectTheChunks) {
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    // Only this chunk passes both tests: the next belongs to a meeting outside the filter, and the
    // third to another server.
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    write_chunk(meetings_dir, "n", "1", sidecar("n", 1, "mic", server.url()));
    write_chunk(meetings_dir, "m", "2", sidecar("m", 2, "mic", "https://other.example"));
    sign_in(server.url());
    pass("m");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].target, "/app-api/v1/meetings/m/chunks");
    EXPECT_FALSE(fs::exists(meetings_dir / "m" / "1.json"));
    // The counts ignore both the filter and the server: "m" still has its chunk for the other
    // server, and "n" the one that was filtered out.
    EXPECT_EQ(log.events().back().payload, (json{{"m", 1}, {"n", 1}}));
}

TEST_F(UploadPassTest, TrailingSlashes) {
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    // Signed in with one "/", sidecar without it: not the same server.
    write_chunk(meetings_dir, "m", "1", sidecar("m", 1, "mic", server.url()));
    // Servers are compared as plain text, so one extra "/" is enough to hold the chunk back; it
    // still counts as pending.
    sign_in(server.url() + "/");
    pass();
    EXPECT_TRUE(server.received().empty());
    EXPECT_EQ(log.events().back().payload, (json{{"m", 1}}));

    // The same text with three "/": sent, to the URL without them.
    write_chunk(meetings_dir, "n", "1", sidecar("n", 1, "mic", server.url() + "///"));
    sign_in(server.url() + "///");
    pass();
    ASSERT_EQ(server.received().size(), 1u);
    // The slashes matter when chunks are matched but are cut off before the path is added;
    // otherwise the target would start with "////app-api".
    EXPECT_EQ(server.received()[0].target, "/app-api/v1/meetings/n/chunks");
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "1.json"));
}

TEST_F(UploadPassTest, MeetingIdIsOnePathSegment) {
    // Ids are percent-encoded byte by byte, so "é" becomes the two UTF-8 bytes C3 A9 and a literal
    // "%" becomes %25. The dots are encoded as well, since a bare ".." could be resolved as a step
    // up the path and change the target.
    const std::pair<std::string, std::string> cases[] = {
        {"../x", "/app-api/v1/meetings/%2E%2E%2Fx/chunks"},
        {"a/b?c", "/app-api/v1/meetings/a%2Fb%3Fc/chunks"},
        {"..", "/app-api/v1/meetings/%2E%2E/chunks"},
        {"a b#%", "/app-api/v1/meetings/a%20b%23%25/chunks"},
        {"é", "/app-api/v1/meetings/%C3%A9/chunks"},
    };
    ChunkServer server([](const auto&) { return Reply{201, ""}; });
    sign_in(server.url());
    int stem = 0;
    // All five chunks share the folder "f", which shows that the id in the URL comes from the
    // sidecar and not from the folder's name.
    for (const auto& [id, target] : cases)
        write_chunk(meetings_dir, "f", std::to_string(stem++), sidecar(id, 1, "mic", server.url()));
    pass();
    // Compared as sets, since the order in which these chunks go up is not what is tested.
    std::set<std::string> targets;
    for (const auto& r : server.received()) targets.insert(r.target);
    std::set<std::string> expected;
    for (const auto& c : cases) expected.insert(c.second);
    EXPECT_EQ(targets, expected);
}

}  // namespace
}  // namespace vek_lib::meetings
