# The assets of the installer page, in lookup order: the page files, then the
# icons. Included by CMakeLists.txt and by embed_assets.cmake.
set(MAROVANE_PAGE_FILES index.html page/main.js marovane-ui.css marovane-ui.js
    page/announcer.js page/configs.js page/controls.js page/drawing.js page/launch.js
    page/options_screen.js page/protocol.js page/screens.js page/state.js page/texts.js
    page/values.js)
set(MAROVANE_ICON_NAMES
    arrow-left arrow-right badge-check bell check chevron-down chevron-up circle-alert
    circle-check circle-small clock copy download folder-open info loader-circle minus moon
    package power refresh-cw rocket settings shield-check sun triangle-alert x)
# Every icon file starts with this comment; it stays in the served file.
set(MAROVANE_ICON_LICENCE "<!-- @license lucide-static v1.38.0 - ISC -->")
