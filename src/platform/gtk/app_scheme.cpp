// The "app" scheme: the embedded web client, served by the portable layer.
#include "src/platform/app_scheme.hpp"

#include "src/platform/gtk/backend.hpp"
#include "src/platform/gtk/scheme_request.hpp"
#include "src/platform/startup_trace.hpp"

namespace vek_lib::platform::gtk {

// Answers a page's request within the handler: WebKit's URI and path are copied into strings, the
// portable layer builds the response from them and the back end's policy and prepared files, and
// `finish` hands it back.
void GtkBackend::on_app_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    const std::string uri = text_or_empty(webkit_uri_scheme_request_get_uri(request));
    const std::string path = text_or_empty(webkit_uri_scheme_request_get_path(request));
    startup_trace("app scheme: asked for " + path);
    // `assets` can be dereferenced here, as create_main_window checks it before registering this
    // scheme.
    finish(request,
           app_response(*backend->context_.assets, uri, path, backend->page_policy_, &backend->prepared_));
    startup_trace("app scheme: answered " + path);
}

}  // namespace vek_lib::platform::gtk
