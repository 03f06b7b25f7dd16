/*
 * Reads semantic versions into SemVer and ranks two of them. The parser cuts the text from the
 * right, first the build part, then the pre-release, and what is left must be three numbers. The
 * comparison relies on what the parser guarantees, above all that numeric pre-release identifiers
 * have no leading zeros. The small helpers are shared: the digit test serves both parsing and
 * ranking.
 */
#include "src/platform/services/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace vek_lib::platform::services {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers refuse these, which is how "1.0.0-" and "1.0.0+" fail.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// "0" passes and "01" does not. from_chars reports overflow, so 18446744073709551616, one above
// the 64-bit maximum, is refused rather than wrapped.
bool parse_number(std::string_view s, std::uint64_t& out) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    auto bad = [&] { return std::unexpected("\"" + std::string(text) + "\" is not a semantic version"); };
    SemVer v;
    std::string_view rest = text;
    // The build part goes first because it may hold hyphens: in "1.0.0+a-b" the hyphen must not
    // start a pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = rest.substr(plus + 1);
        for (auto id : split(build, '.'))
            if (!is_identifier(id)) return bad();
        v.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto id : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id[0] == '0')) return bad();
            v.pre_release.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
        !parse_number(core[2], v.patch))
        return bad();
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
        return c;
    // A release ranks above any of its pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // The first differing identifier decides: numbers rank below words, and words compare by
    // character code.
    for (size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
        const auto& x = a.pre_release[i];
        const auto& y = b.pre_release[i];
        bool xn = is_digits(x), yn = is_digits(y);
        std::strong_ordering c = std::strong_ordering::equal;
        if (xn && yn)
            c = x.size() != y.size() ? x.size() <=> y.size() : x <=> y;  // no leading zeros: length orders
        else if (xn != yn)
            c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
        else
            c = x <=> y;
        if (c != 0) return c;
    }
    // With all shared identifiers equal, the longer list ranks higher: "alpha" comes before
    // "alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace vek_lib::platform::services
