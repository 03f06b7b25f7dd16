/*
 * Runs minisign key and signature parsing and verification against files made with the test
 * support's key and sign helpers. The fixture prepares two key pairs and a file; a test signs the
 * file by path, parses the signature text and verifies it against the same content held in memory.
 * Changes are then made one at a time, so a refusal points to the check that caught it.
 */
#include <gtest/gtest.h>

#include "services_test_support.hpp"
#include "src/platform/services/minisign.hpp"

using namespace vek_lib::platform::services;
using namespace services_test;

namespace {

// The span borrows the string's storage, so the string must outlive it. A temporary such as
// content + "x" works inside a single call because it lives until the full expression ends.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Members are initialised in declaration order, and file is built from dir.path, so dir must stay
// declared before it. SetUp runs after all three exist.
class ServicesMinisign : public ::testing::Test {
  protected:
    void SetUp() override {
        make_key_pair(dir.path, "good");
        make_key_pair(dir.path, "other");
        write_file(file, content);
    }
    MinisignPublicKey key(const std::string& name) {
        auto k = parse_minisign_public_key(read_file(dir.path / (name + ".pub")));
        EXPECT_TRUE(k.has_value()) << k.error();
        return *k;
    }
    TempDir dir;
    std::filesystem::path file = dir.path / "package.tar.gz";
    // The explicit length keeps the zero byte: 13 characters, the zero, then 11 more make 25.
    // Without it the string would end at "package bytes".
    std::string content = std::string("package bytes\0with a zero", 25);
};

TEST_F(ServicesMinisign, KeyIdMatchesTheToolsComment) {
    auto text = read_file(dir.path / "good.pub");
    auto k = key("good");
    EXPECT_NE(text.find("minisign public key " + minisign_key_id_text(k.key_id)), std::string::npos) << text;
    // The configured form is the Base64 of the whole file.
    auto from_b64 = parse_minisign_public_key_base64(base64_encode(bytes_of(text)));
    ASSERT_TRUE(from_b64.has_value()) << from_b64.error();
    EXPECT_EQ(from_b64->key, k.key);
}

TEST(MinisignKeyId, IsWrittenAsTheToolWritesIt) {
    // Stored least significant byte first; printed as a number.
    const std::pair<MinisignKeyId, std::string> cases[] = {
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0xF1}, "F123456789ABCDEF"},
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, "123456789ABCDEF"},
        {{0x0A, 0, 0, 0, 0, 0, 0, 0}, "A"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(minisign_key_id_text(id), text);
}

TEST_F(ServicesMinisign, VerifiesBothFormsAndRefusesChanges) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "plain" : "pre-hashed");
        auto sig = parse_minisign_signature(sign(dir.path, "good", file, legacy, "timestamp:1 file:package"));
        ASSERT_TRUE(sig.has_value()) << sig.error();
        EXPECT_EQ(sig->prehashed, !legacy);
        EXPECT_EQ(sig->trusted_comment, "timestamp:1 file:package");
        EXPECT_TRUE(verify_minisign(key("good"), *sig, bytes_of(content)).has_value());

        auto tampered = content;
        // Turns the 'k' of "package" into 'j' and keeps the length; the appended "x" below covers
        // a changed length.
        tampered[3] ^= 1;
        EXPECT_FALSE(verify_minisign(key("good"), *sig, bytes_of(tampered)).has_value());
        EXPECT_FALSE(verify_minisign(key("good"), *sig, bytes_of(content + "x")).has_value());

        auto other = verify_minisign(key("other"), *sig, bytes_of(content));
        // Must stop here on success, since error() may not be called on a result that holds a
        // value.
        ASSERT_FALSE(other.has_value());
        EXPECT_NE(other.error().find("not the configured key"), std::string::npos) << other.error();

        // Another key that claims the right key id still fails on the signature itself.
        auto impostor = key("other");
        // With matching ids the "not the configured key" refusal no longer applies, so the
        // signature has to be checked.
        impostor.key_id = key("good").key_id;
        EXPECT_FALSE(verify_minisign(impostor, *sig, bytes_of(content)).has_value());

        auto changed_comment = *sig;
        // The file and its own signature stay valid, so the error must come from the global
        // signature, which covers the trusted comment.
        changed_comment.trusted_comment += " ";
        auto global = verify_minisign(key("good"), changed_comment, bytes_of(content));
        ASSERT_FALSE(global.has_value());
        EXPECT_NE(global.error().find("trusted comment"), std::string::npos) << global.error();
    }
}

TEST_F(ServicesMinisign, RefusesMalformedFiles) {
    auto good = sign(dir.path, "good", file, false);
    auto lines = std::vector<std::string>{};
    // The loop header does all the work: each pass appends an empty string and reads into it. The
    // read that fails at the end has already appended one, which pop_back removes.
    for (std::stringstream s(good); std::getline(s, lines.emplace_back());) {
    }
    lines.pop_back();
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::vector<std::string> l) {
        std::string out;
        for (auto& x : l) out += x + "\n";
        return out;
    };
    // Edits a copy, so a case differs from the good signature in one line.
    auto with = [&](size_t i, std::string line) {
        auto l = lines;
        l[i] = std::move(line);
        return join(l);
    };
    // Cutting to 40 characters leaves whole Base64 groups that decode to 30 bytes, so those cases
    // test the length and not the decoding.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"three lines", join({lines[0], lines[1], lines[2]})},
        {"no untrusted comment", with(0, "comment: x")},
        {"no trusted comment", with(2, "comment: x")},
        {"signature not base64", with(1, "!!!!")},
        {"signature too short", with(1, lines[1].substr(0, 40))},
        {"unknown algorithm", with(1, "Rk" + lines[1].substr(2))},
        {"global signature short", with(3, lines[3].substr(0, 40))},
    };
    for (auto& [name, text] : cases) EXPECT_FALSE(parse_minisign_signature(text).has_value()) << name;
    EXPECT_TRUE(parse_minisign_signature(good).has_value());
    // Windows line ends are read too.
    std::string crlf;
    for (auto& l : lines) crlf += l + "\r\n";
    EXPECT_TRUE(parse_minisign_signature(crlf).has_value());

    auto pub = read_file(dir.path / "good.pub");
    EXPECT_FALSE(parse_minisign_public_key(pub.substr(pub.find('\n') + 1)).has_value());  // key line alone
    EXPECT_FALSE(parse_minisign_public_key(pub.substr(0, pub.size() - 10)).has_value());
    EXPECT_FALSE(parse_minisign_public_key_base64("not base64!").has_value());
}

}  // namespace
