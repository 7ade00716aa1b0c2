#include "platform/linux/page_channel.hpp"

#include "core/json_text.hpp"

namespace marovane::platform {

std::string channel_relay_script(std::string_view origin, std::string_view handler_name) {
  // The location seen from this world is the document's own: the page's
  // scripts cannot change what it reads.
  return "(() => {\n"
         "  if (location.protocol + \"//\" + location.host !== " +
         write_json(Json(std::string(origin))) +
         ") return;\n"
         "  const handler = window.webkit.messageHandlers[" +
         write_json(Json(std::string(handler_name))) +
         "];\n"
         "  const post = handler.postMessage.bind(handler);\n"
         "  window.addEventListener(\"mv:ipc\", (event) => {\n"
         "    if (typeof event.detail !== \"string\") return;\n"
         "    event.preventDefault();\n"
         "    post(event.detail);\n"
         "  });\n"
         "  window.dispatchEvent(new CustomEvent(\"mv:ipc-ready\"));\n"
         "})();\n";
}

}  // namespace marovane::platform
