#pragma once
// Build-time data that the asset generator writes next to the asset table. Internal to config/.
#include <span>
#include <string_view>

namespace vek_lib::config {

std::span<const unsigned char> embedded_window_icon();  // PNG bytes
std::string_view embedded_updater_pubkey();             // Base64 of a minisign public-key file

}  // namespace vek_lib::config
