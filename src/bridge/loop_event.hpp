// The events of the main loop's own queue.
#pragma once

#include <string>
#include <variant>

#include "core/json_text.hpp"

namespace marovane {

struct LoopEvent {
  // The raw text of one page message, as the web view delivered it.
  struct Message {
    std::string text;
  };
  // One page event (a JSON object with "type") to hand to the page.
  struct Page {
    Json event;
  };
  // Ends the installer.
  struct Close {};
  // The page was loaded anew after its content process ended and needs its
  // state again.
  struct PageReloaded {};

  std::variant<Message, Page, Close, PageReloaded> value;
};

}  // namespace marovane
