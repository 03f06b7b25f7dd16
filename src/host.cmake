# The desktop host: its portable core (download saver, start-up sweep), the single-instance and deep-link
# services, start-up and the command table, and the executable.
set(host_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(vantle_host_core STATIC ${host_dir}/downloads.cpp ${host_dir}/lib_sweep.cpp)
target_include_directories(vantle_host_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vantle_host_core PUBLIC nlohmann_json::nlohmann_json)

if(TARGET vantle_platform AND TARGET vantle_services)
  add_library(vantle_host_services STATIC
    ${host_dir}/platform/services/deep_link.cpp ${host_dir}/platform/services/single_instance.cpp)
  target_link_libraries(vantle_host_services PUBLIC vantle_platform vantle_services PkgConfig::GTK)
endif()

if(TARGET vantle_host_services AND TARGET vantle_meetings AND TARGET vantle_platform_gtk AND TARGET vantle_config)
  add_library(vantle_host STATIC ${host_dir}/lib.cpp ${host_dir}/lib_commands.cpp)
  target_link_libraries(vantle_host PUBLIC vantle_host_core vantle_host_services vantle_meetings vantle_runtime
    vantle_services vantle_platform_gtk vantle_config)

  add_executable(vantle ${host_dir}/main.cpp)
  target_link_libraries(vantle PRIVATE vantle_host)
endif()
