#pragma once
// Reading a request of one of our URI schemes from WebKit and sending its response. Main thread only.
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "src/platform/raw_body.hpp"
#include "src/platform/scheme_response.hpp"

namespace vek_lib::platform::gtk {

// Sends the one response of a scheme request, its headers included; the body is handed over, not copied.
void finish(WebKitURISchemeRequest* request, SchemeResponse response);

// The request's body, whole; empty when it has none.
std::string read_body(WebKitURISchemeRequest* request);

// The request's body unread, for a command to read in blocks on its own thread. WebKit's stream is let
// go on the main thread, through `run_on_main`.
std::shared_ptr<RawBody> body_stream(WebKitURISchemeRequest* request,
                                     std::function<void(std::function<void()>)> run_on_main);

// The request's headers, names in lower case; repeated ones joined with ", ".
std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* request);

// A C string that may be null.
inline std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace vek_lib::platform::gtk
