// The shared text helpers: percent-decoding, strict and lossy UTF-8, ASCII case, URL scheme names,
// bounded JSON reading.
#include "src/text/text.hpp"

#include <gtest/gtest.h>

#include "src/text/json_reading.hpp"

namespace vek_lib::text {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string replacement = "\xEF\xBF\xBD";

TEST(Text, PercentDecodesOnlyWellFormedEscapes) {
    // One bad escape voids the whole result instead of being kept as text. A plus sign stays a
    // plus, hex digits may have either case, and decoded bytes need not be UTF-8. The explicit
    // length 2 keeps the NUL, which would otherwise end the string. "%+1" guards against number
    // parsers that accept a sign.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"plain+text", "plain+text"},
        {"a%20b%2fc%2F", "a b/c/"},
        {"%00%ff", std::string("\0\xff", 2)},
        {"", ""},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"ab%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%+1", std::nullopt},
    };
    for (const auto& [encoded, decoded] : cases) EXPECT_EQ(percent_decode(encoded), decoded) << encoded;
}

TEST(Text, AcceptsOnlyStrictUtf8) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xEF\xBF\xBD", true},       // U+FFFD itself
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x9F\xBF", false},      // overlong
        {"\xF0\x8F\xBF\xBF", false},  // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},  // no such lead byte
        {"\x80", false},              // a lone continuation
        {"\xE2\x82", false},          // cut short
        {"\xE2\x82x", false},
    };
    // The validator and the decoder must agree on each input, and valid bytes must survive
    // decoding and encoding unchanged.
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(bytes), valid) << testing::PrintToString(bytes);
        EXPECT_EQ(decode_utf8(bytes).has_value(), valid) << testing::PrintToString(bytes);
        if (valid) {
            EXPECT_EQ(encode_utf8(*decode_utf8(bytes)), bytes);
        }
    }
    // Seven bytes become three code points, from sequences of one, two and four bytes.
    EXPECT_EQ(decode_utf8("a\xC3\xA9\xF0\x9F\x98\x80"), std::u32string(U"a\u00E9\U0001F600"));
}

TEST(Text, LossyDecodingReplacesEachMaximalIllFormedPrefixOnce) {
    // A cut-off start that could still have become a character counts once, so E2 82 gives one
    // replacement. After ED only 80 to 9F may follow, so in ED A0 80 no two bytes belong together
    // and each is replaced. The split literal keeps "b" from being read as another hex digit of
    // \xFF.
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\xE2\x82", replacement},  // one prefix of a character, cut short
        {"\xE2\x82x", replacement + "x"},
        {"\xF0\x9F\x98", replacement},
        {"\xC0\x80", replacement + replacement},  // C0 begins no character at all
        {"\xED\xA0\x80", replacement + replacement + replacement},
        {"\x80\x80", replacement + replacement},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(lossy_utf8(bytes), text) << testing::PrintToString(bytes);
        EXPECT_TRUE(is_valid_utf8(lossy_utf8(bytes)));
    }
}

TEST(Text, LowersAsciiOnlyAndReadsSchemeNames) {
    // The last two bytes are a capital E with acute, which must stay as it is because only A to Z
    // are lowered.
    EXPECT_EQ(ascii_lower("VanTle://X-Y_Z \xC3\x89"), "vantle://x-y_z \xC3\x89");
    // A name starts with a letter and goes on with letters, digits, plus, hyphen or dot; the colon
    // after it is not part of it.
    for (const char* name : {"vantle", "https", "a+b-c.d", "X1"}) EXPECT_TRUE(is_url_scheme(name)) << name;
    for (const char* name : {"", "1https", "+a", "a b", "a_b", "caf\xC3\xA9", "a:"})
        EXPECT_FALSE(is_url_scheme(name)) << name;
}

// nested(2, "0") gives "[[0]]"; an object or array passed as inner adds its own depth to levels.
std::string nested(int levels, std::string_view inner = "") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(Text, ReadsJsonOnlyUpToTheDepthLimit) {
    using Json = nlohmann::ordered_json;
    EXPECT_EQ(parse_json<Json>(R"({"a":[1,{"b":null}]})"), Json::parse(R"({"a":[1,{"b":null}]})"));
    // Exactly the limit is still accepted; the first refused input below is one level deeper.
    EXPECT_EQ(parse_json<Json>(nested(MAX_JSON_DEPTH)), Json::parse(nested(MAX_JSON_DEPTH)));
    for (const std::string& refused :
         {nested(MAX_JSON_DEPTH + 1), "{\"a\":" + nested(60000) + "}", nested(60000, "{\"x\":1}"),
          std::string("[1,"), std::string("{\"a\":1} trailing"), std::string()})
        EXPECT_EQ(parse_json<Json>(refused), std::nullopt) << refused.substr(0, 40);
    // The limit counts objects as well as arrays.
    std::string objects;
    // The loop runs to and including the limit, so it opens MAX_JSON_DEPTH + 1 objects, one too
    // many, and the next line closes the same number.
    for (int i = 0; i <= MAX_JSON_DEPTH; ++i) objects += "{\"k\":";
    objects += "0" + std::string(MAX_JSON_DEPTH + 1, '}');
    EXPECT_EQ(parse_json<nlohmann::json>(objects), std::nullopt);
}

}  // namespace
}  // namespace vek_lib::text
