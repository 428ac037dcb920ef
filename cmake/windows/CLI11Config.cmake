include(${CMAKE_CURRENT_LIST_DIR}/HostHeaders.cmake)
kvtt_host_header_library(CLI11::CLI11 CLI/CLI.hpp CLI)
set(CLI11_FOUND TRUE)
