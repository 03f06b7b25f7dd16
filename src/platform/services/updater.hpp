#pragma once
// The updater service: check the manifest, download and verify the package on the host, install it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "src/platform/bridge.hpp"
#include "src/platform/services/minisign.hpp"
#include "src/platform/services/update_manifest.hpp"

namespace vek_lib::platform::services {

struct HttpGetResult {
    long status = 0;
    std::string body;
};
// One GET; a zero time-out means the client's own. An answer body longer than `max_body` is not read:
// the result keeps the status with an empty body.
using HttpGet = std::function<std::expected<HttpGetResult, std::string>(
    const std::string& url, std::chrono::milliseconds timeout, std::optional<std::size_t> max_body)>;

// The longest update manifest read: a manifest is a few hundred bytes of versions, notes and addresses.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 1 << 20;

struct UpdaterSettings {
    std::string endpoint;
    std::string public_key_base64;  // the configured minisign key
    std::string current_version;
    std::filesystem::path install_dir;  // the installed program tree
    std::string executable_name;
    std::filesystem::path download_dir;  // a folder of this user's own for verified packages
};

class Updater {
  public:
    Updater(UpdaterSettings settings, HttpGet get);

    // "check" {timeout?}, "download" {rid}, "install" {rid}.
    Answer run(std::string_view command, const Json& args);

  private:
    struct Pending {
        UpdateManifest manifest;
        std::optional<std::filesystem::path> verified_file;
    };
    Answer check(const Json& args);
    Answer download(const Json& args);
    Answer install(const Json& args);
    std::expected<Pending*, std::string> find(const Json& args);
    std::expected<void, std::string> verify(const Pending& p, std::span<const std::uint8_t> bytes) const;

    UpdaterSettings settings_;
    HttpGet get_;
    std::mutex mutex_;  // guards pending_; never held across a request
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t next_rid_ = 1;
};

}  // namespace vek_lib::platform::services
