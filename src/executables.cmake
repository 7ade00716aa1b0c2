# The headless host: the real start sequence and loop over stdin/stdout.
add_executable(marovane-installer-headless ${CMAKE_CURRENT_SOURCE_DIR}/headless_main.cpp)
target_link_libraries(marovane-installer-headless PRIVATE marovane_shell marovane_platform_headless)
set_target_properties(marovane-installer-headless PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
