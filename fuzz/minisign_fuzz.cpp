// Minisign public keys and signature files, as an update's manifest and the build carry them.
#include "fuzz_support.hpp"
#include "src/platform/services/minisign.hpp"

// Parses the first field as a key and the second as a signature, and verifies the third against
// them once both parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek_lib::platform::services;
    const auto fields = vek_fuzz::fields_of(vek_fuzz::text_of(data, size), 3);
    auto key = parse_minisign_public_key(fields[0]);
    (void)parse_minisign_public_key_base64(fields[0]);
    if (fields.size() < 2) return 0;
    auto signature = parse_minisign_signature(fields[1]);
    if (!key || !signature) return 0;
    // With only two fields the signed message is empty, so verification still runs; its result is
    // dropped because either outcome is acceptable.
    const std::string_view signed_bytes = fields.size() > 2 ? fields[2] : std::string_view();
    (void)verify_minisign(*key, *signature,
                          {reinterpret_cast<const std::uint8_t*>(signed_bytes.data()), signed_bytes.size()});
    return 0;
}
