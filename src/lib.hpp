#pragma once
// Start-up, the setup hook, the command table and the ways the outside world brings the window forward.
#include <filesystem>

namespace vek_lib {

// Deletes what interrupted recordings and uploads left in the meeting folders: ".part" files, audio
// without its sidecar and sidecars without their audio; then meeting folders left empty. Never fails.
void sweep_stale_chunks(const std::filesystem::path& meetings_dir);

}  // namespace vek_lib
