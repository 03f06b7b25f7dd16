/*
 * Turns minisign key and signature texts into fixed-size byte arrays and checks data against them
 * with libsodium. The parsers split the text into lines, decode the Base64 ones and insist on
 * exact lengths before copying. verify_minisign then compares the key ids, checks the file
 * signature and last the global signature, stopping at the first failure. Parsing proves nothing
 * by itself: the trusted comment may be relied on only after verification has succeeded.
 */
#include "src/platform/services/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vek_lib::platform::services {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

void ensure_sodium() {
    // A local static is initialised once, even when several threads arrive together, so each
    // function that uses libsodium can call this first.
    static const int ready = sodium_init();
    (void)ready;
}

// Splits into lines, dropping a trailing carriage return on each and a final empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. "a\r\nb\n" gives "a" and
    // "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    ensure_sodium();
    // Four characters hold three bytes, and the extra 3 cover a remainder: the 56 characters of a
    // 42-byte key line get 45 bytes of room.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium reports success even when it stops at a foreign character,
    // so the pointer must also have reached the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::unexpected("not valid Base64");
    out.resize(len);
    return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    ensure_sodium();
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a terminating zero, which is cut off here: 3 bytes need a buffer
    // of 5 for 4 characters.
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
    auto lines = split_lines(file_text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix))
        return std::unexpected("the public key is not a minisign public key file");
    auto raw = base64_decode(lines[1]);
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key; the copies below rely
    // on this check.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
        return std::unexpected("the public key line is not an Ed25519 minisign key");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key_base64(std::string_view base64) {
    auto text = base64_decode(base64);
    if (!text) return std::unexpected("the public key is not valid Base64");
    return parse_minisign_public_key(*text);
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view file_text) {
    auto lines = split_lines(file_text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return std::unexpected("the signature is not a minisign signature file");
    auto raw = base64_decode(lines[1]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!raw || raw->size() != 74) return std::unexpected("the signature line is malformed");
    MinisignSignature sig;
    // The two algorithm marks differ only in the case of the second letter, so the comparison must
    // stay case-sensitive.
    if (raw->compare(0, 2, "Ed") == 0)
        sig.prehashed = false;
    else if (raw->compare(0, 2, "ED") == 0)
        sig.prehashed = true;
    else
        return std::unexpected("the signature uses an unknown algorithm");
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    // Kept without its prefix and line ending, because the global signature covers just the text
    // after the prefix.
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return std::unexpected("the global signature line is malformed");
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                                 std::span<const std::uint8_t> data) {
    ensure_sodium();
    // Checked first so that a wrong key is reported by its id and not as a damaged file.
    if (key.key_id != sig.key_id)
        return std::unexpected("the signature was made with key " + minisign_key_id_text(sig.key_id) +
                               ", not the configured key " + minisign_key_id_text(key.key_id));
    int file_ok;
    if (sig.prehashed) {
        // At the maximum size of 64 bytes and without a key, generichash gives the BLAKE2b-512
        // digest that was signed.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        file_ok =
            crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data());
    } else {
        file_ok = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (file_ok != 0) return std::unexpected("the signature does not match the file");
    // Joining the two ties the comment to this file signature, so a comment from another signature
    // file fails. A 20-byte comment makes an 84-byte message.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return std::unexpected("the trusted comment signature is not valid");
    return {};
}

std::string minisign_key_id_text(const MinisignKeyId& id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The id is stored with its lowest byte first, so it is read from the back: bytes 34 12
    // followed by six zero bytes print as "1234".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        out += hex[*it >> 4];
        out += hex[*it & 15];
    }
    // The tool prints the id as a number, without leading zeros.
    const auto first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

}  // namespace vek_lib::platform::services
