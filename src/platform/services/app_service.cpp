// Application information from the configuration.
#include "src/platform/services/services.hpp"

namespace vek_lib::platform::services {

void register_app_service(Builder& builder) {
    Service service;
    service.name = "app";
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        const auto& package = app.context().package;
        // The comma operator sends the reply first and then yields handled. An unknown name
        // returns not_found without touching the reply, because the router sends the not-found
        // error itself and a reply here would use up the one answer.
        if (call.command == "version") return reply(package.version), Dispatch::handled;
        if (call.command == "name") return reply(package.product_name), Dispatch::handled;
        if (call.command == "identifier") return reply(package.identifier), Dispatch::handled;
        return Dispatch::not_found;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
