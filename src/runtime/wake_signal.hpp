#pragma once
// A wake-up signal that keeps at most one unconsumed signal. A signal given while someone waits ends
// that wait; given while nobody waits it is stored for the next wait; further signals add nothing.
// A wait whose caller stops listening is cancelled; when it had already been handed a signal, it still
// completes with success, and the caller gives the signal back with notify().
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <system_error>

namespace vek_lib::runtime {

class WakeSignal {
  public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void notify() {
        std::unique_lock held(mutex_);
        if (waiters_.empty()) {
            stored_ = true;
            return;
        }
        auto waiter = std::move(waiters_.front());
        waiters_.pop_front();
        held.unlock();
        waiter.complete(std::error_code{});
    }

    bool has_stored_signal() {
        std::lock_guard held(mutex_);
        return stored_;
    }

    // Completes with no error when handed a signal, with asio::error::operation_aborted when cancelled
    // before one came. Signature void(std::error_code).
    template <class Token>
    auto async_wait(Token&& token) {
        // `this->` spelled out: clang 16 takes the dependent call for no use of the capture and warns.
        return asio::async_initiate<Token, void(std::error_code)>(
            [this](auto handler) { this->start_wait(std::move(handler)); }, token);
    }

  private:
    struct Waiter {
        std::uint64_t id;
        std::move_only_function<void(std::error_code)> complete;
    };

    template <class Handler>
    void start_wait(Handler handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        auto complete = [h = std::move(handler), work = std::move(work)](std::error_code ec) mutable {
            auto ex = work.get_executor();
            asio::post(ex, [h = std::move(h), ec]() mutable { std::move(h)(ec); });
        };
        std::unique_lock held(mutex_);
        if (stored_) {
            stored_ = false;
            held.unlock();
            complete(std::error_code{});
            return;
        }
        const std::uint64_t id = next_id_++;
        waiters_.push_back(Waiter{id, std::move(complete)});
        held.unlock();
        // The slot stays installed after a hand-over; cancel() then finds no waiter and does nothing.
        if (slot.is_connected()) slot.assign([this, id](asio::cancellation_type) { cancel(id); });
    }

    void cancel(std::uint64_t id) {
        std::unique_lock held(mutex_);
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
            if (it->id != id) continue;
            auto waiter = std::move(*it);
            waiters_.erase(it);
            held.unlock();
            waiter.complete(asio::error::operation_aborted);
            return;
        }
    }

    std::mutex mutex_;
    bool stored_ = false;
    std::uint64_t next_id_ = 0;
    std::list<Waiter> waiters_;
};

}  // namespace vek_lib::runtime
