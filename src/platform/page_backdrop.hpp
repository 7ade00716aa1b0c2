// The colour the page paints behind everything in each of its themes (the
// style sheet's canvas), which a host gives its window and web view until the
// page has drawn, so that no white frame shows first.
#pragma once

#include <cstdint>

namespace marovane::platform {

struct BackdropColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The page is dark unless the system prefers a light appearance.
inline constexpr BackdropColour DARK_PAGE_BACKDROP{0x08, 0x0c, 0x22};
inline constexpr BackdropColour LIGHT_PAGE_BACKDROP{0xe1, 0xe7, 0xf8};

inline constexpr BackdropColour page_backdrop(bool dark_appearance) {
  return dark_appearance ? DARK_PAGE_BACKDROP : LIGHT_PAGE_BACKDROP;
}

// How long a host waits for the page's first load before it shows the window
// anyway: a page that never finishes must not leave the installer invisible.
inline constexpr unsigned FIRST_SHOW_LIMIT_MS = 2000;

}  // namespace marovane::platform
