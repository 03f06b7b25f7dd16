#pragma once
// The store service's state and commands: named JSON maps kept in files of the application data folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "src/platform/bridge.hpp"
#include "src/platform/services/store_file.hpp"

namespace vek_lib::platform::services {

// Gives the key that seals store values: asked when a value is first sealed or a sealed value first read,
// never before (a keyring may prompt), and again after a failure.
using StoreKeySource = std::function<std::expected<StoreKey, std::string>()>;

class StoreRegistry {
  public:
    StoreRegistry(std::filesystem::path data_dir, StoreKeySource key_source);

    // "load", "get", "set", "delete", "save" with the page's arguments.
    Answer run(std::string_view command, const Json& args);

  private:
    struct Store {
        std::filesystem::path file;
        StoreContents contents;
        bool auto_save = false;
    };

    std::expected<const StoreKey*, std::string> key();
    std::expected<Store*, std::string> find(const Json& args);
    Answer load(const Json& args);
    Answer save(Store& store);

    std::mutex mutex_;
    std::filesystem::path data_dir_;
    StoreKeySource key_source_;
    std::optional<StoreKey> key_;
    std::map<std::uint64_t, Store> stores_;
    std::map<std::filesystem::path, std::uint64_t> by_path_;
    std::uint64_t next_rid_ = 1;
};

// A store path named by the page, resolved inside the data folder; absolute paths and ".." are refused.
std::expected<std::filesystem::path, std::string> resolve_store_path(const std::filesystem::path& data_dir,
                                                                     std::string_view path);

}  // namespace vek_lib::platform::services
