#include "src/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "src/text/text.hpp"

namespace vek_lib::downloads {
namespace {

std::string system_text(int error) { return std::error_code(error, std::system_category()).message(); }

bool is_forbidden(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    return std::u32string_view(U"\"*:<>?|").find(c) != std::u32string_view::npos;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Large blocks: the body goes from the call to the file in few reads and writes.
constexpr std::size_t COPY_BLOCK = 4 * 1024 * 1024;

// Every byte of `data`; a write that takes nothing (some FUSE file systems) is an error, not a retry.
std::optional<std::string> write_all(int fd, std::string_view data, const WriteCall& write) {
    for (std::size_t written = 0; written < data.size();) {
        const auto n = write(fd, data.data() + written, data.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return system_text(EIO);
        } else if (errno != EINTR) {
            return system_text(errno);
        }
    }
    return std::nullopt;
}

// The body, block by block, into the file; the error's text when reading or writing fails.
std::optional<std::string> copy_body(int fd, platform::RawBody& body, const WriteCall& write) {
    auto block = std::make_unique_for_overwrite<char[]>(COPY_BLOCK);
    for (;;) {
        auto got = body.read(std::span<char>(block.get(), COPY_BLOCK));
        if (!got) return got.error();
        if (*got == 0) return std::nullopt;
        if (auto failed = write_all(fd, std::string_view(block.get(), *got), write)) return failed;
    }
}

}  // namespace

platform::Json to_json(const SavedDownload& saved) {
    auto out = platform::Json::object();
    out["path"] = saved.path;
    out["name"] = saved.name;
    return out;
}

std::string wanted_name(std::optional<std::string_view> header) {
    if (!header) return {};
    for (char c : *header) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
    }
    auto decoded = text::percent_decode(*header);
    if (!decoded || !text::is_valid_utf8(*decoded)) return {};
    return std::move(*decoded);
}

std::string clean_name(std::string_view wanted) {
    // The wanted name is valid UTF-8 by construction; anything else leaves nothing usable.
    std::u32string name = text::decode_utf8(wanted).value_or(U"");
    if (auto slash = name.find_last_of(U"/\\"); slash != std::u32string::npos) name.erase(0, slash + 1);
    for (char32_t& c : name) {
        if (is_forbidden(c)) c = U'_';
    }
    size_t begin = 0;
    size_t end = name.size();
    while (begin < end && is_white_space(name[begin])) ++begin;
    while (end > begin && is_white_space(name[end - 1])) --end;
    while (begin < end && name[begin] == U'.') ++begin;
    while (end > begin && (name[end - 1] == U'.' || name[end - 1] == U' ')) --end;
    if (begin == end) return std::string(DEFAULT_NAME);
    return text::encode_utf8(std::u32string_view(name).substr(begin, end - begin));
}

std::string candidate_name(std::string_view name, int i) {
    if (i <= 1) return std::string(name);
    auto number = " " + std::to_string(i);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

std::expected<SavedDownload, std::string> save_into(const std::filesystem::path& folder,
                                                    std::string_view name, platform::RawBody& body,
                                                    const WriteCall& write) {
    for (int i = 1; i <= MAX_NAME_ATTEMPTS; ++i) {
        auto chosen = candidate_name(name, i);
        auto path = folder / chosen;
        // Create-new: an existing file is never truncated or replaced, also not by a save running alongside.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(system_text(errno));
        }
        auto failure = copy_body(fd, body, write);
        if (!failure && ::fsync(fd) != 0) failure = system_text(errno);
        if (failure) {
            // A partial file must not look like a finished download.
            ::unlink(path.c_str());
            ::close(fd);
            return std::unexpected(std::move(*failure));
        }
        ::close(fd);  // the bytes are on disk already
        // File names are bytes here; the answer is JSON text, so bytes that are not UTF-8 become U+FFFD.
        return SavedDownload{text::lossy_utf8(path.native()), text::lossy_utf8(chosen)};
    }
    return std::unexpected(std::string(TOO_MANY_NAMES));
}

std::expected<SavedDownload, std::string> save_download(const platform::Invocation& call,
                                                        const DownloadsFolder& downloads_folder) {
    if (!call.raw_body) return std::unexpected(std::string(UNEXPECTED_SHAPE));
    std::optional<std::string_view> header;
    if (auto found = call.headers.find("x-filename"); found != call.headers.end()) header = found->second;
    auto name = clean_name(wanted_name(header));
    auto folder = downloads_folder();
    if (!folder) return std::unexpected(folder.error());
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return std::unexpected(error.message());
    return save_into(*folder, name, *call.raw_body, ::write);
}

}  // namespace vek_lib::downloads
