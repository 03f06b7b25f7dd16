#include "src/runtime/http_client.hpp"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace vek_lib::runtime {

namespace {

struct EasyDelete {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDelete {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDelete {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDelete {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct UrlDelete {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyDelete>;
using Multi = std::unique_ptr<CURLM, MultiDelete>;
using Slist = std::unique_ptr<curl_slist, SlistDelete>;
using Mime = std::unique_ptr<curl_mime, MimeDelete>;
using Url = std::unique_ptr<CURLU, UrlDelete>;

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
    try {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    } catch (...) {
        return 0;  // makes curl fail the exchange instead of unwinding through C
    }
}

}  // namespace

struct Transfer {
    Easy easy;
    Slist headers;
    Mime mime;
    std::string body;
    char error_text[CURL_ERROR_SIZE] = {};
    std::move_only_function<void(HttpResult)> done;
};

struct HttpClient::Engine {
    HttpClientOptions options;
    Multi multi;
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    bool stopping = false;
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    std::thread thread;

    void loop();
    void finish(CURL* easy, CURLcode code);
};

void HttpClient::Engine::finish(CURL* easy, CURLcode code) {
    auto it = running.find(easy);
    if (it == running.end()) return;
    auto transfer = std::move(it->second);
    running.erase(it);
    curl_multi_remove_handle(multi.get(), easy);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->done(HttpResponse{status, std::move(transfer->body)});
        return;
    }
    std::string text = transfer->error_text[0] ? transfer->error_text : curl_easy_strerror(code);
    auto kind = code == CURLE_URL_MALFORMAT ? HttpErrorKind::invalid_request : HttpErrorKind::transport;
    transfer->done(std::unexpected(error(kind, std::move(text))));
}

void HttpClient::Engine::loop() {
    for (;;) {
        {
            std::lock_guard held(mutex);
            if (stopping) break;
            while (!incoming.empty()) {
                auto transfer = std::move(incoming.front());
                incoming.pop_front();
                CURL* easy = transfer->easy.get();
                if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
                    transfer->done(
                        std::unexpected(error(HttpErrorKind::transport, "the request could not be started")));
                    continue;
                }
                running.emplace(easy, std::move(transfer));
            }
        }
        int still_running = 0;
        curl_multi_perform(multi.get(), &still_running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
        }
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, transfer] : running) {
        curl_multi_remove_handle(multi.get(), easy);
        transfer->done(std::unexpected(error(HttpErrorKind::transport, "the HTTP client was closed")));
    }
    running.clear();
    std::lock_guard held(mutex);
    for (auto& transfer : incoming)
        transfer->done(std::unexpected(error(HttpErrorKind::transport, "the HTTP client was closed")));
    incoming.clear();
}

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientOptions options) {
    global_init();
    auto engine = std::make_unique<Engine>();
    engine->options = options;
    engine->multi.reset(curl_multi_init());
    if (!engine->multi) return std::unexpected("the HTTP client could not be created");
    Engine* raw = engine.get();
    try {
        raw->thread = std::thread([raw] { raw->loop(); });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string("the HTTP client's thread could not start: ") + e.what());
    }
    return std::make_shared<HttpClient>(Made{}, std::move(engine));
}

HttpClient::HttpClient(Made, std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

HttpClient::~HttpClient() {
    {
        std::lock_guard held(engine_->mutex);
        engine_->stopping = true;
    }
    curl_multi_wakeup(engine_->multi.get());
    engine_->thread.join();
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
    transfer->easy.reset(curl_easy_init());
    CURL* easy = transfer->easy.get();
    if (!easy) return fail(HttpErrorKind::transport, "the request could not be created");

    for (const auto& [name, value] : request.headers) {
        if (!header_ok(name, value))
            return fail(HttpErrorKind::invalid_request, "a header value was refused");
        // "Name;" is curl's spelling of a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* grown = curl_slist_append(transfer->headers.get(), line.c_str());
        if (!grown) return fail(HttpErrorKind::transport, "out of memory");
        transfer->headers.release();
        transfer->headers.reset(grown);
    }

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
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->body);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_text);
    if (engine_->options.connect_timeout)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(engine_->options.connect_timeout->count()));
    if (engine_->options.request_timeout)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(engine_->options.request_timeout->count()));

    transfer->done = std::move(done);
    {
        std::lock_guard held(engine_->mutex);
        if (engine_->stopping) {
            transfer->done(std::unexpected(error(HttpErrorKind::transport, "the HTTP client was closed")));
            return;
        }
        engine_->incoming.push_back(std::move(transfer));
    }
    curl_multi_wakeup(engine_->multi.get());
}

HttpResult HttpClient::send_blocking(HttpRequest request) {
    std::promise<HttpResult> promise;
    auto future = promise.get_future();
    start(std::move(request), [&promise](HttpResult r) { promise.set_value(std::move(r)); });
    return future.get();
}

}  // namespace vek_lib::runtime
