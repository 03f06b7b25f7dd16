/*
 * Turns bridge requests into command calls, turns results into responses, and decides which
 * senders may call. decode_call checks method, address, command name and body in that order, and
 * the first failure becomes a finished error response. A decoded call carries either JSON
 * arguments, which the argument readers look up by key, or a raw body for the command to read
 * itself. The sender check and the CORS headers rest on the same app_origin, so the two stay in
 * step.
 */
#include "src/platform/ipc.hpp"

#include <optional>

#include "src/text/json_reading.hpp"
#include "src/text/text.hpp"

namespace vek_lib::platform {
namespace {

constexpr std::string_view ipc_prefix = "ipc://localhost/";

// "application/json; charset=utf-8" -> "application/json"
std::string media_type(std::string value) {
    // Without a ";" find gives npos and substr keeps the whole value. "Application/JSON ;
    // charset=utf-8" is cut to "Application/JSON ", trimmed, then lowered to "application/json".
    value = value.substr(0, value.find(';'));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return text::ascii_lower(value);
}

// string_arg calls this only after ruling out strings, so the default case is left for the
// library's binary and discarded values.
std::string json_type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "not a text";
    }
}

}  // namespace

std::string not_found_error(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

std::string sender_not_allowed_error(std::string_view command) {
    return "command " + std::string(command) + " not allowed: the caller is not the app page of window main";
}

std::expected<Invocation, SchemeResponse> decode_call(const IpcRequest& request, std::string window_label) {
    if (request.method != "POST")
        return std::unexpected(error_response(405, "the bridge takes POST requests only"));
    if (!request.uri.starts_with(ipc_prefix))
        return std::unexpected(error_response(400, "not a bridge address: " + request.uri));
    std::string encoded = request.uri.substr(ipc_prefix.size());
    // The query is cut before decoding, so an encoded "?" stays in the name.
    // "plugin%3Astore%7Cload?x=1" becomes "plugin%3Astore%7Cload" and then "plugin:store|load".
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    // A name is one path segment: an encoded "/" stays part of it, a plain one does not belong.
    if (encoded.empty() || encoded.find('/') != std::string::npos)
        return std::unexpected(error_response(400, "the bridge address names no command: " + request.uri));
    // The checks look at the decoded bytes, because "%00" and "%FF" are plain ASCII until then.
    auto decoded = text::percent_decode(encoded);
    if (!decoded || !text::is_valid_utf8(*decoded) || decoded->find('\0') != std::string::npos)
        return std::unexpected(error_response(400, "the command name is not valid text: " + encoded));

    Invocation call;
    call.window_label = std::move(window_label);
    call.command = std::move(*decoded);
    call.headers = request.headers;
    if (carries_json(request.headers)) {
        std::string text = request.body;
        // A stream takes precedence over `body`. Reading it here uses it up, so a JSON call gets
        // no raw_body.
        if (request.body_stream) {
            auto read = read_all(*request.body_stream);
            if (!read)
                return std::unexpected(
                    error_response(400, "the arguments of " + call.command + " could not be read"));
            text = std::move(*read);
        }
        // The arguments keep the Invocation's initial value here, as an empty text would not parse
        // as JSON.
        if (text.empty()) return call;
        auto parsed = text::parse_json<Json>(text);
        if (!parsed)
            return std::unexpected(error_response(400, "the arguments of " + call.command +
                                                           " are not valid JSON, or nest deeper than " +
                                                           std::to_string(text::MAX_JSON_DEPTH) + " levels"));
        if (!parsed->is_object())
            return std::unexpected(
                error_response(400, "the arguments of " + call.command + " are not a JSON object"));
        call.args = std::move(*parsed);
    } else {
        // The stream is passed on unread, and a body in memory is wrapped, so a command reads both
        // through the same interface.
        call.raw_body = request.body_stream ? request.body_stream : raw_body_of(request.body);
    }
    return call;
}

// The lookup needs header names already in lower case. A request without a content type counts as
// raw.
bool carries_json(const std::map<std::string, std::string>& headers) {
    auto found = headers.find("content-type");
    return found != headers.end() && media_type(found->second) == "application/json";
}

SchemeResponse encode_answer(const Answer& answer) {
    if (!answer) return error_response(command_error_status, answer.error());
    // Invalid UTF-8 in a value must not throw here: replace it.
    return {200, "application/json", answer->dump(-1, ' ', false, Json::error_handler_t::replace), {}};
}

std::expected<std::string, std::string> string_arg(const Invocation& call, std::string_view key) {
    const std::string name(key);
    if (!call.args.is_object() || !call.args.contains(name))
        return std::unexpected("command " + call.command + " needs the argument " + name +
                               ", which is missing");
    const Json& value = call.args.at(name);
    // A key holding null is present, so it fails here with "must be a text, not null" rather than
    // as missing.
    if (!value.is_string())
        return std::unexpected("command " + call.command + ": argument " + name + " must be a text, not " +
                               json_type_name(value));
    return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string_arg(const Invocation& call,
                                                                           std::string_view key) {
    // Only an absent key gives nullopt; an explicit null goes on to string_arg and is an error.
    if (!call.args.is_object() || !call.args.contains(std::string(key))) return std::nullopt;
    return string_arg(call, key);
}

bool on_app_origin(std::string_view uri) {
    return uri.starts_with(app_origin) && uri.size() > app_origin.size() && uri[app_origin.size()] == '/';
}

bool sender_allowed(bool from_main_view, std::string_view page_uri,
                    const std::map<std::string, std::string>& headers) {
    if (!from_main_view || !on_app_origin(page_uri)) return false;
    auto origin = headers.find("origin");
    // A missing Origin is accepted, but one that is present must match exactly; "null", which
    // browsers send for opaque origins, is refused.
    return origin == headers.end() || origin->second == app_origin;
}

// The page and the "ipc" scheme are different origins, and a JSON or octet-stream content type
// makes the browser send an OPTIONS preflight first. decode_call answers 405 to anything but POST,
// so a preflight has to be answered before reaching it.
std::map<std::string, std::string> cors_headers() {
    return {{"Access-Control-Allow-Origin", std::string(app_origin)},
            {"Access-Control-Allow-Methods", "POST, OPTIONS"},
            {"Access-Control-Allow-Headers", "*"},
            {"Access-Control-Expose-Headers", "*"}};
}

}  // namespace vek_lib::platform
