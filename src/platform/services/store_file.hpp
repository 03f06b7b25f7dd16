#pragma once
// The store file: one JSON object of key -> value, each value sealed for the current user.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vek_lib::platform::services {

using StoreKey = std::array<std::uint8_t, 32>;  // secretbox key

// A value as it is kept in the file: "sealed:v1:" + Base64(nonce || secretbox(JSON text)).
inline constexpr std::string_view sealed_value_prefix = "sealed:v1:";

struct StoreContents {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    // Sealed values not opened yet: the key is asked for only when one of them is read.
    nlohmann::ordered_json sealed = nlohmann::ordered_json::object();
    // Sealed values this key cannot open (sealed under another key). They are kept as found so a save loses
    // nothing, and stay invisible to readers until a set replaces them.
    nlohmann::ordered_json unopened = nlohmann::ordered_json::object();
};

std::string seal_store_value(const nlohmann::ordered_json& value, const StoreKey& key);
std::expected<nlohmann::ordered_json, std::string> open_store_value(std::string_view sealed,
                                                                    const StoreKey& key);

// A missing file reads as empty. Plain values are taken as they are (they are sealed at the next write);
// sealed values are kept sealed until `open_sealed_values`, so reading needs no key.
std::expected<StoreContents, std::string> read_store_file(const std::filesystem::path& file);
// Opens every value of `sealed` into `values`, or into `unopened` when this key cannot open it.
void open_sealed_values(StoreContents& contents, const StoreKey& key);
// Seals `values` with `key`, which may be null when `values` is empty; the others are written as found.
std::expected<void, std::string> write_store_file(const std::filesystem::path& file,
                                                  const StoreContents& contents, const StoreKey* key);

// Writes to a temporary file beside the target, flushes it to disk, then renames it over the target, so a
// crash leaves either the old or the new file. The file is readable by the user alone.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file,
                                                       std::string_view bytes);

}  // namespace vek_lib::platform::services
