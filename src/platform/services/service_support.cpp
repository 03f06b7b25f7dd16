#include "src/platform/services/service_support.hpp"

#include <glib.h>

#include <cstddef>
// Asio after a standard header: it picks its allocator by the library's settings, alike in every file.
#include <asio/post.hpp>

#include "src/runtime/runtime.hpp"

namespace vek_lib::platform::services {

void run_blocking(std::function<void()> work) {
    asio::post(runtime::shared_runtime().blocking_executor(), std::move(work));
}

const std::filesystem::path& program_path() {
    static const std::filesystem::path path = [] {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : p;
    }();
    return path;
}

std::filesystem::path app_data_dir(const AppHandle& app) {
    return std::filesystem::path(g_get_user_data_dir()) / app.context().package.identifier;
}

}  // namespace vek_lib::platform::services
