#pragma once
// Reader and verifier of minisign public keys and signature files (Ed25519; plain or BLAKE2b-512 pre-hashed).
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vek_lib::platform::services {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signed message is the BLAKE2b-512 digest of the file
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment
};

// The text of a public-key file: an untrusted comment line, then the key line.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);
// The configured form: the Base64 text of a whole public-key file.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key_base64(std::string_view base64);
// The text of a signature file (four lines).
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text);
// Checks key id, the file signature and the global signature.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                                 std::span<const std::uint8_t> data);
// The key id as minisign prints it: upper-case hex, most significant digit first, no leading zeros.
std::string minisign_key_id_text(const MinisignKeyId& id);

// Standard Base64 (with padding); an error for anything else.
std::expected<std::string, std::string> base64_decode(std::string_view text);
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace vek_lib::platform::services
