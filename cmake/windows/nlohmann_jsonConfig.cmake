include(${CMAKE_CURRENT_LIST_DIR}/HostHeaders.cmake)
kvtt_host_header_library(nlohmann_json::nlohmann_json nlohmann/json.hpp nlohmann)
set(nlohmann_json_FOUND TRUE)
