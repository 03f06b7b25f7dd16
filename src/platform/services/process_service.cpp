// The process service: restart re-executes the program with the arguments it was started with.
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "src/platform/gtk/gobject_ptr.hpp"
#include "src/platform/services/service_support.hpp"
#include "src/platform/services/services.hpp"

namespace vek_lib::platform::services {
namespace {

using gtk::GErrorPtr;

std::vector<std::string> start_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t at = 0; at < all.size();) {
        auto end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return args;
}

// Gives up the single-instance name on the session bus and waits for the bus to confirm, so the new
// process becomes the first instance instead of forwarding its start to this one.
void call_bus(const char* method, GVariant* args) {
    GApplication* app = g_application_get_default();
    GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
    if (!bus) return;
    GError* raw = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
    GErrorPtr error(raw);
    if (answer) g_variant_unref(answer);
}

const char* instance_name() {
    GApplication* app = g_application_get_default();
    return app ? g_application_get_application_id(app) : nullptr;
}

void release_instance_name() {
    if (const char* id = instance_name()) call_bus("ReleaseName", g_variant_new("(s)", id));
}

// The restart failed: this process stays the first instance.
void reclaim_instance_name() {
    if (const char* id = instance_name()) call_bus("RequestName", g_variant_new("(su)", id, 0u));
}

Answer restart(const std::vector<std::string>& args) {
    const auto& program = program_path();
    if (program.empty() || args.empty()) return std::unexpected(std::string("the program path is not known"));
    release_instance_name();
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    int problem = errno;
    reclaim_instance_name();
    errno = problem;
    return std::unexpected("cannot restart " + program.string() + ": " + std::strerror(errno));
}

struct StartArguments {
    std::vector<std::string> args;
};

}  // namespace

void register_process_service(Builder& builder) {
    Service service;
    service.name = "process";
    service.on_start = [](AppHandle app) -> std::expected<void, std::string> {
        (void)program_path();  // taken now, before an update can replace the tree
        app.manage(std::make_shared<StartArguments>(StartArguments{start_arguments()}));
        return {};
    };
    service.handler = [](AppHandle app, ServiceCall call, Reply reply) {
        if (call.command != "restart") return Dispatch::not_found;
        app.run_on_main([app, reply = std::move(reply)] {
            auto start = app.state<StartArguments>();
            reply(
                restart(start ? start->args : std::vector<std::string>{}));  // only reached when exec failed
        });
        return Dispatch::handled;
    };
    builder.service(std::move(service));
}

}  // namespace vek_lib::platform::services
