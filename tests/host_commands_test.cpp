/*
 * Sends commands by name with JSON arguments through dispatch_command and checks both the answer
 * and what the command left behind: stored credentials, owner records, audio folders. The fixture
 * gives the app handle a recording backend and a meetings state that the test also holds, so
 * effects can be read straight from the shared objects. Its call helper turns the callback answer
 * into a return value and checks that a command answers exactly once. The last test skips the
 * table and calls on_second_instance, looking only at recorded window steps and events.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "host_test_backend.hpp"
#include "src/lib.hpp"
#include "src/meetings/commands.hpp"
#include "src/meetings/meetings.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vek_lib;
using platform::Answer;
using platform::Dispatch;
using platform::Json;

using vek_test::TempDir;

class CommandTable : public testing::Test {
  protected:
    void SetUp() override {
        backend = std::make_shared<host_test::RecordingBackend>();
        app.emplace(backend);
        auto client = runtime::HttpClient::create({});
        // A fatal failure here keeps the test body from running, so tests can use state without
        // checking it.
        ASSERT_TRUE(client.has_value());
        state = std::make_shared<meetings::Meetings>(meetings_dir, *client);
        // The app and the fixture share this one object; a change a command makes to the
        // credentials is therefore visible through state.
        app->manage(state);
    }

    // Calls the table and waits for the one answer; nullopt when the name was not taken.
    std::optional<Answer> call(std::string command, Json args) {
        platform::Invocation invocation;
        invocation.window_label = "main";
        invocation.command = std::move(command);
        invocation.args = std::move(args);
        // Shared ownership lets the callback outlive this function: after a timeout below, a late
        // answer still finds a live promise and counter.
        auto answered = std::make_shared<std::promise<Answer>>();
        auto count = std::make_shared<std::atomic<int>>(0);
        auto taken = dispatch_command(*app, std::move(invocation), [answered, count](Answer answer) {
            // A second set_value on the same promise would throw, so only the first answer is
            // stored and later ones are merely counted.
            if (count->fetch_add(1) == 0) answered->set_value(std::move(answer));
        });
        if (taken == Dispatch::not_found) {
            // A refused name must not be answered as well, or the caller would hear two outcomes
            // for one call.
            EXPECT_EQ(count->load(), 0);
            return std::nullopt;
        }
        auto future = answered->get_future();
        // The limit turns a command that never answers into a failed test instead of a hung run.
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return std::nullopt;
        }
        auto answer = future.get();
        // Gives a second answer a moment to arrive, so that the count below can see it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(count->load(), 1) << "answered more than once";
        return answer;
    }

    // Must stay above meetings_dir, whose initializer uses it: members are initialized in the
    // order they are declared.
    TempDir dir;
    fs::path meetings_dir = dir.folder("data/meetings");  // two levels in: the table deletes folders
    std::shared_ptr<host_test::RecordingBackend> backend;
    std::optional<platform::AppHandle> app;
    std::shared_ptr<meetings::Meetings> state;
};

// Names that differ by case, a space at either end, or being only a prefix are not taken; the
// valid name at the end shows that the refusals come from the names and not from the setup.
TEST_F(CommandTable, NamesMatchExactly) {
    for (auto name : {"Meeting_pending", "MEETING_PENDING", "meeting_pending ", " meeting_pending", "meeting",
                      "save_Download", "plugin:store|load", ""}) {
        EXPECT_FALSE(call(name, Json::object()).has_value()) << '"' << name << '"';
    }
    EXPECT_TRUE(call("meeting_pending", Json::object()).has_value());
}

// One row of the table: a command, its arguments, and the key its error must mention.
struct ArgumentCase {
    const char* command;
    Json args;
    const char* failing_key;  // nullptr: the command runs
};

TEST_F(CommandTable, ReadsArgumentsInOrderAndStopsAtTheFirstBadOne) {
    // Order shows where several keys are bad at once: an empty object lacks both serverUrl and
    // token, and the error names serverUrl; with serverUrl given, it names token. Keys match by
    // case, so "meetingid" counts as missing. An explicit null is an error even for userId, which
    // may be left out altogether. Unknown keys such as "extra" do no harm.
    const std::vector<ArgumentCase> cases = {
        {"meeting_discard", Json::object(), "meetingId"},
        {"meeting_discard", {{"meetingId", nullptr}}, "meetingId"},
        {"meeting_discard", {{"meetingId", 7}}, "meetingId"},
        {"meeting_discard", {{"meetingid", "abc"}}, "meetingId"},
        {"meeting_uploads_sign_in", Json::object(), "serverUrl"},
        {"meeting_uploads_sign_in", {{"serverUrl", "http://127.0.0.1:1"}}, "token"},
        {"meeting_uploads_sign_in", {{"serverUrl", "http://127.0.0.1:1"}, {"token", 5}}, "token"},
        {"meeting_uploads_sign_in", {{"serverUrl", false}, {"token", "t"}}, "serverUrl"},
        {"meeting_uploads_sign_in", {{"serverUrl", "s"}, {"token", "t"}, {"userId", 11}}, "userId"},
        {"meeting_uploads_sign_in", {{"serverUrl", "s"}, {"token", "t"}, {"userId", nullptr}}, "userId"},
        {"meeting_open_settings", {{"kind", Json::array()}}, "kind"},
        {"meeting_request_permission", Json::object(), "kind"},
        {"meeting_flush", {{"meetingId", 1.5}}, "meetingId"},
        {"meeting_start", {{"serverUrl", "s"}, {"token", "t"}}, "meetingId"},
        {"meeting_start", {{"meetingId", "abc"}, {"token", "t"}}, "serverUrl"},
        {"meeting_start", {{"meetingId", "abc"}, {"serverUrl", "s"}}, "token"},
        {"meeting_start",
         {{"meetingId", "abc"}, {"serverUrl", "s"}, {"token", "t"}, {"userId", true}},
         "userId"},
        {"meeting_recorder_status", {{"anything", 1}}, nullptr},
        {"meeting_stop", {{"meetingId", "abc"}}, nullptr},
        {"meeting_open_settings", {{"kind", "mic"}, {"extra", 1}}, nullptr},
        {"meeting_request_permission", {{"kind", "mic"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        auto answer = call(c.command, c.args);
        ASSERT_TRUE(answer.has_value());
        // There are two levels here: the outer optional says whether the name was taken, the inner
        // answer whether the command succeeded.
        if (c.failing_key) {
            ASSERT_FALSE(answer->has_value()) << answer->value().dump();
            EXPECT_NE(answer->error().find(c.failing_key), std::string::npos) << answer->error();
            EXPECT_NE(answer->error().find(c.command), std::string::npos) << answer->error();
        } else {
            EXPECT_TRUE(answer->has_value()) << answer->error();
        }
    }
}

TEST_F(CommandTable, RejectedSignInLeavesCredentialsAlone) {
    ASSERT_TRUE(call("meeting_uploads_sign_in", {{"serverUrl", "http://a"}, {"token", "one"}})->has_value());
    // The token is missing, so the valid new server address must not be stored on its own; the old
    // pair stays whole.
    auto rejected = call("meeting_uploads_sign_in", {{"serverUrl", "http://b"}});
    ASSERT_FALSE(rejected->has_value());
    EXPECT_EQ(state->credentials.copy(), (meetings::UploadCredentials{"http://a", "one"}));
    // The user, when named, is the signed-in one's; a user that is not a text stops the sign-in.
    ASSERT_TRUE(
        call("meeting_uploads_sign_in", {{"serverUrl", "http://a"}, {"token", "two"}, {"userId", "11"}})
            ->has_value());
    EXPECT_EQ(state->credentials.copy(), (meetings::UploadCredentials{"http://a", "two", "11"}));
    // Server and token are both good here and only the user is bad, which shows that nothing is
    // stored until every argument has been read.
    ASSERT_FALSE(call("meeting_uploads_sign_in", {{"serverUrl", "http://b"}, {"token", "t"}, {"userId", 11}})
                     ->has_value());
    EXPECT_EQ(state->credentials.copy(), (meetings::UploadCredentials{"http://a", "two", "11"}));
    ASSERT_TRUE(call("meeting_uploads_sign_out", {{"ignored", "x"}})->has_value());
    EXPECT_FALSE(state->credentials.copy().has_value());
}

TEST_F(CommandTable, StartKeepsTheUserItNamesForItsUploadsAndItsMeeting) {
    auto started = call("meeting_start",
                        {{"meetingId", "0f3a"}, {"serverUrl", "http://a"}, {"token", "t"}, {"userId", "11"}});
    // The start ends in an error, yet the credentials and the owner record checked below are
    // already in place by then.
    ASSERT_FALSE(started->has_value());
    EXPECT_EQ(started->error(), meetings::RECORDING_UNSUPPORTED);
    EXPECT_EQ(state->credentials.copy(), (meetings::UploadCredentials{"http://a", "t", "11"}));
    // The meeting is that user's before any of its audio exists.
    std::ifstream record(meetings_dir / "0f3a.owner");
    const Json owner = Json::parse(record, nullptr, false);
    // The empty default makes an absent key fail the comparison instead of throwing.
    EXPECT_EQ(owner.value("user_id", ""), "11") << owner.dump();
    EXPECT_EQ(owner.value("server_url", ""), "http://a") << owner.dump();
}

TEST_F(CommandTable, RejectedDiscardRemovesNothing) {
    fs::create_directories(meetings_dir / "abc");
    std::ofstream(meetings_dir / "abc" / "1.m4a") << "audio";
    // A number is no meeting id, so the command stops before it touches the disk.
    EXPECT_FALSE(call("meeting_discard", {{"meetingId", 12}})->has_value());
    EXPECT_TRUE(fs::exists(meetings_dir / "abc" / "1.m4a"));
    auto done = call("meeting_discard", {{"meetingId", "abc"}, {"extra", true}});
    ASSERT_TRUE(done->has_value());
    // Success without a result is answered as JSON null, which is still an answer.
    EXPECT_EQ(done->value(), Json(nullptr));
    EXPECT_FALSE(fs::exists(meetings_dir / "abc"));
}

TEST_F(CommandTable, SaveDownloadRefusesJsonArguments) {
    auto answer = call("save_download", {{"name", "a.txt"}});
    ASSERT_FALSE(answer->has_value());
    // Unlike the argument errors above, this is one fixed text that names no key.
    EXPECT_EQ(answer->error(), "the file arrived in an unexpected shape");
}

TEST_F(CommandTable, SecondStartWithOneLinkOnlyBringsTheWindowForward) {
    // Without the deep-link service the window still comes forward; failing steps do not stop later ones.
    backend->steps_fail = true;
    on_second_instance(*app, {{"/usr/bin/vantle", "vantle://invite/x"}, "/"});
    // All three steps are recorded in this order although the backend reports failure for them.
    EXPECT_EQ(backend->steps, (std::vector<std::string>{"unminimize", "show", "focus"}));
    EXPECT_TRUE(backend->events.empty());
    backend->steps.clear();
    // With no window open there is nothing to bring forward, so no step is even tried.
    backend->window_open = false;
    on_second_instance(*app, {{"/usr/bin/vantle"}, "/"});
    EXPECT_TRUE(backend->steps.empty());
}

}  // namespace
