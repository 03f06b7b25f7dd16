#pragma once
// The asynchronous runtime: a pool of workers for coroutine tasks and a separate pool for blocking work
// (file reads), so that a task never holds a worker while the disk answers.
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "src/runtime/eventual.hpp"

namespace vek_lib::runtime {

class Runtime {
  public:
    // workers == 0 takes the number of processors.
    explicit Runtime(std::size_t workers = 0, std::size_t blocking_threads = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::any_io_executor executor() { return workers_.get_executor(); }
    asio::any_io_executor blocking_executor() { return blocking_.get_executor(); }

    // Stops both pools and waits for their threads; pending tasks are abandoned.
    void stop();

  private:
    asio::thread_pool workers_;
    asio::thread_pool blocking_;
};

// The program's tasks only wait (blocking work goes to the blocking pool), so one worker serves them. A
// second one would take handlers over from the first, and every such hand-off costs a thread's wake-up:
// with a worker per processor an upload pass ran 1.9 times a plain libcurl loop, with one 1.6.
constexpr std::size_t PROGRAM_WORKERS = 1;

// The program's one runtime, PROGRAM_WORKERS workers, created on first use and kept until the process ends.
Runtime& shared_runtime();

// Starts a coroutine task on the runtime's workers; nobody awaits it. An exception that escapes a task
// is a broken invariant and ends the process.
template <class T>
void spawn(Runtime& rt, asio::awaitable<T> task) {
    asio::co_spawn(rt.executor(), std::move(task), [](std::exception_ptr e, auto&&...) {
        if (e) std::terminate();
    });
}

// Runs `f` on the blocking pool and resumes the caller on its own executor with f's result.
// `f` must not throw.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(asio::any_io_executor pool, F f) {
    using R = std::invoke_result_t<F>;
    // A named initiation, not a temporary inside co_await: g++ 12 mishandles such temporaries.
    auto initiation = [pool](auto handler, F fn) {
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        asio::post(pool, [h = std::move(handler), fn = std::move(fn), work = std::move(work)]() mutable {
            auto home = work.get_executor();
            R result = fn();
            asio::dispatch(
                home, [h = std::move(h), r = std::move(result)]() mutable { std::move(h)(std::move(r)); });
        });
    };
    auto op = asio::async_initiate<decltype(asio::use_awaitable), void(R)>(std::move(initiation),
                                                                           asio::use_awaitable, std::move(f));
    co_return co_await std::move(op);
}

template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(F f) {
    return run_blocking(shared_runtime().blocking_executor(), std::move(f));
}

// Work started on the blocking pool at once and awaited later, so that it overlaps the caller's own waits.
template <class R>
class Pending {
  public:
    template <class F>
    Pending(asio::any_io_executor pool, F f) {
        asio::post(pool, [result = result_, fn = std::move(f)]() mutable { result.set(fn()); });
    }

    // Awaited at most once.
    asio::awaitable<R> get() { return result_.get(); }

  private:
    Eventual<R> result_;
};

// Waits `d` on the caller's executor without holding a thread.
template <class Duration>
asio::awaitable<void> sleep_for(Duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace vek_lib::runtime
