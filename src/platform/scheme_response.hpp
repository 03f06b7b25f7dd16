#pragma once
// A response to a request on one of the program's own URI schemes: "app" (the web client's files) and
// "ipc" (the command bridge). Portable: the back end sends it as it stands.
#include <map>
#include <string>

namespace vek_lib::platform {

struct SchemeResponse {
    int status = 200;
    std::string content_type;  // "application/json", "text/html", ... or none
    std::string body;
    std::map<std::string, std::string> headers;  // besides Content-Type
};

// A plain-text error.
inline SchemeResponse error_response(int status, std::string text) {
    return {status, "text/plain; charset=utf-8", std::move(text), {}};
}

}  // namespace vek_lib::platform
