// The runtime's lock, wake-up signal, blocking pool and HTTP client.
#include "src/runtime/runtime.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>

#include "loopback_peer.hpp"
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
    // "a" holds the lock until the test lets it go, so what runs meanwhile does not depend on timing.
    WakeSignal release_a;
    auto holder = [&](std::string name) -> asio::awaitable<void> {
        auto guard = co_await lock.lock();
        note(name + " in");
        if (name == "a")
            co_await release_a.async_wait(asio::use_awaitable);
        else
            co_await sleep_for(10ms);
        note(name + " out");
    };
    auto a = asio::co_spawn(rt.executor(), holder("a"), asio::use_future);
    ASSERT_TRUE(vek_test::eventually([&] {
        std::lock_guard held(log_mutex);
        return !log.empty();
    }));
    auto b = asio::co_spawn(rt.executor(), holder("b"), asio::use_future);
    auto c = asio::co_spawn(rt.executor(), holder("c"), asio::use_future);
    auto other = [&]() -> asio::awaitable<void> {
        note("other");
        co_return;
    };
    run_sync(rt.executor(), other());
    release_a.notify();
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

// Keeps the runtime's one worker busy from its start until release(): what is handed to the executor
// meanwhile waits behind it.
class BusyWorker {
  public:
    explicit BusyWorker(asio::any_io_executor executor) {
        asio::post(executor, [this, go = release_.get_future().share()] {
            busy_.set_value();
            go.wait();
        });
        busy_.get_future().wait();
    }
    ~BusyWorker() { release(); }  // a test that stopped early must not leave the runtime stuck
    void release() {
        if (!released_.exchange(true)) release_.set_value();
    }

  private:
    std::promise<void> busy_;
    std::promise<void> release_;
    std::atomic<bool> released_{false};
};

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

TEST(StoppableTaskTest, StopCalledAgainAfterTheTaskEndedTouchesNothingItsOwnerLetGoOf) {
    Runtime rt(1, 1);  // one worker, so that it can be kept busy while a second stop is made
    Eventual<int> never;
    auto task = [](Eventual<int> wait) -> asio::awaitable<void> { co_await wait.get(); };
    auto running = StoppableTask::spawn(rt.executor(), task(never));
    ASSERT_TRUE(running->stop());

    // With the worker busy, whatever a second stop hands to the task's executor waits behind it.
    BusyWorker worker(rt.executor());
    EXPECT_TRUE(running->stop());
    EXPECT_TRUE(running->stop());
    const std::weak_ptr<StoppableTask> watched = running;
    running.reset();
    worker.release();
    run_sync(rt.executor(), []() -> asio::awaitable<void> { co_return; }());  // what was queued has run
    EXPECT_TRUE(watched.expired());
}

TEST(StoppableTaskTest, ATaskThatEndedOnItsOwnIsStoppedWhileTheRuntimeIsBusyAndLetGoOf) {
    Runtime rt(1, 1);
    auto running = StoppableTask::spawn(rt.executor(), []() -> asio::awaitable<void> { co_return; }());
    // Ended: the task's own completion has let go of it, the owner's is the only share left.
    ASSERT_TRUE(vek_test::eventually([&] { return running.use_count() == 1; }));

    BusyWorker worker(rt.executor());
    // The first stop: its cancellation waits behind the busy worker, and the owner lets go at once.
    EXPECT_TRUE(running->stop());
    const std::weak_ptr<StoppableTask> watched = running;
    running.reset();
    EXPECT_FALSE(watched.expired()) << "the waiting cancellation holds no share of the task";
    worker.release();
    run_sync(rt.executor(), []() -> asio::awaitable<void> { co_return; }());
    EXPECT_TRUE(watched.expired());
}

class HttpClientTest : public ::testing::Test {
  protected:
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::atomic<int> hello_requests{0};

    void SetUp() override {
        server.Get("/hello", [this](const auto&, auto& res) {
            ++hello_requests;
            res.set_content("hi there", "text/plain");
        });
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
    auto hello_with = [&](std::string name, std::string value) {
        return HttpRequest{.method = "GET",
                           .url = url("/hello"),
                           .headers = {{std::move(name), std::move(value)}},
                           .form = {},
                           .max_body = {}};
    };
    const Case cases[] = {
        {{.method = "GET", .url = "not a url", .headers = {}, .form = {}, .max_body = {}},
         HttpErrorKind::invalid_request},
        {hello_with("X-A", "1\r\nX-B: 2"), HttpErrorKind::invalid_request},
        // A peer may take a lone line feed or carriage return for a line's end; curl sends a lone line feed
        // as it is, and cuts a value at a NUL.
        {hello_with("Authorization", "Bearer tok\nX-Injected: 1"), HttpErrorKind::invalid_request},
        {hello_with("Authorization", "Bearer tok\rX-Injected: 1"), HttpErrorKind::invalid_request},
        {hello_with("Authorization", std::string("Bearer tok\0X", 12)), HttpErrorKind::invalid_request},
        {hello_with("Bad Name", "1"), HttpErrorKind::invalid_request},
        {{.method = "DELETE", .url = url("/hello"), .headers = {}, .form = {}, .max_body = {}},
         HttpErrorKind::invalid_request},
        {{.method = "GET", .url = "ftp://127.0.0.1/x", .headers = {}, .form = {}, .max_body = {}},
         HttpErrorKind::transport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.method + " " + c.request.url + " " +
                     testing::PrintToString(c.request.headers));
        const auto got = client->send_blocking(c.request);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind, c.kind);
    }
    EXPECT_EQ(hello_requests, 0) << "a refused request reached the peer";
}

// A peer on loopback that answers the first request on a connection and drops the connection under the
// second one, once it has read it whole: the client must send that one again, body and all, on a fresh
// connection. Keeps every request body it read.
class DroppingPeer {
  public:
    DroppingPeer() {
        listener_ = vek_test::listen_on_loopback(4, port_);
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
    // Keeps the body of a request read whole; false once the connection has ended.
    bool read_request(int fd, std::string& pending) {
        auto request = vek_test::read_raw_request(fd, pending);
        if (!request) return false;
        std::lock_guard held(mutex_);
        bodies_.push_back(std::move(request->body));
        return true;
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

// A loopback listener whose accept queue is full: the kernel drops every further SYN without an answer,
// so a connect to it neither completes nor fails until the client gives up. Nothing is ever accepted.
class FullAcceptQueue {
  public:
    FullAcceptQueue() {
        listener_ = sockets_.keep(vek_test::listen_on_loopback(0, port_));
        // Connections that complete go into the queue until the kernel counts it as full.
        for (std::size_t queued = 1; !full(); ++queued) {
            if (queued > 8) throw std::runtime_error("the accept queue does not fill");
            if (!writable(start_connect(), 10'000))
                throw std::runtime_error("a connect to a queue with room did not complete");
            if (!vek_test::eventually([&] { return queue_length() >= queued; }))
                throw std::runtime_error("the listener did not queue a completed connect");
        }
        // The proof that it is full: one more connect that does not complete.
        if (writable(start_connect(), 200)) throw std::runtime_error("a connect to the full queue completed");
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hello"; }

  private:
    // The listener's own count of completed connections waiting, and the most it takes.
    tcp_info listener_info() const {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            throw std::runtime_error("no TCP_INFO for the listener");
        return info;
    }
    std::size_t queue_length() const { return listener_info().tcpi_unacked; }
    bool full() const {
        const tcp_info info = listener_info();
        return info.tcpi_unacked > info.tcpi_sacked;
    }
    // A non-blocking connect, kept open until the end.
    int start_connect() {
        const int fd = sockets_.keep(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const sockaddr_in address = vek_test::loopback_address(port_);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS)
            throw std::runtime_error("connect failed at once");
        return fd;
    }
    static bool writable(int fd, int limit_ms) {
        pollfd watch{fd, POLLOUT, 0};
        return ::poll(&watch, 1, limit_ms) == 1;
    }

    // Closed however the constructor ends, so that a fixture that fails leaves no socket behind.
    struct Sockets {
        std::vector<int> fds;
        Sockets() = default;
        Sockets(const Sockets&) = delete;
        Sockets& operator=(const Sockets&) = delete;
        ~Sockets() {
            for (int fd : fds) ::close(fd);
        }
        int keep(int fd) {
            if (fd < 0) throw std::runtime_error("no socket");
            fds.push_back(fd);
            return fd;
        }
    };

    Sockets sockets_;
    int listener_ = -1;
    int port_ = 0;
};

TEST(HttpClientConnect, ConnectTimeOutEndsAConnectNobodyAnswersLongBeforeTheRequestTimeOut) {
    FullAcceptQueue peer;
    auto client = HttpClient::create({300ms, 4s}).value();
    const auto started = std::chrono::steady_clock::now();
    const auto got = client->send_blocking(
        {.method = "GET", .url = peer.url(), .headers = {}, .form = {}, .max_body = {}});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, HttpErrorKind::transport);
    // Curl's own words for a connect that ran out of time; which of the two it says depends on where
    // in its connect the time ran out.
    const std::string& said = got.error().message;
    EXPECT_TRUE(
        (said.starts_with("Failed to connect to 127.0.0.1") && said.ends_with("Timeout was reached")) ||
        said.starts_with("Connection timeout after"))
        << said;
    // Only an upper bound far from both time-outs: the request time-out would end it at 4 s.
    EXPECT_LT(took, 3s) << got.error().message;
}

}  // namespace
}  // namespace vek_lib::runtime
