#pragma once
// A coroutine task that its owner can stop: the task is cancelled at the wait it is in (or its next
// one), unwinds, and stop() returns once it has ended.
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <system_error>

namespace vek_lib::runtime {

class StoppableTask : public std::enable_shared_from_this<StoppableTask> {
  public:
    // Starts `task` on a strand of `executor`. An exception other than the cancellation escaping it
    // is a broken invariant and ends the process.
    static std::shared_ptr<StoppableTask> spawn(asio::any_io_executor executor, asio::awaitable<void> task) {
        auto self = std::shared_ptr<StoppableTask>(new StoppableTask(std::move(executor)));
        asio::co_spawn(self->strand_, std::move(task),
                       asio::bind_cancellation_slot(self->signal_.slot(), [self](std::exception_ptr e) {
                           if (e && !cancelled(e)) std::terminate();
                           self->ended_.set_value();
                       }));
        return self;
    }

    // Cancels the task and waits up to `limit` for it to end; true when it did. From a thread outside
    // the task's executor, as often as the owner likes: only the first call cancels, and the
    // cancellation keeps the object alive until it has run, even when the owner lets go of it first.
    bool stop(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        if (!stopping_.exchange(true)) {
            asio::dispatch(strand_, [self = shared_from_this()] {
                self->signal_.emit(asio::cancellation_type::terminal);
            });
        }
        return ended_future_.wait_for(limit) == std::future_status::ready;
    }

  private:
    explicit StoppableTask(asio::any_io_executor executor)
        : strand_(asio::make_strand(std::move(executor))), ended_future_(ended_.get_future().share()) {}

    static bool cancelled(std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::system_error& error) {
            return error.code() == asio::error::operation_aborted;
        } catch (...) {
            return false;
        }
    }

    asio::strand<asio::any_io_executor> strand_;
    asio::cancellation_signal signal_;  // used on the strand only
    std::atomic<bool> stopping_{false};
    std::promise<void> ended_;
    std::shared_future<void> ended_future_;  // waited on by every call of stop()
};

}  // namespace vek_lib::runtime
