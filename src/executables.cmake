# The headless host: the real start sequence and loop over stdin/stdout.
add_executable(marovane-installer-headless ${CMAKE_CURRENT_SOURCE_DIR}/headless_main.cpp)
target_link_libraries(marovane-installer-headless PRIVATE marovane_app marovane_platform_headless)
set_target_properties(marovane-installer-headless PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The installer: the start sequence in the GTK window.
if(TARGET marovane_platform_linux)
  add_executable(marovane-installer ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(marovane-installer PRIVATE marovane_app marovane_platform_linux)
  set_target_properties(marovane-installer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()
