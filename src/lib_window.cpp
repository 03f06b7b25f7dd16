// What brings window "main" forward: a later start of the program and a deep link.
#include "src/lib.hpp"
#include "src/platform/services/deep_link.hpp"

namespace vek_lib {

using platform::AppHandle;

void on_second_instance(const AppHandle& app, const platform::services::SecondInstanceLaunch& launch) {
    if (auto links = platform::services::find_deep_links(app))
        platform::services::handle_arguments(app, *links, launch.args);
    show_main_window(app);
}

void show_main_window(const AppHandle& app) { app.show_main_window(); }

void on_deep_link(const AppHandle& app, const std::vector<std::string>&) { show_main_window(app); }

}  // namespace vek_lib
