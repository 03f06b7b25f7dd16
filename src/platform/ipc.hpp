#pragma once
// The command bridge's wire form: a request on the "ipc" scheme becomes an `Invocation`, an `Answer`
// becomes a `SchemeResponse`. Also the bridge's own error texts and argument readers. Portable: no GTK here.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "src/platform/bridge.hpp"
#include "src/platform/scheme_response.hpp"

namespace vek_lib::platform {

// A request as the "ipc" scheme handler receives it.
struct IpcRequest {
    std::string uri;                             // "ipc://localhost/plugin%3Astore%7Cload"
    std::string method;                          // "POST"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // Set by a back end that hands the body over unread (then `body` is empty); read here only for a
    // call with JSON arguments.
    std::shared_ptr<RawBody> body_stream;
};

// Whether the request carries JSON arguments ("application/json"); any other body is a raw call's.
bool carries_json(const std::map<std::string, std::string>& headers);

// Response statuses of the bridge's own refusals; a command's error text uses `command_error_status`.
inline constexpr int command_error_status = 400;
inline constexpr int not_allowed_status = 403;
inline constexpr int not_found_status = 404;

// The error texts of the bridge itself.
std::string not_found_error(std::string_view command);
std::string sender_not_allowed_error(std::string_view command);

// Reads the command from the path and the arguments from the body: JSON for "application/json" (an
// empty body is an empty object; anything but an object is refused), otherwise the raw bytes with the
// headers. The error is a finished response (bad method, bad command name, unreadable JSON).
std::expected<Invocation, SchemeResponse> decode_call(const IpcRequest& request, std::string window_label);

// 200 with the compact JSON of the value, or `command_error_status` with the error text.
SchemeResponse encode_answer(const Answer& answer);

// The text value of `key` in the call's JSON arguments, or the bridge's argument error (missing key,
// null, or a value that is not a string).
std::expected<std::string, std::string> string_arg(const Invocation& call, std::string_view key);

// Like string_arg for a key that may be left out: nullopt when it is absent.
std::expected<std::optional<std::string>, std::string> optional_string_arg(const Invocation& call,
                                                                           std::string_view key);

inline constexpr std::string_view app_origin = "app://localhost";

// Whether a page address is on the app origin ("app://localhost/...").
bool on_app_origin(std::string_view uri);

// Whether a call may be delivered: it came from window "main"'s web view while that view shows a page
// of the app origin, and the request's Origin header, when it has one, is the app origin (a frame of
// another origin inside our page is refused too).
bool sender_allowed(bool from_main_view, std::string_view page_uri,
                    const std::map<std::string, std::string>& headers);

// Headers the page's fetch needs to read answers from "app://localhost" (the origin of the call).
std::map<std::string, std::string> cors_headers();

}  // namespace vek_lib::platform
