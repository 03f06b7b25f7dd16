#pragma once
// Reading JSON that comes from outside the program (a peer's answer, the page's call, a file on disk).
// The parser itself walks any depth, but copying, writing and comparing a value recurse once per level:
// a document nested tens of thousands of levels deep would end the process wherever it is next copied.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vek_lib::text {

// Far deeper than anything the program or its peers write, far shallower than what exhausts a stack.
inline constexpr int MAX_JSON_DEPTH = 128;

// The value of `text`; nullopt when it is not JSON, or when arrays and objects nest deeper than
// MAX_JSON_DEPTH (a document holding one array is one level deep).
template <class Json>
std::optional<Json> parse_json(std::string_view text) {
    bool too_deep = false;
    auto within_depth = [&too_deep](int depth, typename Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // `depth` counts the containers around the one that opens here.
        if (opens && depth >= MAX_JSON_DEPTH) too_deep = true;
        return !too_deep;  // the rest is still read, but kept nowhere
    };
    Json value = Json::parse(text, within_depth, false);
    if (too_deep || value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace vek_lib::text
