// The end of the run: what the setup hook started stops in order, before the process ends.
#include "src/lib.hpp"

namespace vek_lib {

void stop_running_parts(const platform::AppHandle& app) {
    auto parts = app.state<RunningParts>();
    if (!parts) return;
    if (parts->upload_task) parts->upload_task->stop();
    if (parts->http_client) parts->http_client->shutdown();
}

}  // namespace vek_lib
