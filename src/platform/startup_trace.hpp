#pragma once
// Milestones of the road from process start to the page's first content, printed to the standard error
// stream as "vantle-trace <CLOCK_MONOTONIC seconds> <label>" when VANTLE_STARTUP_TRACE is set (the start-up
// benchmark's --trace reads them). Costs one check when it is not set.
#include <string_view>

namespace vek_lib::platform {

bool startup_trace_enabled();

// Prints the milestone with the time now; safe from any thread.
void startup_trace(std::string_view label);

// Prints a milestone that happened at `monotonic_seconds` (a time taken elsewhere, e.g. in the page).
void startup_trace_at(double monotonic_seconds, std::string_view label);

}  // namespace vek_lib::platform
