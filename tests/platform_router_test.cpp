// The bridge's routing without a display: sender and grant checks, delivery to the command table and to
// services with their scope, exactly one response per request; and the app scheme's answers.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <thread>

#include "src/platform/app_scheme.hpp"
#include "src/platform/router.hpp"
#include "windowless_backend.hpp"

namespace vek_lib::platform {
namespace {

// A back end whose main thread is the test: work handed to it waits until `drain`.
class QueueBackend final : public vek_test::WindowlessBackend {
  public:
    config::ApplicationContext context_;
    // Guards queued, since a reply may hand over its work from another thread.
    std::mutex mutex;
    std::vector<std::function<void()>> queued;

    void drain() {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex);
            // The queue is emptied under the lock but run after it is released. An item that calls
            // run_on_main would otherwise lock the same mutex twice; as it is, its work waits for
            // the next drain.
            work.swap(queued);
        }
        for (auto& item : work) item();
    }
    const config::ApplicationContext& context() const override { return context_; }
    // Events are discarded; the tests here look only at responses.
    void emit(const std::string&, Json) override {}
    void run_on_main(std::function<void()> work) override {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(work));
    }
};

// A source that passes the sender check, used unless a test names another.
const CallSource main_page{true, "app://localhost/index.html"};

// A bridge request for `command`, its ":" and "|" escaped as the page's fetch escapes them.
IpcRequest post(std::string_view command, std::string body = "{}") {
    std::string uri = "ipc://localhost/";
    for (char c : command) uri += c == ':' ? "%3A" : c == '|' ? "%7C" : std::string(1, c);
    return {uri, "POST", {{"content-type", "application/json"}}, std::move(body), nullptr};
}

using Responses = std::shared_ptr<std::vector<SchemeResponse>>;

class PlatformRouter : public testing::Test {
  protected:
    void SetUp() override {
        Service opener;
        opener.name = "opener";
        opener.handler = [this](AppHandle, ServiceCall call, Reply reply) {
            // Recorded before replying, so a test can inspect the call whatever becomes of the
            // answer.
            service_calls.push_back(call);
            reply(Json("opened"));
            return Dispatch::handled;
        };
        Service store;
        store.name = "store";
        store.handler = [this](AppHandle, ServiceCall call, Reply reply) {
            service_calls.push_back(call);
            // The call is already recorded here, so a command the store does not know still shows
            // up in service_calls.
            if (call.command != "load") return Dispatch::not_found;
            held_reply = std::move(reply);  // answered later, or dropped
            return Dispatch::handled;
        };
        auto table = [this](Invocation call, Reply reply) {
            // Names the table does not know are recorded too; the not-found test relies on that.
            table_calls.push_back(call.command);
            if (call.command != "meeting_pending") return Dispatch::not_found;
            reply(Json{{"m1", 2}});
            // One request must get one response, so the router has to ignore this second reply.
            reply(Json("a second answer"));
            return Dispatch::handled;
        };
        // The handlers capture this and write to the fixture's vectors, so the router must not be
        // used after the fixture is gone.
        router.emplace(config::main_window_grants(), std::vector<Service>{opener, store}, table);
    }

    // Routes one request; what it has been answered so far (the main thread's queue not yet run).
    Responses start(const IpcRequest& request, const CallSource& source = main_page) {
        // Shared with the callback, so a response that comes after this function has returned
        // still has somewhere to go.
        auto responses = std::make_shared<std::vector<SchemeResponse>>();
        router->handle(app, request, source, [responses](SchemeResponse r) { responses->push_back(r); });
        return responses;
    }

    // Routes one request and runs the main thread's queue; its one response.
    SchemeResponse answer(const IpcRequest& request) {
        auto responses = start(request);
        // The opener and the table reply while handle is still running, yet their response must
        // wait for the main thread's queue.
        EXPECT_TRUE(responses->empty()) << "answered before the main thread ran";
        backend->drain();
        EXPECT_EQ(responses->size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty list is handled here instead of calling
        // front on it.
        return responses->empty() ? SchemeResponse{} : responses->front();
    }

    std::shared_ptr<QueueBackend> backend = std::make_shared<QueueBackend>();
    // Built from backend, which must therefore stay declared above it: members are initialised in
    // order of declaration.
    AppHandle app{backend};
    // Optional because the services and the table it needs are only put together in SetUp.
    std::optional<Router> router;
    std::vector<std::string> table_calls;
    std::vector<ServiceCall> service_calls;
    // Declared last and so destroyed first: a reply still held when a test ends is dropped while
    // the router and the back end exist.
    Reply held_reply;
};

TEST_F(PlatformRouter, AnswersPreflightsAndRefusalsAtOnceAndRunsNothing) {
    // This and the next two requests are valid apart from one changed field, so each refusal has a
    // single cause.
    IpcRequest preflight = post("meeting_pending");
    preflight.method = "OPTIONS";
    IpcRequest get = post("meeting_pending");
    get.method = "GET";
    IpcRequest framed = post("meeting_pending");
    framed.headers["origin"] = "https://example.org";
    struct Case {
        const char* label;
        IpcRequest request;
        CallSource source;
        int status;
        std::string body;  // a part of it
    };
    // The last two rows differ in kind: plugin:os|hostname is not granted at all, while
    // plugin:opener|open_url is granted but its file URL falls outside the scope. Both give 403,
    // and only the text tells them apart.
    const Case cases[] = {
        {"preflight", preflight, main_page, 204, ""},
        {"another view",
         post("meeting_pending"),
         {false, "app://localhost/index.html"},
         403,
         sender_not_allowed_error("meeting_pending")},
        {"navigated away",
         post("plugin:opener|open_url"),
         {true, "https://example.org/"},
         403,
         sender_not_allowed_error("plugin:opener|open_url")},
        {"another origin's frame", framed, main_page, 403, sender_not_allowed_error("meeting_pending")},
        {"not a POST", get, main_page, 405, "POST"},
        {"broken JSON", post("meeting_discard", "{"), main_page, 400, "not valid JSON"},
        {"not granted", post("plugin:os|hostname"), main_page, 403, "plugin:os|hostname not allowed"},
        {"outside the scope", post("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})"), main_page,
         403, "outside its scope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto responses = start(c.request, c.source);
        // Checked before any drain: these answers do not wait for the main thread.
        ASSERT_EQ(responses->size(), 1u);
        EXPECT_EQ((*responses)[0].status, c.status);
        EXPECT_NE((*responses)[0].body.find(c.body), std::string::npos) << (*responses)[0].body;
        EXPECT_EQ((*responses)[0].headers, cors_headers());
        backend->drain();
        // Draining must add nothing, or a refused request would be answered twice.
        EXPECT_EQ(responses->size(), 1u);
    }
    // Nothing was delivered for any row, so the checks have to come before the table and the
    // services.
    EXPECT_TRUE(table_calls.empty());
    EXPECT_TRUE(service_calls.empty());
}

TEST_F(PlatformRouter, DeliversToTheTableAndToServicesWithTheirScope) {
    auto pending = answer(post("meeting_pending"));  // the table's second answer is dropped
    EXPECT_EQ(pending.status, 200);
    EXPECT_EQ(pending.content_type, "application/json");
    // The table's first reply; "a second answer" must not replace it.
    EXPECT_EQ(pending.body, R"({"m1":2})");
    EXPECT_EQ(pending.headers, cors_headers());

    // The body is JSON, so the string arrives with its quotes.
    EXPECT_EQ(answer(post("plugin:opener|open_url", R"({"url":"https://example.com/a"})")).body,
              R"("opened")");
    ASSERT_EQ(service_calls.size(), 1u);
    // The service gets the part after the bar as its command, while the invocation keeps the full
    // name.
    EXPECT_EQ(service_calls[0].command, "open_url");
    EXPECT_EQ(service_calls[0].invocation.command, "plugin:opener|open_url");
    EXPECT_EQ(service_calls[0].invocation.args, (Json{{"url", "https://example.com/a"}}));
    ASSERT_TRUE(service_calls[0].scope);
    // begin() takes the first scope among the grants, so this holds only while the first one is
    // the opener's.
    EXPECT_EQ(Json(service_calls[0].scope->allow),
              Json(config::main_window_grants().scopes.begin()->second.allow));

    // A grant without a scope hands none on.
    auto held = start(post("plugin:store|load"));
    // The store has been called although nothing was drained: handlers run inside handle, and only
    // the responses are queued.
    ASSERT_EQ(service_calls.size(), 2u);
    EXPECT_FALSE(service_calls[1].scope);

    // The built-in event service is there without being registered.
    EXPECT_EQ(answer(post("plugin:event|listen", R"({"event":"meeting-pending","handler":3})")).body, "3");
}

TEST_F(PlatformRouter, AnswersNotFoundWhenNothingTakesTheName) {
    // Granted but not registered; registered but unknown to its service; not in the table.
    for (const char* command : {"plugin:tray|new", "plugin:store|keys", "no_such_command"}) {
        SCOPED_TRACE(command);
        auto response = answer(post(command));
        EXPECT_EQ(response.status, command_error_status);
        EXPECT_EQ(response.body, not_found_error(command));
    }
    // Of the three names only the plain one reached the table; a plugin name that nobody takes is
    // not tried there.
    EXPECT_EQ(table_calls, std::vector<std::string>{"no_such_command"});
}

TEST_F(PlatformRouter, AnswersOnceWhenTheReplyIsDroppedOrComesFromAnotherThread) {
    auto dropped = start(post("plugin:store|load"));
    // Destroys the reply without calling it, which must count as the end of the command; otherwise
    // the page would wait for ever.
    held_reply = nullptr;
    // Even this fallback answer goes through the main thread's queue.
    EXPECT_TRUE(dropped->empty());
    backend->drain();
    ASSERT_EQ(dropped->size(), 1u);
    EXPECT_EQ((*dropped)[0].status, 500);
    EXPECT_EQ((*dropped)[0].body, "the command ended without an answer");
    EXPECT_EQ((*dropped)[0].headers, cors_headers());

    auto later = start(post("plugin:store|load"));
    // The reply is moved into the thread's function, called there and destroyed with it. The join
    // makes sure that is over before the checks below.
    std::thread([reply = std::move(held_reply)] {
        reply(std::unexpected(std::string("Not signed in.")));
    }).join();
    // What a moved-from reply holds is not specified, so it is cleared to be sure the fixture
    // keeps nothing.
    held_reply = nullptr;
    EXPECT_TRUE(later->empty());
    backend->drain();
    // One response only: dropping a reply that has already been called must not add the 500 seen
    // above.
    ASSERT_EQ(later->size(), 1u);
    EXPECT_EQ((*later)[0].status, command_error_status);
    EXPECT_EQ((*later)[0].body, "Not signed in.");
}

std::vector<unsigned char> brotli(std::string_view bytes) {
    // Starts at the worst-case size. size goes in as the room available and comes back as the
    // bytes written, and the buffer is then cut to that.
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const uint8_t*>(bytes.data()), &size, out.data());
    out.resize(size);
    return out;
}

TEST(PlatformAppScheme, ServesTheTableOnTheAppOriginOnlyWithThePolicyOnPages) {
    const auto page = brotli("<!doctype html>");
    const auto script = brotli("console.log(1)");
    // Not a compressed stream; it stands for an entry that is in the table but cannot be decoded.
    const unsigned char damaged[] = {1, 2, 3};
    const config::Asset entries[] = {
        {"/app.js", "text/javascript", script},
        {"/broken.js", "text/javascript", damaged},
        {"/index.html", "text/html", page},
    };
    const config::AssetTable table{entries};
    const std::string policy = "default-src 'self'";

    auto index = app_response(table, "app://localhost/index.html", "/index.html", policy);
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.content_type, "text/html");
    EXPECT_EQ(index.body, "<!doctype html>");
    // Compares the whole map, so the policy must be the only extra header on a page; the script
    // below gets none.
    EXPECT_EQ(index.headers, (std::map<std::string, std::string>{{"Content-Security-Policy", policy}}));

    auto js = app_response(table, "app://localhost/app.js", "/app.js", policy);
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.body, "console.log(1)");
    EXPECT_TRUE(js.headers.empty());

    EXPECT_EQ(app_response(table, "app://localhost/missing.js", "/missing.js", policy).status, 404);
    // The path is in the table, so this 404 can only come from the host, which merely begins like
    // the app's.
    EXPECT_EQ(app_response(table, "app://localhost.evil/index.html", "/index.html", policy).status, 404);
    // A file that is present but damaged is told apart from a missing one: 500, not 404.
    EXPECT_EQ(app_response(table, "app://localhost/broken.js", "/broken.js", policy).status, 500);
}

// The page and what it names under /assets/ are decoded ahead and handed out once; the answers are those
// of the table itself, and a file asked for again, or never named, is decoded as before.
TEST(PlatformAppScheme, PreparedFilesAnswerAsTheTableDoesAndOnce) {
    // Names two files under /assets/ that exist, one there that does not (gone.png) and one
    // outside it (the icon). other.js is in the table but never named.
    const std::string html =
        R"(<link rel="icon" href="/favicon.svg"><script src="/assets/app.js"></script>)"
        R"(<link rel="stylesheet" href="/assets/app.css"><link href="/assets/gone.png">)";
    const auto page = brotli(html);
    const auto script = brotli("console.log(1)");
    const auto sheet = brotli("body{}");
    const auto icon = brotli("<svg/>");
    const auto other = brotli("other");
    const config::Asset entries[] = {
        {"/assets/app.css", "text/css", sheet},
        {"/assets/app.js", "text/javascript", script},
        {"/assets/other.js", "text/javascript", other},
        {"/favicon.svg", "image/svg+xml", icon},
        {"/index.html", "text/html", page},
    };
    const config::AssetTable table{entries};
    const std::string policy = "default-src 'self'";
    PreparedAssets prepared;
    // Called once, before the loop, so the first request for a path may use up its prepared copy
    // and the second has to fall back on the table.
    prepared.prepare(table, "/index.html");
    for (const char* path : {"/index.html", "/assets/app.js", "/assets/app.css", "/favicon.svg",
                             "/assets/other.js", "/assets/gone.png"}) {
        const std::string uri = std::string("app://localhost") + path;
        // Asked without the prepared files, this is the reference for the other two answers. For
        // gone.png all three must be the same refusal.
        auto plain = app_response(table, uri, path, policy);
        auto first = app_response(table, uri, path, policy, &prepared);
        auto again = app_response(table, uri, path, policy, &prepared);
        for (const auto* answer : {&first, &again}) {
            EXPECT_EQ(answer->status, plain.status) << path;
            EXPECT_EQ(answer->body, plain.body) << path;
            EXPECT_EQ(answer->headers, plain.headers) << path;
        }
    }
    // Only what the page names under /assets/ was prepared, and each once.
    for (const char* path : {"/index.html", "/assets/app.js", "/assets/app.css"}) {
        // A new object for each path, because take uses up what it hands out.
        PreparedAssets fresh;
        fresh.prepare(table, "/index.html");
        ASSERT_TRUE(fresh.take(path).has_value()) << path;
        // The copy was handed out just above, so a second take must come back empty.
        EXPECT_FALSE(fresh.take(path).has_value()) << path;
        EXPECT_FALSE(fresh.take("/favicon.svg").has_value());
        EXPECT_FALSE(fresh.take("/assets/other.js").has_value());
        // The rest is decoded on: waited for here, since this table lives on the test's stack and not, as
        // the program's does, for the whole run.
        for (const char* named : {"/assets/app.js", "/assets/app.css"}) fresh.take(named);
    }
    // With nothing prepared, take must return empty and not wait for a file that will never be
    // decoded.
    EXPECT_FALSE(PreparedAssets().take("/index.html").has_value());
}

}  // namespace
}  // namespace vek_lib::platform
