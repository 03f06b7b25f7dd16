#pragma once
// The update manifest the update endpoint serves.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/platform/services/semver.hpp"

namespace vek_lib::platform::services {

// The manifest's platform key of this build.
inline constexpr std::string_view update_platform_key = "linux-x86_64";

struct UpdatePackage {
    std::string url;
    std::string signature;  // Base64 of a minisign signature file
};

struct UpdateManifest {
    std::string version;
    SemVer parsed_version;
    std::string notes;
    std::string pub_date;
    std::optional<UpdatePackage> package;  // this platform's entry, when the manifest has one
};

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view json_text);

}  // namespace vek_lib::platform::services
