#pragma once
// One instance per login session. The GtkApplication's unique name on the session bus makes a later start
// hand its command line and working folder to the first instance and exit with 0 once this service's
// callback has returned there; this service passes that start on to the program.
#include <functional>
#include <string>
#include <vector>

#include "src/platform/app.hpp"

namespace vek_lib::platform::services {

struct SecondInstanceLaunch {
    std::vector<std::string> args;  // the program path first
    std::string cwd;
};

using SecondInstanceCallback = std::function<void(AppHandle, SecondInstanceLaunch)>;

Service single_instance_service(SecondInstanceCallback callback);
void register_single_instance_service(Builder& builder, SecondInstanceCallback callback);

}  // namespace vek_lib::platform::services
