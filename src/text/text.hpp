#pragma once
// Small text helpers shared by the host: percent-decoding, UTF-8 checking and decoding, ASCII case.
// No dependencies, no locale: every rule here is byte-exact.
#include <optional>
#include <string>
#include <string_view>

namespace vek_lib::text {

// The bytes behind "%XX" escapes (either case of hex digit); nullopt when a "%" is not followed by two
// hex digits. Other bytes pass through unchanged, "+" included.
std::optional<std::string> percent_decode(std::string_view encoded);

// Whether the bytes are strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The code points of strict UTF-8 text, else nullopt.
std::optional<std::u32string> decode_utf8(std::string_view bytes);

// UTF-8 of code points that are Unicode scalar values.
std::string encode_utf8(std::u32string_view code_points);

// The bytes as UTF-8 text: each ill-formed sequence (its maximal prefix that could still have begun a
// character) becomes one U+FFFD, as browsers decode.
std::string lossy_utf8(std::string_view bytes);

// Whether the text is a URL scheme name: an ASCII letter, then letters, digits, "+", "-" or ".".
bool is_url_scheme(std::string_view name);

// "A"-"Z" made lower case; every other byte unchanged.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

}  // namespace vek_lib::text
