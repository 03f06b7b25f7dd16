#pragma once
// The script every page of the web view runs at document start: the host marker and the bridge
// (`window.__VANTLE_HOST__`), then each service's own page script. Portable: no GTK here.
#include <string>
#include <vector>

namespace vek_lib::platform {

struct PageScript {
    std::string service;  // whose script, for the console message when it throws
    std::string source;
};

std::string host_script(const std::vector<PageScript>& service_scripts);

// The script of the bridge's own script world (the top frame only): it hands the page's JSON calls to
// the host's message handler "vantleBridge", which the page's own world cannot reach.
inline constexpr const char* bridge_world_name = "vantle-bridge";
inline constexpr const char* bridge_channel_name = "vantleBridge";
std::string bridge_world_script();

// The call that delivers one event to a page: `__dispatch(<name>, <payload>)` with both as JSON.
std::string dispatch_script(const std::string& event, const std::string& payload_json);

}  // namespace vek_lib::platform
