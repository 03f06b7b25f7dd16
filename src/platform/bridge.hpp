#pragma once
// What travels over the command bridge between the page and the host. Portable: no GTK here.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "src/platform/raw_body.hpp"

namespace vek_lib::platform {

using Json = nlohmann::ordered_json;  // answers and payloads keep the order their fields are written in

struct Invocation {
    std::string window_label;                    // label of the window whose web view called
    std::string command;                         // "meeting_start", or "plugin:<plugin>|<command>"
    Json args = Json::object();                  // the JSON arguments; an empty object for a raw call
    std::shared_ptr<RawBody> raw_body;           // the bytes of a raw call (not JSON), unread
    std::map<std::string, std::string> headers;  // request headers, names in lower case
};

// A command's answer: a JSON value (null for "no result") or an error text.
using Answer = std::expected<Json, std::string>;

// Delivers exactly one answer. May be called from any thread; the bridge hands it to the main thread.
using Reply = std::function<void(Answer)>;

enum class Dispatch { handled, not_found };

// The program's own command table: takes the call, or says the name is unknown so the bridge answers
// its not-found error.
using CommandTable = std::function<Dispatch(Invocation, Reply)>;

// An event for every web view: its name and its payload as JSON (moved along, never copied).
using EventSender = std::function<void(const std::string& event, Json payload)>;

}  // namespace vek_lib::platform
