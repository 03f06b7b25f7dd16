#pragma once
// Where the key that seals store values is kept: the Secret Service, else a key file of the user's own.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "src/platform/services/store_file.hpp"

namespace vek_lib::platform::services {

// Looks the key up in the Secret Service (creating it there on first use). When no Secret Service answers,
// uses fallback_file (mode 0600 in a 0700 folder, created on first use). A key found in the fallback file
// while a Secret Service answers is answered at once and moved into it on a thread of its own (the move
// may wait on a keyring prompt), so values sealed under it stay readable.
std::expected<StoreKey, std::string> load_store_key(std::string_view app_id,
                                                    const std::filesystem::path& fallback_file);

// The fallback key file of this user: $XDG_CONFIG_HOME/<app_id>/store.key, outside the data folder that
// holds the store files.
std::filesystem::path default_store_key_file(std::string_view app_id);

}  // namespace vek_lib::platform::services
