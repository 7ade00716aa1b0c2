// The installer page and its icons, compiled into the program.
#pragma once

#include <span>
#include <string_view>

namespace marovane {

// One file of the page. Every view points into constant data of the program
// that lives as long as the process; nothing is ever copied or freed.
struct Asset {
  std::string_view path;  // relative, no leading "/": "index.html", "assets/icons/x.svg"
  std::string_view mime;  // the Content-Type value
  std::span<const unsigned char> body;
};

// The page files, then the icons, in lookup order. Read-only; any thread.
std::span<const Asset> asset_table();

}  // namespace marovane
