/*
 * Moves requests and answers between WebKit's custom-scheme objects and the platform layer's plain
 * C++ types. On the way in, the headers become a map, and the body is either read whole or wrapped
 * as a RawBody that pulls from WebKit's stream block by block. On the way out, finish turns the
 * answer's body into a memory stream, adds status, type and headers, and completes the request.
 * The string behind an answer stays alive through the GBytes that borrows it, while a wrapped
 * request stream is let go through a callback.
 */
#include "src/platform/gtk/scheme_request.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "src/platform/gtk/gobject_ptr.hpp"
#include "src/text/text.hpp"

namespace vek_lib::platform::gtk {
namespace {

GBytes* bytes_of(std::string text) {
    // The string goes to the heap before its pointer is taken: a short string keeps its characters
    // inside the object, so moving it later would change their address.
    auto owned = std::make_unique<std::string>(std::move(text));
    // Pointer and size are read ahead of the call because release() empties `owned`, and the order
    // in which arguments are evaluated is not fixed.
    const char* data = owned->data();
    const gsize size = owned->size();
    return g_bytes_new_with_free_func(
        data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
        owned.release());
}

// WebKit's stream of a request body. GIO itself reads such streams on its worker threads (the default
// asynchronous read), so a read off the main thread is sound; the object is released on the main
// thread, where WebKit made it.
class SchemeBodyStream final : public RawBody {
  public:
    SchemeBodyStream(GInputStream* stream, std::function<void(std::function<void()>)> run_on_main)
        : stream_(stream), run_on_main_(std::move(run_on_main)) {}
    ~SchemeBodyStream() override {
        if (!stream_) return;
        // Captures the stream pointer by value rather than `this`, since the callback may run
        // after this object is destroyed.
        auto release = [stream = stream_]() { g_object_unref(stream); };
        run_on_main_(std::move(release));
    }
    SchemeBodyStream(const SchemeBodyStream&) = delete;
    SchemeBodyStream& operator=(const SchemeBodyStream&) = delete;

    std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
        if (!stream_) return 0;
        GError* error = nullptr;
        const gssize got = g_input_stream_read(stream_, buffer.data(), buffer.size(), nullptr, &error);
        if (got < 0) {
            // The message belongs to the GError, so it is copied before the error is freed.
            std::string text = error ? error->message : "the body could not be read";
            if (error) g_error_free(error);
            return std::unexpected(std::move(text));
        }
        return static_cast<std::size_t>(got);
    }

  private:
    GInputStream* stream_;  // owned; null for a request without a body
    std::function<void(std::function<void()>)> run_on_main_;
};

}  // namespace

std::shared_ptr<RawBody> body_stream(WebKitURISchemeRequest* request,
                                     std::function<void(std::function<void()>)> run_on_main) {
    return std::make_shared<SchemeBodyStream>(webkit_uri_scheme_request_get_http_body(request),
                                              std::move(run_on_main));
}

void finish(WebKitURISchemeRequest* request, SchemeResponse answer) {
    // Taken before the body is moved out below; afterwards the string no longer tells the length.
    const auto size = static_cast<gint64>(answer.body.size());
    GBytesPtr bytes(bytes_of(std::move(answer.body)));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty())
        webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page reads the type from the headers too, which replace what WebKit would have made of it.
    if (!answer.content_type.empty())
        soup_message_headers_append(soup_headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string read_body(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    std::string body;
    if (!stream) return body;
    char chunk[65536];
    for (;;) {
        // Blocks until data arrives and may return fewer bytes than asked for, so a short read
        // does not end the loop. A body of 150000 bytes takes at least three rounds: 65536, 65536
        // and 18928.
        gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) break;
        body.append(chunk, static_cast<std::size_t>(got));
    }
    return body;
}

std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> headers;
    SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!soup_headers) return headers;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_headers);
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        // Lowering the name first makes differently cased repeats meet in one entry. For "Accept:
        // a" and then "accept: b", the second emplace inserts nothing and returns the existing
        // entry, which becomes "a, b".
        auto [it, fresh] = headers.emplace(text::ascii_lower(name), value);
        if (!fresh) it->second += std::string(", ") + value;
    }
    return headers;
}

}  // namespace vek_lib::platform::gtk
