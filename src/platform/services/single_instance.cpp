/*
 * Connects the platform's later-start hook to the program's callback, repacking the command line
 * as a SecondInstanceLaunch.
 */
#include "src/platform/services/single_instance.hpp"

namespace vek_lib::platform::services {

Service single_instance_service(SecondInstanceCallback callback) {
    Service service;
    service.name = "single-instance";
    // The callback must not be empty: calling an empty std::function throws.
    service.on_later_start = [callback = std::move(callback)](AppHandle app, const CommandLine& line) {
        callback(std::move(app), SecondInstanceLaunch{line.args, line.cwd});
    };
    return service;
}

void register_single_instance_service(Builder& builder, SecondInstanceCallback callback) {
    builder.service(single_instance_service(std::move(callback)));
}

}  // namespace vek_lib::platform::services
