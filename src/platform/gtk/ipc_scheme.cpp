// The "ipc" scheme: the command bridge. WebKit's request is read here; the routing is the portable
// layer's.
#include "src/platform/gtk/backend.hpp"
#include "src/platform/gtk/scheme_request.hpp"

namespace vek_lib::platform::gtk {

void GtkBackend::on_ipc_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    try {
        backend->forward_ipc(request);
    } catch (const std::exception& error) {
        auto response = error_response(500, std::string("the bridge failed: ") + error.what());
        response.headers = cors_headers();
        finish(request, response);
    }
}

void GtkBackend::forward_ipc(WebKitURISchemeRequest* request) {
    IpcRequest ipc;
    ipc.uri = text_or_empty(webkit_uri_scheme_request_get_uri(request));
    ipc.method = text_or_empty(webkit_uri_scheme_request_get_http_method(request));
    ipc.headers = read_headers(request);
    // JSON arguments are small and read here; a raw body goes to its command unread.
    if (carries_json(ipc.headers))
        ipc.body = read_body(request);
    else
        ipc.body_stream = body_stream(request, [self = shared_from_this()](std::function<void()> work) {
            self->run_on_main(std::move(work));
        });
    CallSource source;
    source.from_main_view = view_ && webkit_uri_scheme_request_get_web_view(request) == view_;
    if (view_) source.page_uri = text_or_empty(webkit_web_view_get_uri(view_));
    router_.handle(*handle_, ipc, source,
                   [request = ref(request)](SchemeResponse response) { finish(request.get(), response); });
}

}  // namespace vek_lib::platform::gtk
