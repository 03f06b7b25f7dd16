/*
 * Events and window steps land in two separate lists, which a test reads back from the public
 * fields. Events are appended under `mutex`, so a test that reads them while other threads may
 * still emit has to hold the same lock. The steps take no lock. Work meant for the main thread
 * runs at once on the caller's thread, so its effects are there when run_on_main returns.
 */
#pragma once
// A back end without a display for driving the host's callbacks: records events and window steps.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "src/platform/app.hpp"

namespace host_test {

using vek_lib::platform::Json;

class RecordingBackend final : public vek_lib::platform::Backend {
  public:
    const vek_lib::config::ApplicationContext& context() const override { return context_; }
    void emit(const std::string& event, Json payload) override {
        std::lock_guard lock(mutex);
        events.emplace_back(event, std::move(payload));
    }
    void run_on_main(std::function<void()> work) override { work(); }
    bool has_main_window() const override { return window_open; }
    std::expected<void, std::string> unminimize_main_window() override { return step("unminimize"); }
    std::expected<void, std::string> show_main_window() override { return step("show"); }
    std::expected<void, std::string> focus_main_window() override { return step("focus"); }
    std::expected<bool, std::string> is_main_window_minimized() const override { return false; }
    std::expected<void, std::string> start_dragging_main_window() override { return {}; }
    std::expected<void, std::string> toggle_maximize_main_window() override { return {}; }

    vek_lib::config::ApplicationContext context_;
    bool window_open = true;
    bool steps_fail = false;
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> events;
    std::vector<std::string> steps;

  private:
    std::expected<void, std::string> step(std::string name) {
        // The name is recorded before the outcome is chosen, so with `steps_fail` set a refused
        // step still shows in `steps`.
        steps.push_back(std::move(name));
        if (steps_fail) return std::unexpected(std::string("refused"));
        return {};
    }
};

}  // namespace host_test
