// Under WebDriver control only: WebKit's own script-message channel "echo", which answers each message
// with the value it carried. The bridge benchmark measures it as the floor of a round trip between the
// page and the host in this web view.
#include "src/platform/gtk/backend.hpp"

namespace vek_lib::platform::gtk {

void add_echo_channel(WebKitUserContentManager* content) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::echo",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                         webkit_script_message_reply_return_value(reply, value);
                         return TRUE;
                     }),
                     nullptr);
}

}  // namespace vek_lib::platform::gtk
