// The sidecar of a chunk file, as any program that can write to the meetings folder may leave it.
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "src/meetings/chunk_meta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vek_lib::meetings::parse_chunk_meta;
    auto meta = parse_chunk_meta(vek_fuzz::text_of(data, size));
    if (!meta) return 0;
    // What was read, written out again, reads as the same record.
    const nlohmann::ordered_json again = {
        {"meeting_id", meta->meeting_id},   {"sequence", meta->sequence},
        {"source", meta->source},           {"offset_ms", meta->offset_ms},
        {"duration_ms", meta->duration_ms}, {"server_url", meta->server_url}};
    auto reread = parse_chunk_meta(again.dump());
    vek_fuzz::require(reread && *reread == *meta, "a sidecar written from its record reads the same");
    return 0;
}
