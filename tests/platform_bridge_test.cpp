// The command bridge's wire form: requests to calls, answers to responses, the sender check, argument
// reading, and the application handle's state and events as services see them.
#include <gtest/gtest.h>

#include <thread>

#include "src/platform/app.hpp"
#include "src/platform/event_service.hpp"
#include "src/platform/ipc.hpp"
#include "windowless_backend.hpp"

namespace vek_lib::platform {
namespace {

// Checks the bridge's pieces one at a time, without a router: hand-built requests go into
// decode_call, and the decoded call or the error status is compared with a table of cases. Command
// results go the other way through encode_answer, while string_arg and sender_allowed are called
// directly. For the event service and the application handle, an AppHandle is built over
// RecordingBackend, which keeps emitted events in a vector. call_event then runs the service's
// handler directly and counts its replies in an Answered, so a test can tell one reply from none
// or several.
IpcRequest post(std::string path, std::string content_type, std::string body) {
    IpcRequest request{"ipc://localhost/" + path, "POST", {}, std::move(body), nullptr};
    // An empty content type leaves the header out altogether instead of sending it with an empty
    // value.
    if (!content_type.empty()) request.headers["content-type"] = content_type;
    return request;
}

TEST(PlatformBridge, DecodesJsonCalls) {
    struct Case {
        std::string path, content_type, body;
        std::string command;
        Json args;
    };
    // %3A is ":" and %7C is "|", so plugin%3Astore%7Cload must come out as plugin:store|load. The
    // rows also pin that the content type matches whatever its case or parameters, that an empty
    // body reads as an empty object, that "?x=1" is no part of the name, and that %C3%A9 becomes
    // the two UTF-8 bytes of one letter.
    const Case cases[] = {
        {"meeting_discard",
         "application/json",
         R"({"meetingId":"m1"})",
         "meeting_discard",
         {{"meetingId", "m1"}}},
        {"plugin%3Astore%7Cload",
         "application/json; charset=utf-8",
         R"({"path":"session.json"})",
         "plugin:store|load",
         {{"path", "session.json"}}},
        {"meeting_pending", "Application/JSON", "", "meeting_pending", Json::object()},
        {"plugin%3Aevent%7Clisten?x=1", "application/json", "{}", "plugin:event|listen", Json::object()},
        {"caf%C3%A9", "application/json", "{}", "caf\xC3\xA9", Json::object()},
    };
    for (const auto& c : cases) {
        auto call = decode_call(post(c.path, c.content_type, c.body), "main");
        // Stops the test before call is dereferenced below; the streamed error is evaluated only
        // on failure, when there is one to read.
        ASSERT_TRUE(call) << c.path << ": " << call.error().body;
        EXPECT_EQ(call->command, c.command);
        EXPECT_EQ(call->args, c.args) << c.path;
        // A JSON body ends up in args alone. The raw test below expects the reverse: raw_body set
        // and args an empty object.
        EXPECT_FALSE(call->raw_body) << c.path;
        EXPECT_EQ(call->window_label, "main");
    }
}

TEST(PlatformBridge, DecodesRawCallsWithTheirHeaders) {
    // The length is given because the first byte is zero: built from the bare literal, the string
    // would end there and be empty.
    auto request = post("save_download", "application/octet-stream", std::string("\x00\xff\x01", 3));
    request.headers["x-file-name"] = "report.pdf";
    auto call = decode_call(request, "main");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "save_download");
    ASSERT_TRUE(call->raw_body);
    EXPECT_EQ(platform::read_all(*call->raw_body).value(), std::string("\x00\xff\x01", 3));
    EXPECT_EQ(call->headers.at("x-file-name"), "report.pdf");
    EXPECT_EQ(call->args, Json::object());
}

TEST(PlatformBridge, RefusesMalformedRequests) {
    struct Case {
        IpcRequest request;
        int status;
    };
    // Well formed apart from its method, so the 405 can have no other cause.
    IpcRequest get = post("meeting_pending", "application/json", "{}");
    get.method = "GET";
    const Case cases[] = {
        {get, 405},
        {post("meeting_discard", "application/json", "{\"meetingId\":"), 400},  // broken JSON
        {post("meeting_discard", "application/json", "[1,2]"), 400},            // not an object
        {post("plugin%3Astore%7Cset", "application/json",
              R"({"value":)" + std::string(60000, '[') + std::string(60000, ']') + "}"),
         400},                                            // nested too deeply to be handled safely
        {post("", "application/json", "{}"), 400},        // no name
        {post("a/b", "application/json", "{}"), 400},     // two segments
        {post("bad%zz", "application/json", "{}"), 400},  // broken escape
        {post("bad%", "application/json", "{}"), 400},
        {post("%FF%FE", "application/json", "{}"), 400},  // not UTF-8
        {post("nul%00", "application/json", "{}"), 400},
        {IpcRequest{"ipc://elsewhere/x", "POST", {}, "", nullptr}, 400},
    };
    for (const auto& c : cases) {
        auto call = decode_call(c.request, "main");
        ASSERT_FALSE(call) << c.request.uri;
        EXPECT_EQ(call.error().status, c.status) << c.request.uri;
        EXPECT_FALSE(call.error().body.empty());
    }
}

TEST(PlatformBridge, EncodesAnswers) {
    // "path" is written before "n", the reverse of alphabetical order, so the exact comparison
    // below would fail if the fields were sorted.
    auto value = encode_answer(Json{{"path", "/tmp/a b.pdf"}, {"n", 3}});
    EXPECT_EQ(value.status, 200);
    EXPECT_EQ(value.content_type, "application/json");
    EXPECT_EQ(value.body, R"({"path":"/tmp/a b.pdf","n":3})");  // compact, fields in written order

    // A command with nothing to return still sends a JSON document, not an empty body.
    EXPECT_EQ(encode_answer(Json()).body, "null");

    auto error = encode_answer(std::unexpected(std::string("Not signed in.")));
    EXPECT_EQ(error.status, command_error_status);
    // The error text goes out as it is, without the quotes a JSON string would have.
    EXPECT_EQ(error.body, "Not signed in.");
    EXPECT_TRUE(error.content_type.starts_with("text/plain"));

    // A value holding bytes that are not UTF-8 still makes one valid answer.
    auto odd = encode_answer(Json(std::string("\xff")));
    EXPECT_EQ(odd.status, 200);
    // With exceptions turned off, parse returns a discarded value for bad input, so a broken body
    // shows up as a failed check and not as a throw.
    EXPECT_FALSE(Json::parse(odd.body, nullptr, false).is_discarded());
}

TEST(PlatformBridge, ReadsTextArguments) {
    Invocation call;
    call.command = "meeting_discard";
    // One usable string beside a number, a null and a list; a key that is present but not text
    // must fail just as an absent one does.
    call.args = {{"meetingId", "m1"}, {"n", 1}, {"none", nullptr}, {"list", Json::array()}};
    EXPECT_EQ(string_arg(call, "meetingId").value(), "m1");
    for (const char* key : {"missing", "n", "none", "list"}) {
        auto value = string_arg(call, key);
        ASSERT_FALSE(value) << key;
        // The message has to name both the argument and the command.
        EXPECT_NE(value.error().find(key), std::string::npos) << value.error();
        EXPECT_NE(value.error().find("meeting_discard"), std::string::npos) << value.error();
    }
    EXPECT_NE(string_arg(call, "missing").error().find("missing"), std::string::npos);
}

TEST(PlatformBridge, AcceptsOnlyTheAppPageOfWindowMain) {
    using Headers = std::map<std::string, std::string>;
    struct Case {
        bool from_main_view;
        std::string page;
        Headers headers;
        bool allowed;
    };
    const Case cases[] = {
        {true, "app://localhost/index.html", {}, true},
        {true, "app://localhost/index.html", {{"origin", "app://localhost"}}, true},
        {false, "app://localhost/index.html", {}, false},  // another web view
        {true, "https://example.org/", {}, false},         // navigated away
        {true, "app://localhost.evil/index.html", {}, false},
        {true, "app://localhost", {}, false},
        {true, "", {}, false},
        {true, "app://localhost/index.html", {{"origin", "null"}}, false},  // a sandboxed frame
        {true, "app://localhost/index.html", {{"origin", "https://example.org"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sender_allowed(c.from_main_view, c.page, c.headers), c.allowed) << c.page;
}

// A back end that records what services ask of it.
class RecordingBackend final : public vek_test::WindowlessBackend {
  public:
    config::ApplicationContext context_;
    std::vector<std::pair<std::string, Json>> emitted;
    const config::ApplicationContext& context() const override { return context_; }
    void emit(const std::string& event, Json payload) override {
        emitted.emplace_back(event, std::move(payload));
    }
    // Runs the work on the calling thread before returning, so these tests have no queue to drain.
    void run_on_main(std::function<void()> work) override { work(); }
    bool has_main_window() const override { return false; }
};

// last means something only once count is above zero.
struct Answered {
    int count = 0;
    Answer last;
};

// Fills in both names a service sees: the short one in command and the full "plugin:event|..." one
// in the invocation. The reply writes through a reference, so answered must outlive any reply
// still to come.
Dispatch call_event(const AppHandle& app, const std::string& command, Json args, Answered& answered) {
    ServiceCall call;
    call.command = command;
    call.invocation.command = "plugin:event|" + command;
    call.invocation.args = std::move(args);
    return event_service().handler(app, std::move(call), [&](Answer answer) {
        ++answered.count;
        answered.last = std::move(answer);
    });
}

TEST(PlatformEventService, ListensEmitsAndRefusesBadNames) {
    auto backend = std::make_shared<RecordingBackend>();
    // The test keeps its own pointer to the back end so that it can read what was recorded behind
    // the handle.
    AppHandle app(backend);

    Answered listened;
    EXPECT_EQ(call_event(app, "listen", {{"event", "deep-link://new-url"}, {"handler", 7}}, listened),
              Dispatch::handled);
    EXPECT_EQ(listened.count, 1);
    // The listener's id is the handler number the page passed in, here 7.
    EXPECT_EQ(listened.last.value(), 7);

    Answered emitted;
    call_event(app, "emit", {{"event", "meeting-pending"}, {"payload", {{"m1", 2}}}}, emitted);
    EXPECT_EQ(emitted.count, 1);
    ASSERT_EQ(backend->emitted.size(), 1u);
    EXPECT_EQ(backend->emitted[0].first, "meeting-pending");
    EXPECT_EQ(backend->emitted[0].second, (Json{{"m1", 2}}));

    // An empty name, one with a space, one whose quote and bracket would close a quoted script
    // string, and no name at all.
    for (Json bad :
         {Json{{"event", ""}}, Json{{"event", "a b"}}, Json{{"event", "x');alert(1)//"}}, Json::object()}) {
        Answered refused;
        call_event(app, "emit", bad, refused);
        EXPECT_EQ(refused.count, 1);
        EXPECT_FALSE(refused.last) << bad.dump();
    }
    // Still the one event from before: none of the refused names reached the back end.
    EXPECT_EQ(backend->emitted.size(), 1u);

    Answered unknown;
    EXPECT_EQ(call_event(app, "nonsense", Json::object(), unknown), Dispatch::not_found);
    // For an unknown command the service leaves the reply uncalled and only returns not_found, so
    // answering is up to the caller.
    EXPECT_EQ(unknown.count, 0);
}

TEST(PlatformAppHandle, KeepsStateByTypeAndCallsNativeListeners) {
    struct Meetings {
        int n = 0;
    };
    // Never handed to manage, so looking it up must give null even while a Meetings is stored.
    struct Other {};
    AppHandle app(std::make_shared<RecordingBackend>());
    EXPECT_EQ(app.state<Meetings>(), nullptr);
    app.manage(std::make_shared<Meetings>(Meetings{3}));
    AppHandle copy = app;
    std::shared_ptr<Meetings> seen;
    // The copy is read on another thread to show that copies share one state. The join comes
    // before seen is read, so the two threads never touch it at once.
    std::thread([&] { seen = copy.state<Meetings>(); }).join();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->n, 3);
    EXPECT_EQ(app.state<Other>(), nullptr);

    std::vector<Json> heard;
    auto id = app.listen("deep-link://new-url", [&](const Json& payload) { heard.push_back(payload); });
    app.notify_listeners("deep-link://new-url", Json::array({"vantle://meetings/record"}));
    // Of the three notifications only the first may be heard: this one has another name, and the
    // last comes after unlisten.
    app.notify_listeners("something-else", 1);
    app.unlisten(id);
    app.notify_listeners("deep-link://new-url", 2);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], Json::array({"vantle://meetings/record"}));
}

}  // namespace
}  // namespace vek_lib::platform
