# The assets of the installer page, in lookup order: the page files (by their
# path under web/), then the icons. Included by CMakeLists.txt and by
# embed_assets.cmake.
set(MAROVANE_PAGE_FILES
    index.html page/main.js marovane-ui.css
    ui/main.js ui/build.js ui/config.js ui/continuity.js ui/controls.js ui/data.js
    ui/elements.js ui/events.js ui/hints.js ui/icons.js ui/instance.js ui/listeners.js
    ui/loading.js ui/patch.js ui/pointer-focus.js ui/registry.js ui/texts.js
    ui/components/alert.js ui/components/app.js ui/components/button.js
    ui/components/card.js ui/components/field.js ui/components/input-group.js
    ui/components/input.js ui/components/progress.js ui/components/segment.js
    ui/components/select.js ui/components/status.js ui/components/switch.js
    page/announcer.js page/configs.js page/controls.js page/drawing.js page/launch.js
    page/options_screen.js page/protocol.js page/screens.js page/state.js page/texts.js
    page/values.js)
# The icons the page ships, read from the one list the page's tests read too.
set(MAROVANE_ICON_LIST ${CMAKE_CURRENT_LIST_DIR}/../../../web/ui/icons.json)
file(READ ${MAROVANE_ICON_LIST} icon_list)
string(JSON icon_count LENGTH "${icon_list}")
math(EXPR icon_last "${icon_count} - 1")
set(MAROVANE_ICON_NAMES "")
foreach(i RANGE ${icon_last})
  string(JSON icon_name GET "${icon_list}" ${i})
  list(APPEND MAROVANE_ICON_NAMES ${icon_name})
endforeach()
# Every icon file starts with this comment; it stays in the served file.
set(MAROVANE_ICON_LICENCE "<!-- @license lucide-static v1.38.0 - ISC -->")
