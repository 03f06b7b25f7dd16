#pragma once
// The meetings folder: one folder per meeting, each chunk a <stem>.json sidecar beside <stem>.m4a.
// Nothing about chunks is kept in memory; every scan looks at the disk afresh.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "src/meetings/chunk_meta.hpp"

namespace vek_lib::meetings {

struct PendingChunk {
    ChunkMeta meta;
    std::filesystem::path audio_path;
    std::filesystem::path json_path;
};

// Meeting id to the number of its chunks on disk, keys in byte order; no entry is ever 0.
using PendingCounts = std::map<std::string, std::uint64_t>;

// Every chunk whose two files are present and whose sidecar reads, ordered by meeting id (bytes), then
// sequence, then source (bytes); ties keep the order found. Never fails: a problem skips the entry.
std::vector<PendingChunk> scan_pending_chunks(const std::filesystem::path& meetings_dir);

// Deletes the sidecar, the audio and then the meeting folder when it is empty; ignores every failure.
void remove_chunk_files(const PendingChunk& chunk);

// A fresh scan counted per meeting, whatever server each chunk is for.
PendingCounts pending_counts(const std::filesystem::path& meetings_dir);

}  // namespace vek_lib::meetings
