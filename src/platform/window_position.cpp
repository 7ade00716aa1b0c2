/*
 * Halves the spare space on each axis: 800 wide on a 600 display gives -100, raised to 0.
 */
#include <algorithm>

#include "platform/platform.hpp"

namespace marovane::platform {

WindowPosition centred_position(DisplaySize display, double width, double height) {
  return WindowPosition{std::max((display.width - width) * 0.5, 0.0),
                        std::max((display.height - height) * 0.5, 0.0)};
}

}  // namespace marovane::platform
