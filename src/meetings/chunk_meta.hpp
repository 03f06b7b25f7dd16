#pragma once
// The sidecar of one chunk: a small JSON document beside the chunk's audio.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vek_lib::meetings {

struct ChunkMeta {
    std::string meeting_id;
    std::uint32_t sequence = 0;
    std::string source;
    std::uint64_t offset_ms = 0;
    std::uint64_t duration_ms = 0;
    std::string server_url;

    bool operator==(const ChunkMeta&) const = default;
};

// Strict reader: one JSON object (the six keys in any order, unknown keys skipped, none of the six
// twice) or an array of the six values in declaration order; plain non-negative integers in range; no
// null; no byte-order mark. Anything else is an error text.
std::expected<ChunkMeta, std::string> parse_chunk_meta(std::string_view bytes);

}  // namespace vek_lib::meetings
