#pragma once
// The GTK/WebKitGTK back end of the application: one GtkApplication, window "main" with its web view,
// the "app" and "ipc" schemes and WebDriver automation. Everything here runs on the main thread except
// `emit` and `run_on_main`, which hand their work to it. Split by concern: backend.cpp (start-up, the
// main-thread queue, events), main_window.cpp (the window, its web view and navigation),
// app_scheme.cpp and ipc_scheme.cpp (the two schemes, forwarded to the portable layer).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <mutex>
#include <optional>

#include "src/platform/app.hpp"
#include "src/platform/app_scheme.hpp"
#include "src/platform/gtk/gobject_ptr.hpp"
#include "src/platform/router.hpp"

namespace vek_lib::platform::gtk {

// WebKit's script-message channel "echo", for the bridge benchmark (under WebDriver control only).
void add_echo_channel(WebKitUserContentManager* content);
// The page's file inputs open a chooser of the host's own (file_chooser.cpp).
void attach_file_chooser(WebKitWebView* view);

class GtkBackend final : public Backend, public std::enable_shared_from_this<GtkBackend> {
  public:
    GtkBackend(config::ApplicationContext context, Builder& builder);

    const config::ApplicationContext& context() const override { return context_; }
    void emit(const std::string& event, Json payload) override;
    void run_on_main(std::function<void()> work) override;
    bool has_main_window() const override { return window_ != nullptr; }
    std::expected<void, std::string> unminimize_main_window() override;
    std::expected<void, std::string> show_main_window() override;
    std::expected<void, std::string> focus_main_window() override;
    std::expected<bool, std::string> is_main_window_minimized() const override;
    std::expected<void, std::string> start_dragging_main_window() override;
    std::expected<void, std::string> toggle_maximize_main_window() override;

    // Runs the GtkApplication; see `Builder::run`.
    std::expected<int, std::string> run(int argc, char** argv);

  private:
    static void on_startup(GApplication* app, gpointer self);
    static int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer self);
    static void on_app_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_bridge_message(WebKitUserContentManager* content, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static void on_view_close(WebKitWebView* view, gpointer self);
    static void on_window_destroy(GtkWidget* window, gpointer self);

    // Window "main" and its web view, not shown yet.
    std::expected<void, std::string> create_main_window();
    void forward_ipc(WebKitURISchemeRequest* request);
    void add_bridge_channel(WebKitUserContentManager* content);
    void deliver_event(const std::string& event, const Json& payload);
    void drain_main_queue();

    config::ApplicationContext context_;
    Router router_;  // holds the services too
    SetupHook setup_;
    std::string page_policy_;
    PreparedAssets prepared_;  // the first files the page asks for
    std::optional<AppHandle> handle_;

    bool automation_ = false;
    std::optional<std::string> build_error_;
    bool fatal_ = false;

    GObjectPtr<GtkApplication> application_;
    GObjectPtr<WebKitWebContext> web_context_;
    GtkWidget* window_ = nullptr;  // owned by GTK while it is open
    WebKitWebView* view_ = nullptr;

    // The press that a drag from the page starts from (a drag needs its button, place and time), while
    // its button is down; forgotten on release.
    struct Press {
        guint button = 0;
        gint root_x = 0, root_y = 0;
        guint32 time = 0;
    };
    std::optional<Press> last_press_;

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    bool drain_scheduled_ = false;
};

}  // namespace vek_lib::platform::gtk
