#pragma once
// What the fuzz targets share: the input as text, split into fields, and a check that stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vek_fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each "\n--\n": one input feeds several fields of a call (address, headers, body).
inline std::vector<std::string_view> fields_of(std::string_view text, std::size_t at_most) {
    static constexpr std::string_view separator = "\n--\n";
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < at_most) {
        const auto cut = text.find(separator);
        if (cut == std::string_view::npos) break;
        fields.push_back(text.substr(0, cut));
        text.remove_prefix(cut + separator.size());
    }
    fields.push_back(text);
    return fields;
}

// A property that does not hold is a finding: it ends the run like a crash, with the input kept.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace vek_fuzz
