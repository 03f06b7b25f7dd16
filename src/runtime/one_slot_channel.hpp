#pragma once
// Asio's concurrent channel of void(std::error_code) messages with room for one, which the async mutex
// stands on. (Not the wake-up signal: Asio 1.22's channel, after a cancelled receive, refuses to store the
// next message until something receives again, and that signal's waits are cancelled in every interval.)
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/error.hpp>
#include <asio/experimental/channel_error.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/io_context.hpp>
#include <deque>
#include <system_error>

namespace vek_lib::runtime {

// The channel's behaviour for void(std::error_code) messages, for which Asio 1.22's own traits are
// ambiguous. A cancelled receive reports operation_aborted, as Asio's own waits do.
struct ErrorCodeChannelTraits {
    template <class... Signatures>
    struct rebind {
        using other = ErrorCodeChannelTraits;
    };
    template <class Element>
    struct container {
        using type = std::deque<Element>;
    };
    using receive_cancelled_signature = void(std::error_code);
    template <class F>
    static void invoke_receive_cancelled(F f) {
        const std::error_code aborted = asio::error::operation_aborted;
        std::move(f)(aborted);
    }
    using receive_closed_signature = void(std::error_code);
    template <class F>
    static void invoke_receive_closed(F f) {
        const std::error_code closed = asio::experimental::error::channel_closed;
        std::move(f)(closed);
    }
};

struct OneSlotChannel {
    // The channel's home is never run: every operation completes on its own handler's executor.
    asio::io_context home;
    asio::experimental::basic_concurrent_channel<asio::any_io_executor, ErrorCodeChannelTraits,
                                                 void(std::error_code)>
        channel{home.get_executor(), 1};
};

}  // namespace vek_lib::runtime
