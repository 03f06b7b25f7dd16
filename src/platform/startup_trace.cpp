/*
 * Prints start-up milestones to standard error when the environment asks for them; startup_trace
 * reads the monotonic clock and passes the time on to startup_trace_at, which formats and writes
 * the line.
 */
#include "src/platform/startup_trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace vek_lib::platform {

bool startup_trace_enabled() {
    // Read once, at the first call: later changes to the variable have no effect, and an empty
    // value counts as unset.
    static const bool enabled = [] {
        const char* value = std::getenv("VANTLE_STARTUP_TRACE");
        return value && *value;
    }();
    return enabled;
}

void startup_trace_at(double monotonic_seconds, std::string_view label) {
    if (!startup_trace_enabled()) return;
    // One write per line, so lines of two threads never interleave.
    const std::string line =
        "vantle-trace " + std::to_string(monotonic_seconds) + " " + std::string(label) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void startup_trace(std::string_view label) {
    if (!startup_trace_enabled()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 500000000 ns become 2.5, printed as 2.500000.
    startup_trace_at(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9, label);
}

}  // namespace vek_lib::platform
