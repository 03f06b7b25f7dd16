#pragma once
// Start-up, the setup hook, the command table and the ways the outside world brings the window forward.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "src/platform/app.hpp"
#include "src/platform/services/single_instance.hpp"
#include "src/runtime/http_client.hpp"
#include "src/runtime/stoppable_task.hpp"

namespace vek_lib {

// Registers the platform services in their fixed order, builds the application context on a thread of
// its own with an 8 MiB stack, then builds and runs the application. Ends the process.
[[noreturn]] void run_app(int argc, char** argv);

// Runs once on the main thread after window "main" exists and before any call is delivered.
std::expected<void, std::string> app_setup(platform::AppHandle app);

// What the setup hook starts and the end of the run stops, in this order: the upload task (a pass in
// progress is cancelled; its chunks stay on disk), then the shared HTTP client (nothing it runs can
// complete into a runtime that is going away).
struct RunningParts {
    std::shared_ptr<runtime::StoppableTask> upload_task;
    std::shared_ptr<runtime::HttpClient> http_client;
};
void stop_running_parts(const platform::AppHandle& app);

// Deletes what interrupted recordings and uploads left in the meeting folders: ".part" files, audio
// without its sidecar and sidecars without their audio; then meeting folders left empty. Never fails.
void sweep_stale_chunks(const std::filesystem::path& meetings_dir);

// The program's eleven commands. Answers every call it takes exactly once; `not_found` for other names.
platform::Dispatch dispatch_command(const platform::AppHandle& app, platform::Invocation call,
                                    platform::Reply reply);

// The user's Downloads folder: the XDG download folder, else ~/Downloads.
std::expected<std::filesystem::path, std::string> downloads_folder();

void on_second_instance(const platform::AppHandle& app,
                        const platform::services::SecondInstanceLaunch& launch);
void show_main_window(const platform::AppHandle& app);
void on_deep_link(const platform::AppHandle& app, const std::vector<std::string>& urls);

}  // namespace vek_lib
