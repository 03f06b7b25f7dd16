// The update manifest the update endpoint serves.
#include "fuzz_support.hpp"
#include "src/platform/services/update_manifest.hpp"

// Parses the input as a manifest and checks that its version text agrees with its parsed version.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek_lib::platform::services;
    auto manifest = parse_update_manifest(vek_fuzz::text_of(data, size));
    if (!manifest) return 0;
    // Parsing the text afresh catches the two fields drifting apart.
    auto again = parse_semver(manifest->version);
    vek_fuzz::require(again.has_value(), "the manifest's version is a version");
    vek_fuzz::require(compare_semver(*again, manifest->parsed_version) == 0, "it reads the same twice");
    return 0;
}
