#pragma once
// The program's shared HTTP client on libcurl. Exchanges run on the client's own I/O thread (curl's
// multi interface), so a coroutine awaiting an answer holds no runtime worker. Proxies come from the
// environment and certificates are verified: both are libcurl's defaults, which the client keeps.
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

class HttpClient {
  public:
    // Starts the client's I/O thread.
    static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientOptions options = {});

    // Ends exchanges still running with a transport error and stops the I/O thread.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts one exchange; `done` runs exactly once, on the I/O thread (or at once, for a request that
    // cannot be made). It must not throw.
    void start(HttpRequest request, std::move_only_function<void(HttpResult)> done);

    // Completion signature void(HttpResult), delivered on the token's executor.
    template <class Token>
    auto async_send(HttpRequest request, Token&& token) {
        return asio::async_initiate<Token, void(HttpResult)>(
            [this](auto handler, HttpRequest req) {
                auto work = asio::make_work_guard(asio::get_associated_executor(handler));
                start(std::move(req), [h = std::move(handler), work = std::move(work)](HttpResult r) mutable {
                    auto ex = work.get_executor();
                    asio::post(
                        ex, [h = std::move(h), r = std::move(r)]() mutable { std::move(h)(std::move(r)); });
                });
            },
            token, std::move(request));
    }

    asio::awaitable<HttpResult> send(HttpRequest request) {
        co_return co_await async_send(std::move(request), asio::use_awaitable);
    }

    asio::awaitable<HttpResult> get(std::string url) {
        HttpRequest request;
        request.url = std::move(url);
        co_return co_await send(std::move(request));
    }

    // Waits on the calling thread; for threads outside the runtime only.
    HttpResult send_blocking(HttpRequest request);

    struct Engine;
    struct Made {};  // only create() can construct: the I/O thread must be running
    HttpClient(Made, std::unique_ptr<Engine> engine);

  private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace vek_lib::runtime
