// The end of the run: the upload task and then the HTTP client stop before the process ends.
#include <gtest/gtest.h>

#include "host_test_backend.hpp"
#include "meetings_support.hpp"
#include "src/lib.hpp"
#include "src/meetings/commands.hpp"
#include "src/runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vek_lib;

// The gate holds the server's reply back during the whole stop, so the stop has to cut a request
// short and cannot simply wait for it to finish.
TEST(HostShutdown, StopsAPassWaitingForItsAnswerThenTheClient) {
    vek_test::Gate gate;
    vek_test::ChunkServer server([&](const auto&) {
        gate.wait();
        return vek_test::Reply{201, ""};
    });
    vek_test::TempDir tmp;
    const fs::path meetings_dir = tmp.path / "data" / "meetings";
    // One chunk with its sidecar, addressed to the test server, gives the upload task something to
    // send.
    vek_test::write_chunk(meetings_dir, "m", "a", vek_test::sidecar("m", 1, "mic", server.url()));

    runtime::Runtime rt(2, 1);
    auto backend = std::make_shared<host_test::RecordingBackend>();
    platform::AppHandle app(backend);
    auto client =
        runtime::HttpClient::create({runtime::CONNECT_TIMEOUT, runtime::REQUEST_TIMEOUT}, rt.executor());
    ASSERT_TRUE(client.has_value());
    auto state = std::make_shared<meetings::Meetings>(meetings_dir, *client);
    state->credentials.replace({server.url(), "tok"});
    auto task =
        runtime::StoppableTask::spawn(rt.executor(), meetings::upload_task(*state, app.event_sender(), 10ms));
    // stop_running_parts is given only the app, so the task and the client have to be managed
    // there first.
    app.manage(std::make_shared<RunningParts>(RunningParts{task, *client}));

    ASSERT_TRUE(gate.someone_waiting());  // a pass waits for the peer's answer
    stop_running_parts(app);
    EXPECT_FALSE(state->upload_lock.is_locked());  // the pass has ended
    // The upload was never confirmed, so the audio and its sidecar must both still be on disk.
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "a.m4a"));
    EXPECT_TRUE(fs::exists(meetings_dir / "m" / "a.json"));
    EXPECT_TRUE(backend->events.empty());
    // A stopped client refuses new work: the request comes back as an error.
    const auto later = (*client)->send_blocking(
        {.method = "GET", .url = server.url(), .headers = {}, .form = {}, .max_body = {}});
    ASSERT_FALSE(later.has_value());
    // Opened only after the checks above, so none of them can owe its result to the reply.
    gate.open();
    rt.stop();  // the peer's late answer reaches nobody
    EXPECT_TRUE(backend->events.empty());
}

}  // namespace
