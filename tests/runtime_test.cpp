// The runtime's lock, wake-up signal, blocking pool and HTTP client.
#include "src/runtime/runtime.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>

#include "meetings_support.hpp"
#include "src/runtime/async_mutex.hpp"
#include "src/runtime/http_client.hpp"
#include "src/runtime/stoppable_task.hpp"
#include "src/runtime/wake_signal.hpp"
#include "src/text/text.hpp"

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

// A peer on loopback that answers the first request on a connection and drops the connection under the
// second one, once it has read it whole: the client must send that one again, body and all, on a fresh
// connection. Keeps every request body it read.
class DroppingPeer {
  public:
    DroppingPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~DroppingPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
    std::vector<std::string> bodies() {
        std::lock_guard held(mutex_);
        return bodies_;
    }

  private:
    // One request's body, or nothing once the connection has ended.
    std::optional<std::string> read_request(int fd, std::string& pending) {
        auto fill = [&] {
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
            return n > 0;
        };
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return std::nullopt;
        const std::string head = text::ascii_lower(pending.substr(0, head_end));
        const auto at = head.find("content-length:");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
        while (pending.size() < head_end + 4 + length)
            if (!fill()) return std::nullopt;
        std::string body = pending.substr(head_end + 4, length);
        pending.erase(0, head_end + 4 + length);
        std::lock_guard held(mutex_);
        bodies_.push_back(body);
        return body;
    }
    void serve() {
        for (int connection = 0;; ++connection) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string pending;
            for (int request = 0; read_request(fd, pending); ++request) {
                if (connection == 0 && request == 1) break;  // read whole, never answered
                static constexpr char answer[] = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
                if (::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL) < 0) break;
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> bodies_;
};

TEST(HttpClientRetry, AFileBodyGoesAgainWholeWhenTheKeptConnectionDiesUnderIt) {
    DroppingPeer peer;
    auto client = HttpClient::create({CONNECT_TIMEOUT, REQUEST_TIMEOUT}).value();
    // Larger than curl's send buffer, so that it goes out in more than one write.
    std::string audio(700'000, '\0');
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>('a' + i * 7 % 26);
    for (const char* sequence : {"1", "2"}) {
        HttpRequest request{.method = "POST", .url = peer.url(), .headers = {}, .form = {}, .max_body = {}};
        request.form = {{"sequence", sequence, std::nullopt, std::nullopt},
                        {"audio", audio, std::string("mic-") + sequence + ".m4a", "audio/mp4"}};
        const auto got = client->send_blocking(std::move(request));
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->status, 201);
    }
    const auto bodies = peer.bodies();
    ASSERT_EQ(bodies.size(), 3u);  // the second request twice: dropped, then sent again
    for (const auto& body : bodies) EXPECT_NE(body.find(audio), std::string::npos);
    EXPECT_NE(bodies[2].find("mic-2.m4a"), std::string::npos);
}

}  // namespace
}  // namespace vek_lib::runtime
