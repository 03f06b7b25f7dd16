/*
 * Converts between raw bytes, UTF-8 and code points, and does small ASCII checks for URLs and
 * letter case. One strict reader of a single UTF-8 sequence serves the validating, decoding and
 * lossy functions, which differ only in how they answer an ill-formed sequence: false, nullopt or
 * a replacement character. The functions share no state and look at bytes by value, so the locale
 * plays no part.
 */
#include "src/text/text.hpp"

namespace vek_lib::text {
namespace {

// Gives -1 for a character that is no hex digit, so callers must test the sign before using the
// value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One step of strict UTF-8 reading at `at`: the code point and its length, or, for an ill-formed
// sequence, nullopt and the length of its maximal prefix that could have begun a character (at least 1).
struct Step {
    std::optional<char32_t> code_point;
    std::size_t length;
};

// Needs at < bytes.size(), since the lead byte is read unchecked. The lead fixes the length and
// the top bits, and each later byte adds six: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
Step read_code_point(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte; later ones are 80..BF
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        // A stray continuation byte (80..BF), C0 or C1, which could only begin overlong forms, or
        // F5..FF, beyond the last code point.
        return {std::nullopt, 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= bytes.size()) return {std::nullopt, k};
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        // The offending byte is not counted, so it is read again as a possible lead: E2 82 41
        // gives length 2, and 41 is then read as "A".
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {std::nullopt, k};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out.push_back(encoded[i]);
            continue;
        }
        // The last index needed is i + 2: "%41" passes and gives 4 * 16 + 1 = 65, "A", while "%4"
        // is refused.
        if (i + 2 >= encoded.size()) return std::nullopt;
        const int high = hex_value(encoded[i + 1]), low = hex_value(encoded[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Step step = read_code_point(bytes, at);
        if (!step.code_point) return false;
        at += step.length;
    }
    return true;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const Step step = read_code_point(bytes, at);
        if (!step.code_point) return std::nullopt;
        out.push_back(*step.code_point);
        at += step.length;
    }
    return out;
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    for (char32_t cp : code_points) append_utf8(out, cp);
    return out;
}

// Valid input comes back unchanged. Each ill-formed prefix becomes one U+FFFD, so the result can
// outgrow the reserved size.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Step step = read_code_point(bytes, at);
        if (step.code_point)
            out.append(bytes.substr(at, step.length));
        else
            out.append("\xEF\xBF\xBD");
        // At least 1 even after an ill-formed sequence, so the loop always advances.
        at += step.length;
    }
    return out;
}

bool is_url_scheme(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // Digits and signs may follow but not lead: "h2" passes, "2h" does not.
    if (name.empty() || !letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Bytes outside A..Z stay as they are, so multi-byte UTF-8 characters survive and the length is
// kept.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace vek_lib::text
