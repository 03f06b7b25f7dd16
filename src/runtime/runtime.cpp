/*
 * Sizes the two thread pools, ends them together and holds the instance the program shares.
 */
#include "src/runtime/runtime.hpp"

#include <algorithm>
#include <thread>

namespace vek_lib::runtime {

namespace {
std::size_t worker_count(std::size_t asked) {
    if (asked != 0) return asked;
    // hardware_concurrency() may return 0; the floor of two covers that.
    return std::max(2u, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : workers_(worker_count(workers)), blocking_(std::max<std::size_t>(1, blocking_threads)) {}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
    // Both pools are told to stop before either join waits.
    workers_.stop();
    blocking_.stop();
    workers_.join();
    blocking_.join();
}

Runtime& shared_runtime() {
    static Runtime rt(PROGRAM_WORKERS);
    return rt;
}

}  // namespace vek_lib::runtime
