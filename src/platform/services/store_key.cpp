/*
 * Produces the 32-byte key that seals store values, reading it from wherever it is already kept
 * and making a new one when no kept key is found. The Secret Service is asked first, and its
 * three-way answer decides between using that key, reading the key file, or creating a key. Both
 * places hold the key as the same Base64 text, so key_from_text checks what comes from either.
 * Copies of the key in text form are wiped once they have been used.
 */
#include "src/platform/services/store_key.hpp"

#include <fcntl.h>
#include <glib.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "src/platform/services/minisign.hpp"

namespace vek_lib::platform::services {
namespace {

// unique_ptr skips its deleter for a null pointer, so a call that set no error needs no special
// case.
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
// secret_password_free wipes the text before releasing it, which a plain g_free would not do.
struct SecretFree {
    void operator()(gchar* s) const { secret_password_free(s); }
};
using SecretPtr = std::unique_ptr<gchar, SecretFree>;

// Lookup and store must pass the same schema and "application" value, because an item is found by
// matching them. Changing the schema name or that attribute would make keys already stored
// impossible to find.
const SecretSchema* key_schema() {
    static const SecretSchema schema = {
        "example.vek.desktop.StoreKey",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Line ends are stripped first because create_key_file writes one after the text. The decoded
// length must be exactly 32 bytes, so a truncated or overlong text is refused instead of being
// padded or cut into a different key.
std::expected<StoreKey, std::string> key_from_text(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    auto raw = base64_decode(text);
    StoreKey key{};
    if (!raw || raw->size() != key.size()) return std::unexpected("the stored key is malformed");
    std::memcpy(key.data(), raw->data(), key.size());
    sodium_memzero(raw->data(), raw->size());
    return key;
}

StoreKey new_key() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure. No key may be generated after that, hence the abort.
    if (sodium_init() < 0) std::abort();
    StoreKey key{};
    crypto_secretbox_keygen(key.data());
    return key;
}

// Outcome of asking the Secret Service: a key, "none stored", or no Secret Service at all.
enum class Lookup { found, absent, unavailable };

// Writes key only for found, and problem only for unavailable. A stored but malformed key also
// counts as unavailable, not absent: absent would let the caller store a new key over the item.
Lookup secret_lookup(std::string_view app_id, StoreKey& key, std::string& problem) {
    GError* raw = nullptr;
    std::string id(app_id);
    SecretPtr secret(
        secret_password_lookup_sync(key_schema(), nullptr, &raw, "application", id.c_str(), nullptr));
    ErrorPtr error(raw);
    if (error) {
        problem = error->message;
        return Lookup::unavailable;
    }
    // No error and no text together mean that the service answered but holds no matching item.
    if (!secret) return Lookup::absent;
    auto parsed = key_from_text(secret.get());
    if (!parsed) {
        problem = parsed.error();
        return Lookup::unavailable;
    }
    key = *parsed;
    return Lookup::found;
}

bool secret_store(std::string_view app_id, const StoreKey& key) {
    auto text = base64_encode(key);
    std::string id(app_id);
    GError* raw = nullptr;
    bool ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Vantle store key",
                                         text.c_str(), nullptr, &raw, "application", id.c_str(), nullptr);
    ErrorPtr error(raw);
    sodium_memzero(text.data(), text.size());
    return ok && !error;
}

// The owner and type checks use the open descriptor, so they describe the very file that is read
// even if the path is replaced meanwhile. O_NOFOLLOW refuses a symbolic link as the last path
// component.
std::expected<StoreKey, std::string> read_key_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string("cannot open the key file: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected("the key file is not a file of this user");
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);  // readable by the user alone
    // A 32-byte key is 44 Base64 characters, 45 with the line end, so one read into this buffer
    // has ample room.
    char buf[128];
    auto n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return std::unexpected("the key file is empty");
    auto key = key_from_text(std::string_view(buf, static_cast<size_t>(n)));
    sodium_memzero(buf, sizeof buf);
    return key;
}

std::expected<StoreKey, std::string> create_key_file(const std::filesystem::path& file) {
    auto folder = file.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("cannot create the key folder: " + ec.message());
    ::chmod(folder.c_str(), 0700);
    auto key = new_key();
    // O_EXCL makes this fail if the file already exists, so a key that values may be sealed under
    // is not overwritten.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(std::string("cannot create the key file: ") + std::strerror(errno));
    auto text = base64_encode(key) + "\n";
    // The key is returned only once it is on disk; otherwise values could be sealed under a key
    // lost in a crash. A short write counts as failure, and the partial file is unlinked so that a
    // later start does not find it.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(text.data(), text.size());
    if (!ok) {
        ::unlink(file.c_str());
        return std::unexpected("cannot write the key file");
    }
    return key;
}

}  // namespace

std::filesystem::path default_store_key_file(std::string_view app_id) {
    return std::filesystem::path(g_get_user_config_dir()) / std::string(app_id) / "store.key";
}

std::expected<StoreKey, std::string> load_store_key(std::string_view app_id,
                                                    const std::filesystem::path& fallback_file) {
    StoreKey key{};
    std::string problem;
    std::error_code ec;
    bool have_file = std::filesystem::exists(fallback_file, ec);
    switch (secret_lookup(app_id, key, problem)) {
        case Lookup::found:
            return key;
        case Lookup::absent: {
            if (have_file) {
                auto from_file = read_key_file(fallback_file);
                if (!from_file) return from_file;
                // Keeping it in the Secret Service may open a keyring prompt, which nothing may wait on:
                // the key is answered now and moved beside. A refused or cancelled prompt leaves the file.
                std::thread([id = std::string(app_id), key = *from_file, fallback_file]() mutable {
                    std::error_code removed;
                    // The file goes only after the store has succeeded, so the key is kept in at
                    // least one place throughout.
                    if (secret_store(id, key)) std::filesystem::remove(fallback_file, removed);
                    sodium_memzero(key.data(), key.size());
                }).detach();
                return from_file;
            }
            key = new_key();
            // If storing fails, this key is dropped and create_key_file below makes its own;
            // nothing has been sealed under the first one yet.
            if (secret_store(app_id, key)) return key;
            break;  // the Secret Service refused to keep it: use the key file
        }
        case Lookup::unavailable:
            g_message("no Secret Service keeps the store key (%s); using the key file", problem.c_str());
            break;
    }
    // Reached when the service is unavailable or refused a new key. An existing file takes
    // precedence over creating one.
    if (std::filesystem::exists(fallback_file, ec)) return read_key_file(fallback_file);
    return create_key_file(fallback_file);
}

}  // namespace vek_lib::platform::services
