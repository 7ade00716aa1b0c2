# The headless host: the real start sequence and loop over stdin/stdout.
add_executable(marovane-installer-headless ${CMAKE_CURRENT_SOURCE_DIR}/headless_main.cpp)
target_link_libraries(marovane-installer-headless PRIVATE marovane_app marovane_platform_headless
                      marovane_start_trace_off)
set_target_properties(marovane-installer-headless PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The installer: the start sequence in the GTK window.
if(TARGET marovane_platform_linux)
  add_executable(marovane-installer ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(marovane-installer PRIVATE marovane_app marovane_platform_linux
                        marovane_start_trace_off)
  set_target_properties(marovane-installer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()

# The installer on macOS: the app bundle "Marovane Installer.app".
if(TARGET marovane_platform_macos)
  add_executable(marovane-installer MACOSX_BUNDLE ${CMAKE_CURRENT_SOURCE_DIR}/main_macos.mm)
  target_compile_options(marovane-installer PRIVATE -fobjc-arc)
  target_link_libraries(marovane-installer PRIVATE marovane_app marovane_platform_macos
                        marovane_start_trace_off "-framework Foundation")
  set_target_properties(marovane-installer PROPERTIES
    OUTPUT_NAME "Marovane Installer"
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/cmake/Info.plist.in
    MACOSX_BUNDLE_GUI_IDENTIFIER app.marovane.Installer
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
    MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION})
endif()
