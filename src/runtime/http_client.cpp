#include "src/runtime/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <future>
#include <mutex>

#include "src/runtime/curl_multi_driver.hpp"
#include "src/runtime/runtime.hpp"
#include "src/text/text.hpp"

namespace vek_lib::runtime {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpError error(HttpErrorKind kind, std::string message) { return HttpError{kind, std::move(message)}; }

bool is_token_char(char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A header that would end the line early could smuggle further headers, so such values are refused.
bool header_ok(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (char c : name)
        if (!is_token_char(c)) return false;
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (n > transfer->max_body - transfer->body.size()) {
        transfer->body_cut = true;
        return 0;  // ends the exchange: a longer body is not worth keeping
    }
    try {
        transfer->body.append(data, n);
        return n;
    } catch (...) {
        return 0;  // makes curl fail the exchange instead of unwinding through C
    }
}

}  // namespace

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientOptions options,
                                                                           asio::any_io_executor executor) {
    global_init();
    auto driver = CurlMultiDriver::create(std::move(executor));
    if (!driver) return std::unexpected("the HTTP client could not be created");
    return std::make_shared<HttpClient>(Made{}, options, std::move(driver));
}

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientOptions options) {
    return create(options, shared_runtime().executor());
}

HttpClient::HttpClient(Made, HttpClientOptions options, std::shared_ptr<CurlMultiDriver> driver)
    : options_(options), driver_(std::move(driver)) {}

HttpClient::~HttpClient() {
    asio::dispatch(driver_->strand(), [driver = driver_] { driver->close(); });
}

void HttpClient::shutdown() {
    std::promise<void> closed;
    auto done = closed.get_future();
    asio::dispatch(driver_->strand(), [driver = driver_, &closed] {
        driver->close();
        closed.set_value();
    });
    done.wait();
}

void HttpClient::start(HttpRequest request, std::move_only_function<void(HttpResult)> done) {
    auto fail = [&](HttpErrorKind kind, std::string text) {
        done(std::unexpected(error(kind, std::move(text))));
    };

    if (request.method != "GET" && request.method != "POST")
        return fail(HttpErrorKind::invalid_request, "unsupported method " + request.method);
    Url parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK)
        return fail(HttpErrorKind::invalid_request, "the URL does not parse");

    auto transfer = std::make_unique<Transfer>();
    transfer->easy = driver_->take_easy();
    CURL* easy = transfer->easy.get();
    if (!easy) return fail(HttpErrorKind::transport, "the request could not be created");

    auto add_line = [&transfer](const std::string& line) {
        curl_slist* grown = curl_slist_append(transfer->headers.get(), line.c_str());
        if (!grown) return false;
        transfer->headers.release();
        transfer->headers.reset(grown);
        return true;
    };
    for (const auto& [name, value] : request.headers) {
        if (!header_ok(name, value))
            return fail(HttpErrorKind::invalid_request, "a header value was refused");
        // "Name;" is curl's spelling of a header with an empty value.
        if (!add_line(value.empty() ? name + ";" : name + ": " + value))
            return fail(HttpErrorKind::transport, "out of memory");
    }
    // Before a body over 1 MiB curl would ask the peer for leave first ("Expect: 100-continue"): a peer
    // that ignores it costs a second per request, and some refuse it outright (417). Only a caller that
    // names the header itself gets it.
    const bool names_expect = std::ranges::any_of(
        request.headers, [](const auto& header) { return text::ascii_lower(header.first) == "expect"; });
    if (!names_expect && !add_line("Expect:")) return fail(HttpErrorKind::transport, "out of memory");

    if (!request.form.empty()) {
        transfer->mime.reset(curl_mime_init(easy));
        if (!transfer->mime) return fail(HttpErrorKind::invalid_part, "the multipart body could not be made");
        for (const auto& part : request.form) {
            curl_mimepart* p = curl_mime_addpart(transfer->mime.get());
            if (!p || curl_mime_name(p, part.name.c_str()) != CURLE_OK ||
                curl_mime_data(p, part.data.data(), part.data.size()) != CURLE_OK ||
                (part.file_name && curl_mime_filename(p, part.file_name->c_str()) != CURLE_OK) ||
                (part.content_type && curl_mime_type(p, part.content_type->c_str()) != CURLE_OK))
                return fail(HttpErrorKind::invalid_part, "the part \"" + part.name + "\" could not be made");
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer->mime.get());
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    }

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (request.max_body) transfer->max_body = *request.max_body;
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_text);
    if (options_.connect_timeout)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options_.connect_timeout->count()));
    if (options_.request_timeout)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.request_timeout->count()));

    transfer->done = std::move(done);
    asio::dispatch(driver_->strand(), [driver = driver_, transfer = std::move(transfer)]() mutable {
        driver->add(std::move(transfer));
    });
}

Eventual<HttpResult> HttpClient::begin(HttpRequest request) {
    Eventual<HttpResult> answer;
    start(std::move(request), [answer](HttpResult result) { answer.set(std::move(result)); });
    return answer;
}

HttpResult HttpClient::send_blocking(HttpRequest request) {
    std::promise<HttpResult> promise;
    auto future = promise.get_future();
    start(std::move(request), [&promise](HttpResult r) { promise.set_value(std::move(r)); });
    return future.get();
}

}  // namespace vek_lib::runtime
