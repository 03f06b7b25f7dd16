#pragma once
// A lock with one holder that a coroutine awaits without blocking its thread. Waiters are served in
// arrival order; the guard releases the lock when it goes out of scope (also when a task is cancelled).
// It is Asio's concurrent channel with room for one message: holding the lock is having sent it.
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/awaitable.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include <system_error>
#include <utility>

#include "src/runtime/one_slot_channel.hpp"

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

    // Completes once the caller holds the lock. At unlock the channel moves the first waiting send into
    // the freed room in the same step, so nobody can overtake a waiter.
    asio::awaitable<Guard> lock() {
        auto sent = slot_.channel.async_send(std::error_code{}, asio::use_awaitable);
        co_await std::move(sent);
        co_return Guard(this);
    }

    // Takes the lock only when it is free.
    std::optional<Guard> try_lock() {
        if (!slot_.channel.try_send(std::error_code{})) return std::nullopt;
        return std::optional<Guard>(std::in_place, this);
    }

    bool is_locked() const { return slot_.channel.ready(); }

  private:
    void unlock() {
        slot_.channel.try_receive([](std::error_code) {});
    }

    OneSlotChannel slot_;
};

}  // namespace vek_lib::runtime
