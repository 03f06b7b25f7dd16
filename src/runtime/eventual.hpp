#pragma once
// A one-shot result that a coroutine awaits, set by whoever makes it, on any thread.
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace vek_lib::runtime {

// A result set once, from any thread, and awaited at most once. A waiting caller is resumed through its
// own executor: at once, on the very thread that sets the result, when that thread is one of the
// executor's, so a result made on a worker reaches it without a hand-off. A cancelled wait ends with
// asio::error::operation_aborted (thrown into the awaiting coroutine).
template <class R>
class Eventual {
  public:
    Eventual() : shared_(std::make_shared<Shared>()) {}

    void set(R result) const {
        std::unique_lock held(shared_->mutex);
        shared_->result.emplace(std::move(result));
        auto waiter = std::move(shared_->waiter);
        held.unlock();
        if (waiter) waiter(std::error_code{}, true);
    }

    // A result already there is taken without suspending: a resumption through the executor could move
    // the caller to another thread for nothing.
    asio::awaitable<R> get() const { return wait(shared_); }

  private:
    struct Shared {
        std::mutex mutex;
        std::optional<R> result;
        std::move_only_function<void(std::error_code, bool from_setter)> waiter;
    };

    // Takes the state as a parameter, so that the awaitable outlives the handle it came from.
    static asio::awaitable<R> wait(std::shared_ptr<Shared> shared) {
        std::optional<R> ready;
        {
            std::lock_guard held(shared->mutex);
            if (shared->result) ready.emplace(std::move(*shared->result));
        }
        if (ready) co_return std::move(*ready);
        auto initiation = [shared](auto handler) {
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            std::unique_lock held(shared->mutex);
            if (shared->result) {  // set meanwhile: never resume the caller inside its own initiation
                held.unlock();
                auto ex = work.get_executor();
                asio::post(ex, [h = std::move(handler)]() mutable { std::move(h)(std::error_code{}); });
                return;
            }
            // Cancelling gives up the wait; the result, when it comes, goes nowhere. The slot is set
            // before the waiter can be taken, by a result made on another thread.
            if (slot.is_connected())
                slot.assign([shared](asio::cancellation_type) {
                    std::unique_lock held(shared->mutex);
                    auto waiter = std::move(shared->waiter);
                    held.unlock();
                    if (waiter) waiter(asio::error::operation_aborted, false);
                });
            shared->waiter = [h = std::move(handler), work = std::move(work)](std::error_code ec,
                                                                              bool from_setter) mutable {
                auto ex = work.get_executor();
                auto resume = [h = std::move(h), ec]() mutable { std::move(h)(ec); };
                // A cancellation is posted: resuming inline would unwind the caller inside the emit.
                if (from_setter)
                    asio::dispatch(ex, std::move(resume));
                else
                    asio::post(ex, std::move(resume));
            };
        };
        auto op = asio::async_initiate<decltype(asio::use_awaitable), void(std::error_code)>(
            std::move(initiation), asio::use_awaitable);
        co_await std::move(op);
        std::lock_guard held(shared->mutex);
        co_return std::move(*shared->result);
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace vek_lib::runtime
