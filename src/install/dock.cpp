/*
 * Adds the bundle to the Dock's list through the defaults tool, then restarts the Dock with
 * killall. The file URL is built once and serves both as the text searched for in the current list
 * and as the content of the new entry.
 */
#include "install/dock.hpp"

#include "core/json_text.hpp"
#include "system/processes.hpp"

namespace marovane {
namespace {

// Quotation marks stay as they are, since the result is placed between tags and not in an
// attribute.
std::string escape_xml_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// What a file URL's path keeps as it is: the unreserved characters, the
// sub-delimiters, ":", "@" and "/". Everything else, every byte of a non-ASCII
// letter included, becomes %XX.
bool kept_in_url_path(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

}  // namespace

std::string app_file_url(const std::filesystem::path& bundle) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : bundle.string()) {
    // A plain char may be negative, and shifting it would index HEX out of bounds. The bytes C3 A9
    // come out as %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if (kept_in_url_path(byte)) {
      url += c;
    } else {
      url += '%';
      url += HEX[byte >> 4];
      url += HEX[byte & 0x0F];
    }
  }
  // The closing slash also keeps the search in add_to_dock from matching a longer name that begins
  // alike.
  if (!url.ends_with('/')) {
    url += '/';
  }
  return url;
}

std::string dock_entry(std::string_view file_url) {
  return "<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key>"
         "<string>" +
         escape_xml_text(file_url) +
         "</string><key>_CFURLStringType</key><integer>15</integer></dict></dict></dict>";
}

void add_to_dock(const Tools& tools, const std::filesystem::path& bundle) {
  const std::string url = app_file_url(bundle);
  const std::optional<std::string> listed =
      run_capturing_stdout(tools.defaults, {"read", "com.apple.dock", "persistent-apps"});
  if (listed && repair_utf8(*listed).find(url) != std::string::npos) {
    return;
  }
  const std::optional<int> written =
      run_inheriting(tools.defaults,
                     {"write", "com.apple.dock", "persistent-apps", "-array-add", dock_entry(url)});
  // An empty optional also compares unequal to 0, so without an exit status there is no restart.
  if (written != 0) {
    return;
  }
  (void)run_inheriting(tools.killall, {"Dock"});
}

}  // namespace marovane
