#pragma once
// The download saver: the page hands over a file's bytes and the name it wants; the file lands under a
// free, cleaned name in the user's Downloads folder, never replacing anything.
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/platform/bridge.hpp"

namespace vek_lib::downloads {

inline constexpr std::string_view DEFAULT_NAME = "download";
inline constexpr int MAX_NAME_ATTEMPTS = 9999;
inline constexpr std::string_view UNEXPECTED_SHAPE = "the file arrived in an unexpected shape";
inline constexpr std::string_view TOO_MANY_NAMES = "too many files with this name";

struct SavedDownload {
    std::string path;  // Downloads folder joined with `name`
    std::string name;
};

platform::Json to_json(const SavedDownload& saved);

// The Downloads folder, or the platform's error text.
using DownloadsFolder = std::function<std::expected<std::filesystem::path, std::string>()>;

// Managed state of the saver: how it finds the Downloads folder. The host registers the platform's
// lookup at setup, which keeps this code and the command table free of the platform.
struct DownloadsState {
    DownloadsFolder downloads_folder;
};

// The wanted name carried by the "x-filename" header value: empty unless it is visible ASCII (tabs
// allowed), well-formed percent escapes and UTF-8 after decoding.
std::string wanted_name(std::optional<std::string_view> header);

// One safe file name out of the wanted one; DEFAULT_NAME when nothing usable is left.
std::string clean_name(std::string_view wanted);

// The i-th name tried (1 is the name itself, then "stem i.ext" or "name i").
std::string candidate_name(std::string_view name, int i);

// The system call that writes a block: ::write, or a stand-in in tests.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Writes `body` into `folder` under the first free candidate of `name`, create-new only, flushed to disk;
// the file is taken back when reading the body or writing fails.
std::expected<SavedDownload, std::string> save_into(const std::filesystem::path& folder,
                                                    std::string_view name, platform::RawBody& body,
                                                    const WriteCall& write);

// The command: raw body and "x-filename" header of the call.
std::expected<SavedDownload, std::string> save_download(const platform::Invocation& call,
                                                        const DownloadsFolder& downloads_folder);

}  // namespace vek_lib::downloads
