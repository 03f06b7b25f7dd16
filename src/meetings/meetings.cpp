/*
 * Checks the form of a meeting id by length and characters alone: hyphens may stand anywhere, so
 * "-" passes.
 */
#include "src/meetings/meetings.hpp"

namespace vek_lib::meetings {

bool is_meeting_id(std::string_view text) {
    if (text.empty() || text.size() > MEETING_ID_MAX_LEN) return false;
    for (char c : text) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace vek_lib::meetings
