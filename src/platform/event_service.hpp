#pragma once
// The built-in "event" service: the page registers and drops listeners and may emit events itself.
// Delivery to the page is the host script's job (`__dispatch`); this only acknowledges and relays.
#include "src/platform/app.hpp"

namespace vek_lib::platform {

Service event_service();

}  // namespace vek_lib::platform
