#include "src/platform/gtk/scheme_request.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "src/platform/gtk/gobject_ptr.hpp"
#include "src/text/text.hpp"

namespace vek_lib::platform::gtk {
namespace {

GBytes* bytes_of(std::string text) {
    auto owned = std::make_unique<std::string>(std::move(text));
    const char* data = owned->data();
    const gsize size = owned->size();
    return g_bytes_new_with_free_func(
        data, size, [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
        owned.release());
}

}  // namespace

void finish(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
    GBytesPtr bytes(bytes_of(answer.body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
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
        auto [it, fresh] = headers.emplace(text::ascii_lower(name), value);
        if (!fresh) it->second += std::string(", ") + value;
    }
    return headers;
}

}  // namespace vek_lib::platform::gtk
