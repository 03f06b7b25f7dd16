// Versions, as the update manifest gives them, and their order.
#include "fuzz_support.hpp"
#include "src/platform/services/semver.hpp"

// Parses one or two versions and checks that comparison is reflexive and antisymmetric.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek_lib::platform::services;
    const auto fields = vek_fuzz::fields_of(vek_fuzz::text_of(data, size), 2);
    auto a = parse_semver(fields[0]);
    if (!a) return 0;
    vek_fuzz::require(compare_semver(*a, *a) == 0, "a version equals itself");
    if (fields.size() < 2) return 0;
    auto b = parse_semver(fields[1]);
    if (!b) return 0;
    // Both directions are compared because their signs must mirror: if ab is -1, ba must be
    // positive; two negative results would fail the check.
    const auto ab = compare_semver(*a, *b), ba = compare_semver(*b, *a);
    vek_fuzz::require((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "the order is antisymmetric");
    return 0;
}
