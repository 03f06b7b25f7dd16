#include "src/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace vek_lib::downloads {
namespace {

std::string system_text(int error) { return std::error_code(error, std::system_category()).message(); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one UTF-8 sequence at `at`; nullopt for anything malformed (overlong, surrogate, out of range).
std::optional<char32_t> next_code_point(std::string_view bytes, size_t& at) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    int extra;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + extra >= bytes.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    at += extra + 1;
    return value;
}

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string out;
    for (size_t at = 0; at < bytes.size();) {
        auto cp = next_code_point(bytes, at);
        if (!cp) return std::nullopt;
        out.push_back(*cp);
    }
    return out;
}

namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) append_utf8(out, cp);
    return out;
}

// File names are bytes here; the answer is JSON text, so bytes that are not UTF-8 become U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        if (auto cp = next_code_point(bytes, at)) {
            append_utf8(out, *cp);
        } else {
            append_utf8(out, U'\uFFFD');
            ++at;
        }
    }
    return out;
}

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

}  // namespace

platform::Json to_json(const SavedDownload& saved) {
    auto out = platform::Json::object();
    out["path"] = saved.path;
    out["name"] = saved.name;
    return out;
}

std::string wanted_name(std::optional<std::string_view> header) {
    if (!header) return {};
    std::string decoded;
    for (char c : *header) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
    }
    for (size_t at = 0; at < header->size(); ++at) {
        char c = (*header)[at];
        if (c != '%') {
            decoded.push_back(c);
            continue;
        }
        if (at + 2 >= header->size()) return {};
        int high = hex_value((*header)[at + 1]);
        int low = hex_value((*header)[at + 2]);
        if (high < 0 || low < 0) return {};
        decoded.push_back(static_cast<char>(high * 16 + low));
        at += 2;
    }
    if (!decode_utf8(decoded)) return {};
    return decoded;
}

std::string clean_name(std::string_view wanted) {
    // The wanted name is valid UTF-8 by construction; anything else leaves nothing usable.
    std::u32string name = decode_utf8(wanted).value_or(U"");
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
    return encode_utf8(std::u32string_view(name).substr(begin, end - begin));
}

std::string candidate_name(std::string_view name, int i) {
    if (i <= 1) return std::string(name);
    auto number = " " + std::to_string(i);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

std::expected<SavedDownload, std::string> save_into(const std::filesystem::path& folder,
                                                    std::string_view name, std::string_view body) {
    for (int i = 1; i <= MAX_NAME_ATTEMPTS; ++i) {
        auto chosen = candidate_name(name, i);
        auto path = folder / chosen;
        // Create-new: an existing file is never truncated or replaced, also not by a save running alongside.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(system_text(errno));
        }
        int failure = 0;
        for (size_t written = 0; written < body.size() && failure == 0;) {
            auto n = ::write(fd, body.data() + written, body.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                failure = errno;
            }
        }
        if (failure == 0 && ::fsync(fd) != 0) failure = errno;
        if (failure != 0) {
            // A partial file must not look like a finished download.
            ::unlink(path.c_str());
            ::close(fd);
            return std::unexpected(system_text(failure));
        }
        ::close(fd);  // the bytes are on disk already
        return SavedDownload{lossy_utf8(path.native()), lossy_utf8(chosen)};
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
    return save_into(*folder, name, *call.raw_body);
}

}  // namespace vek_lib::downloads
