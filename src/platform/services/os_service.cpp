// OS information. The platform name reaches the page in the host script's start-up data ("linux"); the
// commands answer the same facts. The host name is not among them: it is never handed to the page.
#include "src/platform/services/services.hpp"

namespace vek_lib::platform::services {

void register_os_service(Builder& builder) {
    Service service;
    service.name = "os";
    service.handler = [](AppHandle, ServiceCall call, Reply reply) {
        if (call.command == "platform" || call.command == "os_type") return reply("linux"), Dispatch::handled;
        if (call.command == "family") return reply("unix"), Dispatch::handled;
        if (call.command == "arch") return reply("x86_64"), Dispatch::handled;
        if (call.command == "exe_extension") return reply(""), Dispatch::handled;
        return Dispatch::not_found;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
