#include "src/platform/event_service.hpp"

#include <cctype>

#include "src/platform/ipc.hpp"

namespace vek_lib::platform {
namespace {

std::expected<std::string, std::string> event_name(const ServiceCall& call) {
    auto name = string_arg(call.invocation, "event");
    if (!name) return name;
    if (name->empty()) return std::unexpected(std::string("the event name is empty"));
    // Names are plain words joined by - / : _ so they are safe to pass around as they are.
    for (char c : *name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_'))
            return std::unexpected("the event name " + *name +
                                   " holds a character other than letters, digits, - / : _");
    return name;
}

}  // namespace

Service event_service() {
    Service service;
    service.name = "event";
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        if (call.command == "listen" || call.command == "unlisten") {
            // The page keeps its handlers itself; the host sends every event to every web view.
            auto name = event_name(call);
            if (!name) return reply(std::unexpected(name.error())), Dispatch::handled;
            reply(call.command == "listen" ? call.invocation.args.value("handler", Json()) : Json());
            return Dispatch::handled;
        }
        if (call.command == "emit" || call.command == "emit_to") {
            auto name = event_name(call);
            if (!name) return reply(std::unexpected(name.error())), Dispatch::handled;
            app.emit(*name, call.invocation.args.value("payload", Json()));
            reply(Json());
            return Dispatch::handled;
        }
        return Dispatch::not_found;
    };
    return service;
}

}  // namespace vek_lib::platform
