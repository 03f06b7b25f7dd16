// Window "main" on the embedded web client, through the platform layer alone.
#include <cstdio>

#include "config/app_context.hpp"
#include "src/platform/app.hpp"

int main(int argc, char** argv) {
    vek_lib::platform::Builder builder;
    auto status = builder.run(vek_lib::config::build_app_context(), argc, argv);
    if (!status) {
        std::fprintf(stderr, "error while running Vantle: %s\n", status.error().c_str());
        return 1;
    }
    return *status;
}
