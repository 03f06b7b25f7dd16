#pragma once
// A lock with one holder that a coroutine awaits without blocking its thread. Waiters are served in
// arrival order; the guard releases the lock when it goes out of scope (also when a task is cancelled).
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <deque>
#include <functional>
#include <mutex>

namespace vek_lib::runtime {

class AsyncMutex {
  public:
    class Guard {
      public:
        explicit Guard(AsyncMutex* owner) : owner_(owner) {}
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_) owner_->unlock();
        }

      private:
        AsyncMutex* owner_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Completes once the caller holds the lock.
    asio::awaitable<Guard> lock();

    // Takes the lock only when it is free.
    std::optional<Guard> try_lock();

    bool is_locked();

  private:
    void unlock();

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<std::move_only_function<void()>> waiters_;
};

inline asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) {
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            std::unique_lock held(mutex_);
            if (!locked_) {
                locked_ = true;
                held.unlock();
                asio::post(work.get_executor(), std::move(handler));
                return;
            }
            // Ownership passes straight to the waiter at unlock, so nobody can overtake it.
            waiters_.emplace_back([h = std::move(handler), work = std::move(work)]() mutable {
                auto ex = work.get_executor();
                asio::post(ex, std::move(h));
            });
        },
        asio::use_awaitable);
    co_return Guard(this);
}

inline std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
    std::lock_guard held(mutex_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return std::optional<Guard>(std::in_place, this);
}

inline bool AsyncMutex::is_locked() {
    std::lock_guard held(mutex_);
    return locked_;
}

inline void AsyncMutex::unlock() {
    std::unique_lock held(mutex_);
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    auto next = std::move(waiters_.front());
    waiters_.pop_front();
    held.unlock();
    next();
}

}  // namespace vek_lib::runtime
