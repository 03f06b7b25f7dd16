#pragma once
// The bytes of a raw call, handed to the command that takes them unread: it reads them in blocks (for
// the download saver, straight into the file), so a large body is never copied whole in memory.
#include <algorithm>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace vek_lib::platform {

class RawBody {
  public:
    virtual ~RawBody() = default;
    // Up to buffer.size() bytes; 0 at the end; the error's text when the body cannot be read. Read by
    // one thread at a time.
    virtual std::expected<std::size_t, std::string> read(std::span<char> buffer) = 0;
};

// A body already in memory.
class BytesBody final : public RawBody {
  public:
    explicit BytesBody(std::string bytes) : bytes_(std::move(bytes)) {}
    std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
        const std::size_t n = std::min(buffer.size(), bytes_.size() - offset_);
        std::copy_n(bytes_.data() + offset_, n, buffer.data());
        offset_ += n;
        return n;
    }

  private:
    std::string bytes_;
    std::size_t offset_ = 0;
};

inline std::shared_ptr<RawBody> raw_body_of(std::string bytes) {
    return std::make_shared<BytesBody>(std::move(bytes));
}

// All that is left of the body, for the small ones.
inline std::expected<std::string, std::string> read_all(RawBody& body) {
    std::string all;
    char block[65536];
    for (;;) {
        auto got = body.read(block);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return all;
        all.append(block, *got);
    }
}

}  // namespace vek_lib::platform
