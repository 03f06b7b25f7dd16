#pragma once
// Small pieces the service back ends share.
#include <filesystem>
#include <functional>
#include <string>

#include "src/platform/app.hpp"

namespace vek_lib::platform::services {

// Runs blocking work (files, the Secret Service, HTTP, unpacking) off the main thread.
void run_blocking(std::function<void()> work);

// The running program's path, taken at start-up: after an update swapped the tree, the same path names
// the new program while /proc/self/exe still names the old, deleted one.
const std::filesystem::path& program_path();

// $XDG_DATA_HOME/<identifier>: the application data folder.
std::filesystem::path app_data_dir(const AppHandle& app);

}  // namespace vek_lib::platform::services
