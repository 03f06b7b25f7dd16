/*
 * Turns the bytes of one sidecar into a ChunkMeta straight from parser events, without building a
 * JSON tree. parse_chunk_meta runs the parser, which calls Reader for each key, value and bracket.
 * The last key, or the position in an array, picks the field; take() hands it to the value's event
 * and marks it seen; and the closing outer bracket checks that all six came. An event that returns
 * false ends the parse, and the text left in `error` goes to the caller.
 */
#include "src/meetings/chunk_meta.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "src/text/json_reading.hpp"

namespace vek_lib::meetings {

namespace {

// The first six double as indexes into field_names and seen_ and as positions in the array form,
// so their order must match both. `unknown` is 7, past the end of those arrays, and must be ruled
// out before indexing.
enum Field : int { meeting_id, sequence, source, offset_ms, duration_ms, server_url, field_count, unknown };

constexpr std::array<std::string_view, field_count> field_names = {"meeting_id", "sequence",    "source",
                                                                   "offset_ms",  "duration_ms", "server_url"};

bool is_text_field(int f) { return f == meeting_id || f == source || f == server_url; }

// Walks the SAX events of one document and fills the record, refusing at the first rule broken.
class Reader : public nlohmann::json_sax<nlohmann::json> {
  public:
    ChunkMeta meta;
    std::string error;
    bool complete = false;

    bool null() override { return scalar("null"); }
    bool boolean(bool) override { return scalar("a boolean"); }
    bool number_integer(number_integer_t) override { return scalar("a negative integer"); }
    // 1.0 and 1e3 arrive here, and so does an integer too large for 64 bits, which the library
    // hands over as a float.
    bool number_float(number_float_t, const string_t&) override {
        return scalar("a number that is not a plain integer");
    }
    bool binary(binary_t&) override { return scalar("binary data"); }

    bool number_unsigned(number_unsigned_t v) override {
        // Deeper than 1 is inside the value of an unknown key, where anything goes; depth 0 is a
        // bare number in place of the whole document.
        if (depth_ != 1) return depth_ > 1 || fail(top_level);
        const int f = take();
        if (f == unknown) return true;
        if (f < 0) return fail(wrong_length);
        if (is_text_field(f)) return fail("invalid type: an integer, expected a string");
        if (f == sequence) {
            // 4294967295 is the last sequence taken. The two millisecond fields use the full 64
            // bits and need no check.
            if (v > std::numeric_limits<std::uint32_t>::max()) return fail("sequence is out of range");
            meta.sequence = static_cast<std::uint32_t>(v);
        } else if (f == offset_ms) {
            meta.offset_ms = v;
        } else {
            meta.duration_ms = v;
        }
        return true;
    }

    bool string(string_t& v) override {
        if (depth_ != 1) return depth_ > 1 || fail(top_level);
        const int f = take();
        if (f == unknown) return true;
        if (f < 0) return fail(wrong_length);
        if (!is_text_field(f)) return fail("invalid type: a string, expected an integer");
        if (f == meeting_id) meta.meeting_id = std::move(v);
        if (f == source) meta.source = std::move(v);
        if (f == server_url) meta.server_url = std::move(v);
        return true;
    }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        // Keys inside a skipped value are not fields: in {"x": {"source": 1}} the inner "source"
        // neither fills nor repeats anything.
        if (depth_ != 1) return true;
        key_field_ = unknown;
        for (int f = 0; f < field_count; ++f) {
            if (k != field_names[f]) continue;
            // The mark is set when the first value is taken, so a second "source" is refused at
            // its key. Unknown keys may repeat.
            if (seen_[f]) return fail("duplicate field `" + k + "`");
            key_field_ = f;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        if (error.empty()) error = e.what();
        return false;
    }

  private:
    static constexpr const char* top_level = "invalid type, expected struct ChunkMeta";
    static constexpr const char* wrong_length = "invalid length, expected struct ChunkMeta with 6 elements";

    // The field that the next value at depth 1 fills: a known field, `unknown` to skip it, or -1 when
    // the array already holds six values.
    int take() {
        int f;
        if (is_object_) {
            f = key_field_;
        } else {
            f = index_ < field_count ? index_ : -1;
            ++index_;
        }
        if (f >= 0 && f != unknown) seen_[f] = true;
        return f;
    }

    // No field accepts these kinds, so at depth 1 they pass only under an unknown key.
    bool scalar(const char* what) {
        if (depth_ != 1) return depth_ > 1 || fail(top_level);
        const int f = take();
        if (f == unknown) return true;
        if (f < 0) return fail(wrong_length);
        return fail(std::string("invalid type: ") + what);
    }

    bool open(bool object) {
        if (depth_ >= text::MAX_JSON_DEPTH) return fail("the document nests too deeply");
        if (depth_ == 0) {
            is_object_ = object;
            depth_ = 1;
            return true;
        }
        // An object or array at depth 1 is itself a value. It is entered only under an unknown
        // key; the array form has no unknown places, so nesting there is refused.
        if (depth_ == 1) {
            const int f = take();
            if (f < 0) return fail(wrong_length);
            if (f != unknown)
                return fail(std::string("invalid type: ") + (object ? "an object" : "an array"));
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ != 0) return true;
        // Runs in declaration order, so with several keys missing the error names the first. An
        // array of four values fails at index 4.
        for (int f = 0; f < field_count; ++f)
            if (!seen_[f])
                return fail(is_object_ ? "missing field `" + std::string(field_names[f]) + "`"
                                       : wrong_length);
        complete = true;
        return true;
    }

    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }

    int depth_ = 0;
    bool is_object_ = true;
    int key_field_ = unknown;
    int index_ = 0;
    std::array<bool, field_count> seen_{};
};

}  // namespace

std::expected<ChunkMeta, std::string> parse_chunk_meta(std::string_view bytes) {
    // The JSON library would skip a byte-order mark; the format does not allow one.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value at line 1 column 1");
    Reader reader;
    // `true` refuses text after the document, and `false` makes comments an error instead of
    // skipping them.
    const bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader,
                                              nlohmann::json::input_format_t::json, true, false);
    if (!ok || !reader.complete) {
        if (reader.error.empty()) reader.error = "expected struct ChunkMeta";
        return std::unexpected(reader.error);
    }
    return reader.meta;
}

}  // namespace vek_lib::meetings
