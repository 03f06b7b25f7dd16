# The desktop host: its portable core (download saver, start-up sweep), then start-up and the executable.
add_library(vantle_host_core STATIC ${CMAKE_CURRENT_LIST_DIR}/downloads.cpp ${CMAKE_CURRENT_LIST_DIR}/lib_sweep.cpp)
target_include_directories(vantle_host_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vantle_host_core PUBLIC nlohmann_json::nlohmann_json)
