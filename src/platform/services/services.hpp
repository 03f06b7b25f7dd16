#pragma once
// Registration of the platform services this folder provides. run_app calls them in its fixed order;
// the window and app services are the platform's own and may be registered anywhere.
#include "src/platform/app.hpp"

namespace vek_lib::platform::services {

void register_updater_service(Builder& builder);
void register_process_service(Builder& builder);
void register_notification_service(Builder& builder);
void register_store_service(Builder& builder);
void register_opener_service(Builder& builder);
void register_os_service(Builder& builder);
void register_app_service(Builder& builder);
void register_window_service(Builder& builder);

}  // namespace vek_lib::platform::services
