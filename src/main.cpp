/*
 * Records the start-up trace point "main", then hands the process over to run_app for good.
 */
#include "src/lib.hpp"
#include "src/platform/startup_trace.hpp"

namespace {

[[noreturn]] void app_main(int argc, char** argv) { vek_lib::run_app(argc, argv); }

}  // namespace

int main(int argc, char** argv) {
    vek_lib::platform::startup_trace("main");
    app_main(argc, argv);
}
