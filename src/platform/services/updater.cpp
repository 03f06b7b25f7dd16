/*
 * Runs an update in three commands linked by a resource id: check records a newer version under a
 * new id, download fetches and verifies its package, and install verifies the kept file again and
 * swaps it in. The pending_ map carries the state between them. Each command copies what it needs
 * under the mutex and does its slow work unlocked, so entries can change or vanish in between.
 */
#include "src/platform/services/updater.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "src/platform/services/store_file.hpp"
#include "src/platform/services/update_install.hpp"

namespace vek_lib::platform::services {
namespace {

// A view without a copy: the string must outlive it and stay unchanged.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Updater::Updater(UpdaterSettings settings, HttpGet get)
    : settings_(std::move(settings)), get_(std::move(get)) {}

Answer Updater::run(std::string_view command, const Json& args) {
    if (!args.is_object()) return std::unexpected("the updater's arguments must be an object");
    if (command == "check") return check(args);
    if (command == "download") return download(args);
    if (command == "install") return install(args);
    return std::unexpected("the updater has no command " + std::string(command));
}

std::expected<Updater::Pending*, std::string> Updater::find(const Json& args) {
    auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_unsigned())
        return std::unexpected("missing update resource id \"rid\"");
    auto it = pending_.find(rid->get<std::uint64_t>());
    if (it == pending_.end()) return std::unexpected("no update has resource id " + rid->dump());
    return &it->second;
}

Answer Updater::check(const Json& args) {
    auto current = parse_semver(settings_.current_version);
    if (!current) return std::unexpected("the running version " + current.error());
    std::chrono::milliseconds timeout{0};
    // A time-out that is absent, not a number, zero or negative leaves 0, the client's own.
    // Fractions are cut: 1500.9 becomes 1500 ms.
    if (auto t = args.find("timeout"); t != args.end() && t->is_number() && t->get<double>() > 0)
        timeout = std::chrono::milliseconds(static_cast<long long>(t->get<double>()));
    auto answer = get_(settings_.endpoint, timeout, MAX_MANIFEST_BYTES);
    if (!answer) return std::unexpected("the update check failed: " + answer.error());
    if (answer->status != 200)
        return std::unexpected("the update server answered status " + std::to_string(answer->status));
    auto manifest = parse_update_manifest(answer->body);
    if (!manifest) return std::unexpected(manifest.error());
    // Null tells the caller there is nothing newer: running 1.2.0 with 1.2.0 or 1.1.9 offered ends
    // here. The package is checked only afterwards, so a missing platform entry is an error only
    // for a newer version.
    if (compare_semver(manifest->parsed_version, *current) <= 0) return nullptr;
    if (!manifest->package)
        return std::unexpected("the update has no package for " + std::string(update_platform_key));
    std::lock_guard lock(mutex_);
    auto rid = next_rid_++;
    Json out = {{"rid", rid},
                {"currentVersion", settings_.current_version},
                {"version", manifest->version},
                {"date", manifest->pub_date.empty() ? Json(nullptr) : Json(manifest->pub_date)},
                {"body", manifest->notes}};
    // Must follow the building of out, which still reads the manifest that is moved away here.
    // Only manifests with a package get this far, which verify and download rely on when they
    // dereference it.
    pending_.emplace(rid, Pending{std::move(*manifest), std::nullopt});
    return out;
}

// The signature comes from the manifest but is checked against the configured key, so the manifest
// alone cannot vouch for a package. An empty key or signature is an error, not a reason to skip
// the check.
std::expected<void, std::string> Updater::verify(const Pending& p,
                                                 std::span<const std::uint8_t> bytes) const {
    if (settings_.public_key_base64.empty()) return std::unexpected("no update key is configured");
    auto key = parse_minisign_public_key_base64(settings_.public_key_base64);
    if (!key) return std::unexpected("the configured update key is unusable: " + key.error());
    if (p.manifest.package->signature.empty()) return std::unexpected("the update has no signature");
    auto sig_text = base64_decode(p.manifest.package->signature);
    if (!sig_text) return std::unexpected("the update signature is not valid Base64");
    auto sig = parse_minisign_signature(*sig_text);
    if (!sig) return std::unexpected(sig.error());
    return verify_minisign(*key, *sig, bytes);
}

Answer Updater::download(const Json& args) {
    Pending snapshot;
    std::uint64_t rid;
    {
        std::lock_guard lock(mutex_);
        auto p = find(args);
        if (!p) return std::unexpected(p.error());
        // A copy, because the lock is released before the request and an install may clear the map
        // meanwhile.
        snapshot = **p;
        rid = args["rid"].get<std::uint64_t>();
    }
    auto answer = get_(snapshot.manifest.package->url, std::chrono::milliseconds{0}, std::nullopt);
    if (!answer) return std::unexpected("the update download failed: " + answer.error());
    if (answer->status != 200)
        return std::unexpected("the update download answered status " + std::to_string(answer->status));
    // Verification comes before the write, so a refused package never reaches the download folder.
    if (auto ok = verify(snapshot, as_bytes(answer->body)); !ok)
        return std::unexpected("the update was refused: " + ok.error());
    std::error_code ec;
    std::filesystem::create_directories(settings_.download_dir, ec);
    ::chmod(settings_.download_dir.c_str(), 0700);
    // The id keeps packages of different checks apart: id 3 is kept as update-3.pkg.
    auto file = settings_.download_dir / ("update-" + std::to_string(rid) + ".pkg");
    if (auto written = write_file_atomically(file, answer->body); !written)
        return std::unexpected("the update cannot be kept: " + written.error());
    std::lock_guard lock(mutex_);
    // The entry is looked up again because the earlier pointer may no longer be valid. Setting
    // verified_file is what allows install to proceed.
    if (auto p = find(args); p) (*p)->verified_file = file;
    return nullptr;
}

Answer Updater::install(const Json& args) {
    Pending snapshot;
    {
        std::lock_guard lock(mutex_);
        auto p = find(args);
        if (!p) return std::unexpected(p.error());
        snapshot = **p;
    }
    if (!snapshot.verified_file) return std::unexpected("the update was not downloaded and verified");
    // Check the kept file again: only the bytes that are unpacked count.
    std::ifstream in(*snapshot.verified_file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // in is in a failed state here when the file could not be opened; whether its content is right
    // is left to verify.
    if (!in) return std::unexpected("the downloaded update is gone");
    if (auto ok = verify(snapshot, as_bytes(bytes.str())); !ok)
        return std::unexpected("the update was refused: " + ok.error());
    auto installed =
        install_update_archive(*snapshot.verified_file, settings_.install_dir, settings_.executable_name);
    std::error_code ec;
    // The file is removed whether or not the installation succeeded, so another attempt needs a
    // new download first.
    std::filesystem::remove(*snapshot.verified_file, ec);
    if (!installed) return std::unexpected(installed.error());
    std::lock_guard lock(mutex_);
    // The other entries were compared with the version just replaced, so they go too. next_rid_
    // keeps counting, so an old id cannot come to mean a different update.
    pending_.clear();
    return nullptr;
}

}  // namespace vek_lib::platform::services
