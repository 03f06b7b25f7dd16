#pragma once
// Installs an update package: an archive of the whole installed program tree, unpacked beside the
// installation and swapped in with one atomic exchange, so any failure leaves the running version in place.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vek_lib::platform::services {

// The archive's members are the tree's contents (the executable at its top). executable_name must be in
// it as a regular executable file, or nothing changes.
std::expected<void, std::string> install_update_archive(const std::filesystem::path& archive,
                                                        const std::filesystem::path& install_dir,
                                                        std::string_view executable_name);

}  // namespace vek_lib::platform::services
