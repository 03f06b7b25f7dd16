#include "src/lib.hpp"

namespace {

[[noreturn]] void app_main(int argc, char** argv) { vek_lib::run_app(argc, argv); }

}  // namespace

int main(int argc, char** argv) { app_main(argc, argv); }
