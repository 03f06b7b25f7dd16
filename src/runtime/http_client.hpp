#pragma once
// The program's shared HTTP client on libcurl. Curl's multi interface is driven from an Asio executor
// (its socket and timer callbacks become waits on that executor), so an exchange holds no thread while
// it waits and its answer reaches the awaiting coroutine without a hand-off to another thread. Proxies
// come from the environment and certificates are verified: both are libcurl's defaults, which the
// client keeps.
#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/runtime/eventual.hpp"

namespace vek_lib::runtime {

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{15'000};
inline constexpr std::chrono::milliseconds REQUEST_TIMEOUT{120'000};

// One part of a multipart/form-data body; a part with a file name is a file part.
struct FormPart {
    std::string name;
    std::string data;
    std::optional<std::string> file_name;
    std::optional<std::string> content_type;
};

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<FormPart> form;  // not empty: the body is multipart/form-data
    // An answer whose body is longer is not read to its end: it keeps its status, with an empty body.
    std::optional<std::size_t> max_body;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

enum class HttpErrorKind {
    invalid_request,  // the URL does not parse, or a method or header the client refuses
    invalid_part,     // the multipart writer refused a part
    transport,        // no answer: connection, name, TLS, time-out
};

struct HttpError {
    HttpErrorKind kind;
    std::string message;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

struct HttpClientOptions {
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> request_timeout;  // from sending until the body is read
};

class CurlMultiDriver;

class HttpClient {
  public:
    // Runs the client's exchanges on `executor` (a strand of it: the multi handle is never used by two
    // threads at once). Its waits belong to that executor's context, so the client must go before the
    // context does.
    static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientOptions options,
                                                                          asio::any_io_executor executor);
    // On the shared runtime's workers.
    static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientOptions options = {});

    // Ends exchanges still running with a transport error (without waiting for that to happen).
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Ends every exchange still running with a transport error and refuses later ones; returns once no
    // exchange of this client runs or can start. Call it from a thread outside the client's executor.
    void shutdown();

    // Starts one exchange; `done` runs exactly once: on the client's executor, or at once, on the
    // calling thread, for a request that cannot be made. It must not throw.
    void start(HttpRequest request, std::move_only_function<void(HttpResult)> done);

    // Starts the exchange at once; its answer is awaited later, so the caller can do other work while
    // the request is on the wire.
    Eventual<HttpResult> begin(HttpRequest request);

    asio::awaitable<HttpResult> send(HttpRequest request) { return begin(std::move(request)).get(); }

    asio::awaitable<HttpResult> get(std::string url) {
        HttpRequest request;
        request.url = std::move(url);
        co_return co_await send(std::move(request));
    }

    // Waits on the calling thread; for threads outside the runtime only.
    HttpResult send_blocking(HttpRequest request);

    struct Made {};  // only create() can construct
    HttpClient(Made, HttpClientOptions options, std::shared_ptr<CurlMultiDriver> driver);

  private:
    HttpClientOptions options_;
    std::shared_ptr<CurlMultiDriver> driver_;  // also kept by the waits it has started
};

}  // namespace vek_lib::runtime
