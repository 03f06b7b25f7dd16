#pragma once
// Curl's multi interface driven from an Asio executor: the sockets curl asks about become waits on that
// executor and its time-out becomes a timer there, so no thread of our own polls, and a transfer's
// completion runs on the thread that read its last bytes. Everything runs on one strand.
#include <curl/curl.h>

#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/runtime/curl_handles.hpp"
#include "src/runtime/http_client.hpp"

namespace vek_lib::runtime {

// The bytes of a file part, which curl reads from where they are instead of copying them first.
struct FileBody {
    std::string bytes;
    std::size_t offset = 0;  // how far curl has read
};

// One exchange: its easy handle, what the handle points to, and whom to tell.
struct Transfer {
    Easy easy;
    Slist headers;
    std::vector<FileBody> files;  // before `mime`, which reads them, so that they outlive it
    Mime mime;
    std::string body;
    std::size_t max_body = std::numeric_limits<std::size_t>::max();
    bool body_cut = false;  // the answer went past `max_body`; its reading stopped there
    char error_text[CURL_ERROR_SIZE] = {};
    std::move_only_function<void(HttpResult)> done;
};

class CurlMultiDriver : public std::enable_shared_from_this<CurlMultiDriver> {
  public:
    using Strand = asio::strand<asio::any_io_executor>;

    // Null when curl cannot make a multi handle.
    static std::shared_ptr<CurlMultiDriver> create(asio::any_io_executor executor);
    ~CurlMultiDriver();

    const Strand& strand() const { return strand_; }

    // An easy handle for a new transfer: one a finished transfer left, reset, or a new one (null when
    // curl cannot make one). From any thread.
    Easy take_easy();

    // On the strand, each of them.
    void add(std::unique_ptr<Transfer> transfer);
    // Ends every transfer with a transport error; later ones are refused the same way.
    void close();

    explicit CurlMultiDriver(asio::any_io_executor executor);  // for create() only

  private:
    // A socket curl asked us to watch. The descriptor is curl's: we release it, never close it.
    struct Watch {
        asio::posix::stream_descriptor descriptor;
        int wanted = CURL_POLL_NONE;
        bool reading = false, writing = false;  // a wait of that kind is running
        bool removed = false;
        Watch(const Strand& strand, curl_socket_t fd) : descriptor(strand, fd) {}
    };

    void act(curl_socket_t fd, int events);
    void keep_easy(Easy easy);
    void arm(const std::shared_ptr<Watch>& watch, bool for_writing);
    void finish_done();
    void wait_for_deadline();

    static int on_socket(CURL* easy, curl_socket_t fd, int what, void* self, void* socket_data);
    static int on_timer(CURLM* multi, long timeout_ms, void* self);

    Strand strand_;
    asio::steady_timer timer_;
    Multi multi_;
    std::map<curl_socket_t, std::shared_ptr<Watch>> watches_;
    std::map<CURL*, std::unique_ptr<Transfer>> running_;
    // Sockets curl began to want to write to during the current call: tried at once when it returns.
    std::vector<std::shared_ptr<Watch>> fresh_writes_;
    bool run_now_ = false;  // curl asked for a time-out of 0 during the current call
    std::optional<std::chrono::steady_clock::time_point> deadline_;  // curl's time-out, when it has one
    bool timer_waiting_ = false;
    bool closed_ = false;

    // Handles of finished transfers, kept for the next ones: a new handle costs more than a reset one.
    std::mutex spare_mutex_;
    std::vector<Easy> spare_;
};

}  // namespace vek_lib::runtime
