/*
 * Builds the tool paths by joining fixed names onto one folder, without checking that they exist;
 * both time limits keep their defaults.
 */
#include "system/tools.hpp"

namespace marovane {

Tools Tools::in(const std::filesystem::path& folder) {
  return Tools{
      .hdiutil = folder / "hdiutil",
      .codesign = folder / "codesign",
      .ditto = folder / "ditto",
      .defaults = folder / "defaults",
      .plutil = folder / "plutil",
      .killall = folder / "killall",
      .open = folder / "open",
  };
}

}  // namespace marovane
