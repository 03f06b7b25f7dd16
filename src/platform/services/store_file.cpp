/*
 * Reads and writes store files: JSON objects whose values are sealed one by one with libsodium's
 * secretbox, while the names stay readable. Reading sorts the entries into sealed and plain
 * without needing a key; opening the sealed ones is a separate, later step. Writing seals the
 * values held open, carries the other entries over unchanged and replaces the file in one rename.
 * What the key cannot open therefore survives a save.
 */
#include "src/platform/services/store_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "src/platform/services/minisign.hpp"
#include "src/text/json_reading.hpp"

namespace vek_lib::platform::services {
namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// The sealed text is the prefix plus the base64 of nonce, authentication tag and ciphertext. The
// value true dumps to 4 bytes, so with a 24-byte nonce and a 16-byte tag, 44 bytes are encoded.
std::string seal_store_value(const nlohmann::ordered_json& value, const StoreKey& key) {
    // sodium_init may be called again and then returns 1; only a negative result is a failure.
    if (sodium_init() < 0) std::abort();
    std::string plain = value.dump();
    std::vector<std::uint8_t> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    // Every sealing draws a new nonce, since secretbox must not use one twice with the same key.
    // Equal values thus give different texts.
    randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out.data(),
                          key.data());
    sodium_memzero(plain.data(), plain.size());
    return std::string(sealed_value_prefix) + base64_encode(out);
}

std::expected<nlohmann::ordered_json, std::string> open_store_value(std::string_view sealed,
                                                                    const StoreKey& key) {
    if (sodium_init() < 0) std::abort();
    if (!sealed.starts_with(sealed_value_prefix)) return std::unexpected("not a sealed value");
    auto raw = base64_decode(sealed.substr(sealed_value_prefix.size()));
    // The length is checked before the subtraction below, which is unsigned and would wrap to a
    // huge size.
    if (!raw || raw->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::unexpected("the sealed value is malformed");
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
    std::string plain(raw->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Fails when the tag does not match, be it another key or changed bytes; the two cannot be
    // told apart here.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   bytes + crypto_secretbox_NONCEBYTES,
                                   raw->size() - crypto_secretbox_NONCEBYTES, bytes, key.data()) != 0)
        return std::unexpected("the sealed value cannot be opened with this user's key");
    auto value = text::parse_json<nlohmann::ordered_json>(plain);
    // Wiped before the parse result is checked, so a malformed value leaves no plain copy in this
    // buffer either.
    sodium_memzero(plain.data(), plain.size());
    if (!value) return std::unexpected("the sealed value is malformed");
    return std::move(*value);
}

std::expected<StoreContents, std::string> read_store_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // Only a file known to be missing counts as an empty store. If an unreadable one did too,
        // the next save would replace it.
        if (!std::filesystem::exists(file, ec) && !ec) return StoreContents{};
        return std::unexpected("the store file " + file.filename().string() + " cannot be read");
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (buffer.str().empty()) return StoreContents{};  // holds nothing, so nothing is lost
    // The parser's own messages quote the file, which may hold a plain token: keep them out of the error.
    auto doc = text::parse_json<nlohmann::ordered_json>(buffer.view());
    if (!doc || !doc->is_object())
        return std::unexpected("the store file " + file.filename().string() +
                               " is not a JSON object (or nests too deeply to be read)");
    StoreContents contents;
    for (auto& [name, value] : doc->items()) {
        // Entries without the prefix are taken as plain values and get sealed at the next save.
        if (value.is_string() && value.get_ref<const std::string&>().starts_with(sealed_value_prefix)) {
            contents.sealed[name] = std::move(value);
        } else {
            contents.values[name] = std::move(value);
        }
    }
    return contents;
}

// Empties sealed: each entry ends up in values or, with its sealed text kept, in unopened. It is
// not tried again until the file is read anew.
void open_sealed_values(StoreContents& contents, const StoreKey& key) {
    for (auto& [name, value] : contents.sealed.items()) {
        auto opened = open_store_value(value.get_ref<const std::string&>(), key);
        if (opened)
            contents.values[name] = std::move(*opened);
        else
            contents.unopened[name] = value;
    }
    contents.sealed = nlohmann::ordered_json::object();
}

std::expected<void, std::string> write_store_file(const std::filesystem::path& file,
                                                  const StoreContents& contents, const StoreKey* key) {
    // Refused before anything is written, and it also guards the dereference of key below.
    if (!key && !contents.values.empty()) return std::unexpected("values cannot be sealed without the key");
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (auto& [name, value] : contents.values.items()) doc[name] = seal_store_value(value, *key);
    // An open value wins over a kept sealed text of the same name.
    for (const auto* kept : {&contents.sealed, &contents.unopened})
        for (auto& [name, value] : kept->items())
            if (!doc.contains(name)) doc[name] = value;
    return write_file_atomically(file, doc.dump(2));
}

// Readers of the path see the old contents or the new, not a half-written file. On an error before
// the rename the old file is left as it was.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file,
                                                       std::string_view bytes) {
    std::error_code ec;
    auto folder = file.parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
    // The temporary file sits in the same folder because rename cannot cross file systems. mkstemp
    // overwrites the six X's in place, so temp then holds the real name.
    std::string temp = file.string() + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());  // created with mode 0600
    if (fd < 0) return std::unexpected(errno_text("cannot create a temporary file beside " + file.string()));
    auto fail = [&](const std::string& what) {
        // The text is taken first, as close and unlink may change errno.
        auto text = errno_text(what);
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(text);
    };
    // write may take less than it was given: if 4 of 10 bytes go out, the next turn sends the
    // remaining 6.
    for (size_t done = 0; done < bytes.size();) {
        auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write " + file.string());
        done += static_cast<size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name on incomplete contents.
    if (::fsync(fd) != 0) return fail("cannot flush " + file.string());
    // This path does not use fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        auto text = errno_text("cannot write " + file.string());
        ::unlink(temp.c_str());
        return std::unexpected(text);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        auto text = errno_text("cannot replace " + file.string());
        ::unlink(temp.c_str());
        return std::unexpected(text);
    }
    // Make the rename itself durable.
    if (int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // Failing to open or sync the folder is not reported: the new contents already stand under the
    // final name.
    return {};
}

}  // namespace vek_lib::platform::services
