// The store service: named JSON maps in the application data folder, values sealed for the user.
#include "src/platform/services/service_support.hpp"
#include "src/platform/services/services.hpp"
#include "src/platform/services/store.hpp"
#include "src/platform/services/store_key.hpp"
#include "src/platform/startup_trace.hpp"

namespace vek_lib::platform::services {

void register_store_service(Builder& builder) {
    Service service;
    service.name = "store";
    service.on_start = [](AppHandle app) -> std::expected<void, std::string> {
        std::string id = app.context().package.identifier;
        // The registry is given a way to obtain the key, not the key itself. The callback holds
        // its own copy of id because the local one ends with on_start.
        app.manage(std::make_shared<StoreRegistry>(app_data_dir(app), [id] {
            startup_trace("store: key asked for");
            auto key = load_store_key(id, default_store_key_file(id));
            startup_trace("store: key answered");
            return key;
        }));
        return {};
    };
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        // The name is checked before any work is queued, so an unknown command is reported as
        // not_found at once and its reply is left unused.
        static constexpr std::string_view commands[] = {"load", "get", "set", "delete", "save"};
        if (std::find(std::begin(commands), std::end(commands), call.command) == std::end(commands))
            return Dispatch::not_found;
        auto stores = app.state<StoreRegistry>();
        // The call and reply are moved into the task because it can outlast this handler.
        // Returning handled means only that the command was accepted; its result arrives through
        // reply.
        run_blocking([stores, call = std::move(call), reply = std::move(reply)] {
            reply(stores->run(call.command, call.invocation.args));
        });
        return Dispatch::handled;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
