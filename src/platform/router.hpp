#pragma once
// The command bridge's routing: every request of the "ipc" scheme, from the sender check to the one
// response. Preflights and refusals are answered at once; a call that passes the sender, decoding and
// grant checks goes to the program's command table, or, as "plugin:<service>|<command>", to that
// service with the scope its grant matched. Portable: the back end only forwards what it is given.
#include <functional>
#include <string>
#include <vector>

#include "config/grants.hpp"
#include "src/platform/app.hpp"
#include "src/platform/ipc.hpp"

namespace vek_lib::platform {

// Where a request came from, as the back end sees it.
struct CallSource {
    bool from_main_view = false;  // window "main"'s web view sent it
    std::string page_uri;         // the page that view shows
};

// Sends the one response of a request. Main thread only.
using Respond = std::move_only_function<void(SchemeResponse)>;

class Router {
  public:
    // `services` as registered; the built-in "event" service comes first unless one replaces it.
    Router(const config::MainWindowGrants& grants, std::vector<Service> services, CommandTable commands);

    // Main thread only. `respond` is called exactly once: at once, or on the main thread after the
    // command's `Reply` (from any thread), or with an error when every copy of that reply is dropped
    // unanswered, so the page's promise never hangs.
    void handle(const AppHandle& app, const IpcRequest& request, const CallSource& source, Respond respond);

    // Delivers a call that passed every check; `scope` is the one its grant matched, if any. The reply
    // gets the not-found error when nothing takes the name.
    void deliver(const AppHandle& app, Invocation call, const config::CommandScope* scope, Reply reply);

    const std::vector<Service>& services() const { return services_; }

  private:
    const config::MainWindowGrants& grants_;
    std::vector<Service> services_;
    CommandTable commands_;
};

}  // namespace vek_lib::platform
