#include "src/runtime/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

constexpr long UPLOAD_BUFFER_BYTES = 512 * 1024;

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

size_t read_file_body(char* buffer, size_t size, size_t count, void* arg) {
    auto* file = static_cast<FileBody*>(arg);
    const std::size_t n = std::min(size * count, file->bytes.size() - file->offset);
    std::memcpy(buffer, file->bytes.data() + file->offset, n);
    file->offset += n;
    return n;
}

// Curl rewinds a body to send it again, on a fresh connection after a kept one turned out closed.
int seek_file_body(void* arg, curl_off_t offset, int origin) {
    auto* file = static_cast<FileBody*>(arg);
    const auto size = static_cast<curl_off_t>(file->bytes.size());
    const curl_off_t base = origin == SEEK_SET   ? 0
                            : origin == SEEK_CUR ? static_cast<curl_off_t>(file->offset)
                                                 : size;
    if (offset < -base || offset > size - base) return CURL_SEEKFUNC_FAIL;
    file->offset = static_cast<std::size_t>(base + offset);
    return CURL_SEEKFUNC_OK;
}

// A file part's bytes stay in the transfer and curl reads them from there: a copy of a large file would
// cost an allocation and a pass over it before its first byte goes out. Text parts are small and copied.
bool set_part_data(Transfer& transfer, curl_mimepart* p, FormPart& part) {
    if (!part.file_name) return curl_mime_data(p, part.data.data(), part.data.size()) == CURLE_OK;
    FileBody& file = transfer.files.emplace_back(FileBody{std::move(part.data)});
    return curl_mime_data_cb(p, static_cast<curl_off_t>(file.bytes.size()), read_file_body, seek_file_body,
                             nullptr, &file) == CURLE_OK;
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
        // Curl keeps the addresses of the file bodies: the vector never grows past this.
        transfer->files.reserve(request.form.size());
        for (auto& part : request.form) {
            curl_mimepart* p = curl_mime_addpart(transfer->mime.get());
            if (!p || curl_mime_name(p, part.name.c_str()) != CURLE_OK ||
                !set_part_data(*transfer, p, part) ||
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
    // A minute of meeting audio is a few hundred KiB: with curl's 64 KiB buffer it would go out in many
    // rounds of writing, each a return to the event loop.
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, UPLOAD_BUFFER_BYTES);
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
