#pragma once
// A back end without a display whose window "main" is there and does as it is asked without a trace;
// tests derive from it and implement the context, events and the main thread as they need.
#include "src/platform/app.hpp"

namespace vek_test {

class WindowlessBackend : public vek_lib::platform::Backend {
  public:
    bool has_main_window() const override { return true; }
    std::expected<void, std::string> unminimize_main_window() override { return {}; }
    std::expected<void, std::string> show_main_window() override { return {}; }
    std::expected<void, std::string> focus_main_window() override { return {}; }
    std::expected<bool, std::string> is_main_window_minimized() const override { return false; }
    std::expected<void, std::string> start_dragging_main_window() override { return {}; }
    std::expected<void, std::string> toggle_maximize_main_window() override { return {}; }
};

}  // namespace vek_test
