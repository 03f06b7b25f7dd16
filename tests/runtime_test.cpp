// The runtime's lock, wake-up signal, blocking pool and HTTP client.
#include "src/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>

#include "meetings_support.hpp"
#include "src/runtime/async_mutex.hpp"
#include "src/runtime/http_client.hpp"
#include "src/runtime/stoppable_task.hpp"
#include "src/runtime/wake_signal.hpp"

namespace vek_lib::runtime {
namespace {

using namespace std::chrono_literals;
using vek_test::run_sync;

TEST(AsyncMutexTest, WaitersQueueInOrderWithoutHoldingTheThread) {
    Runtime rt(1, 1);  // one worker: a waiter that blocked it would stall everything
    AsyncMutex lock;
    std::mutex log_mutex;
    std::vector<std::string> log;
    auto note = [&](std::string s) {
        std::lock_guard held(log_mutex);
        log.push_back(std::move(s));
    };
    auto holder = [&](std::string name) -> asio::awaitable<void> {
        auto guard = co_await lock.lock();
        note(name + " in");
        co_await sleep_for(50ms);
        note(name + " out");
    };
    auto a = asio::co_spawn(rt.executor(), holder("a"), asio::use_future);
    ASSERT_TRUE(vek_test::eventually([&] { return lock.is_locked(); }));
    auto b = asio::co_spawn(rt.executor(), holder("b"), asio::use_future);
    auto c = asio::co_spawn(rt.executor(), holder("c"), asio::use_future);
    auto other = [&]() -> asio::awaitable<void> {
        note("other");
        co_return;
    };
    run_sync(rt.executor(), other());
    a.get();
    b.get();
    c.get();
    EXPECT_EQ(log, (std::vector<std::string>{"a in", "other", "a out", "b in", "b out", "c in", "c out"}));
    EXPECT_FALSE(lock.is_locked());
    EXPECT_TRUE(lock.try_lock().has_value());
}

TEST(WakeSignalTest, KeepsAtMostOneSignal) {
    asio::io_context ctx;
    WakeSignal wake;
    wake.notify();
    wake.notify();
    int woken = 0;
    auto count = [&](std::error_code ec) { woken += !ec; };
    wake.async_wait(asio::bind_executor(ctx, count));
    wake.async_wait(asio::bind_executor(ctx, count));
    ctx.run_for(50ms);
    EXPECT_EQ(woken, 1);  // the second wait is still waiting
    wake.notify();
    ctx.restart();
    ctx.run_for(50ms);
    EXPECT_EQ(woken, 2);
    EXPECT_FALSE(wake.has_stored_signal());
}

TEST(WakeSignalTest, CancelledWaitLeavesTheNextSignalStored) {
    asio::io_context ctx;
    WakeSignal wake;
    asio::cancellation_signal cancel;
    std::optional<std::error_code> result;
    wake.async_wait(asio::bind_cancellation_slot(
        cancel.slot(), asio::bind_executor(ctx, [&](std::error_code ec) { result = ec; })));
    cancel.emit(asio::cancellation_type::all);
    ctx.run();
    EXPECT_EQ(result, std::error_code(asio::error::operation_aborted));
    wake.notify();
    EXPECT_TRUE(wake.has_stored_signal());
}

TEST(WakeSignalTest, WaitHandedASignalCompletesEvenWhenCancelledAfter) {
    asio::io_context ctx;
    WakeSignal wake;
    asio::cancellation_signal cancel;
    std::optional<std::error_code> result;
    wake.async_wait(asio::bind_cancellation_slot(
        cancel.slot(), asio::bind_executor(ctx, [&](std::error_code ec) { result = ec; })));
    wake.notify();
    cancel.emit(asio::cancellation_type::all);
    ctx.run();
    EXPECT_EQ(result, std::error_code());  // the caller that abandons it must give the signal back
    EXPECT_FALSE(wake.has_stored_signal());
}

TEST(RunBlockingTest, RunsOnTheBlockingPoolAndComesBack) {
    Runtime rt(1, 1);
    auto task = [&]() -> asio::awaitable<std::pair<bool, bool>> {
        const auto worker = std::this_thread::get_id();
        auto where = [] { return std::this_thread::get_id(); };
        const auto blocking = co_await run_blocking(rt.blocking_executor(), where);
        co_return std::pair{blocking != worker, std::this_thread::get_id() == worker};
    };
    EXPECT_EQ(run_sync(rt.executor(), task()), (std::pair{true, true}));
}

TEST(StoppableTaskTest, StopCancelsTheWaitAndReturnsOnceTheTaskHasEnded) {
    Runtime rt(1, 1);
    Eventual<int> never;  // nobody sets it
    auto unwound = std::make_shared<std::atomic<bool>>(false);
    auto task = [](Eventual<int> wait, std::shared_ptr<std::atomic<bool>> flag) -> asio::awaitable<void> {
        struct Mark {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Mark() { *flag = true; }
        } mark{flag};
        co_await wait.get();
        ADD_FAILURE() << "the wait was not cancelled";
    };
    auto running = StoppableTask::spawn(rt.executor(), task(never, unwound));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(*unwound);
    EXPECT_TRUE(running->stop());
    EXPECT_TRUE(*unwound);
    never.set(1);  // too late: goes nowhere
}

class HttpClientTest : public ::testing::Test {
  protected:
    httplib::Server server;
    int port = 0;
    std::thread thread;

    void SetUp() override {
        server.Get("/hello", [](const auto&, auto& res) { res.set_content("hi there", "text/plain"); });
        server.Get(".*proxied", [](const httplib::Request& req, auto& res) {
            res.set_content(req.get_header_value("Host") + " " + req.target, "text/plain");
        });
        server.Get("/big", [](const auto&, auto& res) {
            res.status = 500;
            res.set_content(std::string(2 << 20, 'x'), "text/plain");
        });
        server.Get("/slow", [](const auto&, auto& res) {
            std::this_thread::sleep_for(1500ms);
            res.set_content("late", "text/plain");
        });
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);  // stop() is lost before that
    }
    void TearDown() override {
        server.stop();
        thread.join();
    }
    std::string url(const char* path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(HttpClientTest, GetFromACoroutineAndFromAPlainThread) {
    Runtime rt(1, 1);
    auto client = HttpClient::create({CONNECT_TIMEOUT, REQUEST_TIMEOUT}, rt.executor()).value();
    const auto got = run_sync(rt.executor(), client->get(url("/hello")));
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hi there");
    const auto missing = client->send_blocking(
        {.method = "GET", .url = url("/nothing"), .headers = {}, .form = {}, .max_body = {}});
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);
}

TEST_F(HttpClientTest, AnAnswerPastTheBodyLimitKeepsItsStatusWithoutTheBody) {
    auto client = HttpClient::create({CONNECT_TIMEOUT, REQUEST_TIMEOUT}).value();
    for (const auto& [limit, length] :
         {std::pair<std::size_t, std::size_t>{1 << 20, 0}, {2 << 20, 2 << 20}}) {
        HttpRequest request{
            .method = "GET", .url = url("/big"), .headers = {}, .form = {}, .max_body = limit};
        const auto got = client->send_blocking(std::move(request));
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->status, 500);
        EXPECT_EQ(got->body.size(), length) << limit;
    }
}

TEST_F(HttpClientTest, WholeRequestTimeOutEndsASlowAnswerWithoutHoldingAWorker) {
    Runtime rt(1, 1);
    // The client on the same runtime as its caller: an answer resumes the caller on the thread that read
    // it, and a caller's runtime must outlive what still runs on its behalf there.
    auto client = HttpClient::create({CONNECT_TIMEOUT, 300ms}, rt.executor()).value();
    auto slow = asio::co_spawn(rt.executor(), client->get(url("/slow")), asio::use_future);
    auto other = []() -> asio::awaitable<int> { co_return 7; };
    EXPECT_EQ(run_sync(rt.executor(), other()), 7);  // the only worker is free meanwhile
    const auto got = slow.get();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, HttpErrorKind::transport);
}

TEST_F(HttpClientTest, ShutdownAnswersAnExchangeInFlightAndRefusesLaterOnes) {
    auto rt = std::make_unique<Runtime>(2, 1);
    auto client = HttpClient::create({CONNECT_TIMEOUT, REQUEST_TIMEOUT}, rt->executor()).value();
    auto slow =
        client->begin({.method = "GET", .url = url("/slow"), .headers = {}, .form = {}, .max_body = {}});
    std::this_thread::sleep_for(100ms);  // on the wire
    client->shutdown();
    const auto got = run_sync(rt->executor(), slow.get());  // long before the peer answers
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, HttpErrorKind::transport);
    const auto later = client->send_blocking(
        {.method = "GET", .url = url("/hello"), .headers = {}, .form = {}, .max_body = {}});
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().kind, HttpErrorKind::transport);
    // The client goes before its runtime (its strand and timer belong to the runtime's services), and
    // nothing of it completes into the runtime any more.
    client.reset();
    rt.reset();
    std::this_thread::sleep_for(1600ms);  // the peer's late answer finds nobody
}

TEST_F(HttpClientTest, TakesTheProxyFromTheEnvironment) {
    // The loopback peer stands as the proxy: it sees the whole URL of a host that does not exist.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
    struct Env {
        std::string name;
        std::optional<std::string> old;
        Env(std::string n, const std::string& value) : name(std::move(n)) {
            if (const char* v = std::getenv(name.c_str())) old = v;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ~Env() {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    } http_proxy("http_proxy", proxy), no_proxy("no_proxy", ""), upper_no_proxy("NO_PROXY", "");
    auto client = HttpClient::create().value();
    const auto got = client->send_blocking({.method = "GET",
                                            .url = "http://vantle-proxy-test.invalid/proxied",
                                            .headers = {},
                                            .form = {},
                                            .max_body = {}});
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "vantle-proxy-test.invalid http://vantle-proxy-test.invalid/proxied");
}

TEST_F(HttpClientTest, RefusesWhatCannotBeSentSafely) {
    auto client = HttpClient::create().value();
    struct Case {
        HttpRequest request;
        HttpErrorKind kind;
    };
    const Case cases[] = {
        {{.method = "GET", .url = "not a url", .headers = {}, .form = {}, .max_body = {}},
         HttpErrorKind::invalid_request},
        {{.method = "GET",
          .url = url("/hello"),
          .headers = {{"X-A", "1\r\nX-B: 2"}},
          .form = {},
          .max_body = {}},
         HttpErrorKind::invalid_request},
        {{.method = "GET", .url = url("/hello"), .headers = {{"Bad Name", "1"}}, .form = {}, .max_body = {}},
         HttpErrorKind::invalid_request},
        {{.method = "DELETE", .url = url("/hello"), .headers = {}, .form = {}, .max_body = {}},
         HttpErrorKind::invalid_request},
        {{.method = "GET", .url = "ftp://127.0.0.1/x", .headers = {}, .form = {}, .max_body = {}},
         HttpErrorKind::transport},
    };
    for (const auto& c : cases) {
        const auto got = client->send_blocking(c.request);
        ASSERT_FALSE(got.has_value()) << c.request.url;
        EXPECT_EQ(got.error().kind, c.kind) << c.request.url;
    }
}

}  // namespace
}  // namespace vek_lib::runtime
