// The "ipc" scheme: the command bridge. WebKit's request is read here; the routing is the portable
// layer's.
#include "src/platform/gtk/backend.hpp"
#include "src/platform/gtk/scheme_request.hpp"
#include "src/platform/host_script.hpp"

namespace vek_lib::platform::gtk {

void GtkBackend::on_ipc_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    try {
        backend->forward_ipc(request);
    } catch (const std::exception& error) {
        auto response = error_response(500, std::string("the bridge failed: ") + error.what());
        response.headers = cors_headers();
        finish(request, std::move(response));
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
    router_.handle(*handle_, ipc, source, [request = ref(request)](SchemeResponse response) {
        finish(request.get(), std::move(response));
    });
}

namespace {

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

std::string text_property(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    GCharPtr text(value && jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get()) : nullptr);
    return text ? text.get() : "";
}

// A message comes in WebKit's shared script context, which WebKit ends a moment after making it. An answer
// can come long after its message (an upload on a slow line); holding that context until then, and ending
// it with the answer, crashed the host in WebKit's teardown. Answers are made in a context of our own that
// lasts as long as the process. Main thread only.
JSCContext* answer_context() {
    static JSCContext* const context = jsc_context_new();
    return context;
}

}  // namespace

void GtkBackend::add_bridge_channel(WebKitUserContentManager* content) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_channel_name,
                                                                           bridge_world_name);
    const std::string source = bridge_world_script();
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        bridge_world_name, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    const std::string signal = std::string("script-message-with-reply-received::") + bridge_channel_name;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_bridge_message), this);
}

// A call from the bridge's own script world, which runs in the top frame of window "main"'s view only;
// it is routed like a fetched one, the answer going back as "<status> <body>".
gboolean GtkBackend::on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    IpcRequest ipc;
    ipc.uri = "ipc://localhost/" + text_property(message, "command");
    ipc.method = "POST";
    ipc.headers = {{"content-type", "application/json"}};
    ipc.body = text_property(message, "body");
    CallSource source;
    source.from_main_view = backend->view_ != nullptr;
    if (backend->view_) source.page_uri = text_or_empty(webkit_web_view_get_uri(backend->view_));
    std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> held(webkit_script_message_reply_ref(reply));
    try {
        backend->router_.handle(
            *backend->handle_, ipc, source, [held = std::move(held)](SchemeResponse response) {
                const std::string text = std::to_string(response.status) + " " + response.body;
                GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
                GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(answer_context(), bytes.get()));
                webkit_script_message_reply_return_value(held.get(), value.get());
            });
    } catch (const std::exception& error) {
        webkit_script_message_reply_return_error_message(reply, error.what());
    }
    return TRUE;
}

}  // namespace vek_lib::platform::gtk
