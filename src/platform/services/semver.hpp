#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre][+build]) and their precedence order.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vek_lib::platform::services {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // empty: a release, which ranks above its pre-releases
    std::string build;                     // ignored by the order
};

std::expected<SemVer, std::string> parse_semver(std::string_view text);
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace vek_lib::platform::services
