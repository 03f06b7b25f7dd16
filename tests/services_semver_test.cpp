/*
 * Checks semantic version ordering and parsing on literal texts. The order tests go through v(),
 * which parses first, so a parsing fault shows up there as well.
 */
#include <gtest/gtest.h>

#include "src/platform/services/semver.hpp"

using namespace vek_lib::platform::services;

namespace {

// On a parse failure this records the failure and returns a default version, so the calling test
// runs on without reading an empty result.
SemVer v(const char* text) {
    auto parsed = parse_semver(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(SemVer{});
}

TEST(ServicesSemVerOrder, AscendingChain) {
    const char* chain[] = {"0.1.3",       "0.1.4",         "0.1.5-rc.1",
                           "0.1.5",       "0.2.0",         "0.10.0",
                           "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "2.0.0",
                           "10.0.0"};
    // Compares neighbours in both directions. The chain has pairs that plain text order would get
    // wrong, such as 0.2.0 before 0.10.0 and beta.2 before beta.11.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        EXPECT_TRUE(compare_semver(v(chain[i]), v(chain[i + 1])) < 0) << chain[i] << " < " << chain[i + 1];
        EXPECT_TRUE(compare_semver(v(chain[i + 1]), v(chain[i])) > 0) << chain[i + 1] << " > " << chain[i];
    }
}

TEST(ServicesSemVerOrder, BuildMetadataIsIgnored) {
    EXPECT_TRUE(compare_semver(v("0.1.4+build.7"), v("0.1.4")) == 0);
    EXPECT_TRUE(compare_semver(v("1.0.0-rc.1+a"), v("1.0.0-rc.1+b")) == 0);
}

TEST(ServicesSemVerParse, RefusesWhatIsNotAVersion) {
    // A numeric pre-release part may not have a leading zero, so "-01" is refused while the "0" in
    // "alpha.0" below passes. The twenty nines exceed 64 bits.
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.-3", "1.2.3-", "1.2.3-a..b",
          "1.2.3-01", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "a.b.c", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_semver(text).has_value()) << '"' << text << '"';
    auto parsed = v("1.2.3-alpha.0+sha.5114f85");
    EXPECT_EQ(parsed.major, 1u);
    EXPECT_EQ(parsed.minor, 2u);
    EXPECT_EQ(parsed.patch, 3u);
    EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"alpha", "0"}));
    EXPECT_EQ(parsed.build, "sha.5114f85");
}

}  // namespace
