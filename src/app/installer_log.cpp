#include "app/installer_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system/files.hpp"

namespace marovane {

namespace {

// Only the user reads and writes the log: it names their folders.
constexpr mode_t LOG_FOLDER_MODE = 0700;
constexpr mode_t LOG_FILE_MODE = 0600;
constexpr mode_t PARENT_FOLDER_MODE = 0755;

// The code point of the two- or three-byte UTF-8 sequence at the start of
// `text` when it is one that can break or reorder a line in a log viewer:
// the C1 controls (U+0085 is a line break to some), the line and paragraph
// separators and the bidirectional controls. Nothing for any other text.
std::optional<char32_t> line_breaking_code_point(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 2 && byte(0) == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f) {
    return byte(1);  // U+0080 to U+009F
  }
  if (text.size() >= 2 && byte(0) == 0xd8 && byte(1) == 0x9c) {
    return 0x061c;
  }
  if (text.size() < 3 || byte(0) != 0xe2 || (byte(1) != 0x80 && byte(1) != 0x81) ||
      (byte(2) & 0xc0) != 0x80) {
    return std::nullopt;
  }
  const char32_t code = 0x2000 + ((byte(1) & 0x3f) << 6) + (byte(2) & 0x3f);  // U+2000 to U+207F
  if (code == 0x200e || code == 0x200f || (code >= 0x2028 && code <= 0x202e) ||
      (code >= 0x2066 && code <= 0x2069)) {
    return code;
  }
  return std::nullopt;
}

// The text with every control character written as "\xNN" and every code
// point line_breaking_code_point names as "\uNNNN", so that one call is one
// line and reads as it was written.
std::string escape_controls(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      escaped += "\\x";
      escaped.push_back(HEX[byte >> 4]);
      escaped.push_back(HEX[byte & 0xf]);
    } else if (const auto code = line_breaking_code_point(text.substr(i))) {
      escaped += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) {
        escaped.push_back(HEX[(*code >> shift) & 0xf]);
      }
      i += *code < 0x800 ? 1 : 2;
    } else {
      escaped.push_back(text[i]);
    }
  }
  return escaped;
}

}  // namespace

std::optional<std::filesystem::path> InstallerLog::default_path() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(home) / "Library/Logs/Marovane/installer.log";
}

InstallerLog InstallerLog::open() {
  const std::optional<std::filesystem::path> path = default_path();
  return path ? open_at(*path) : InstallerLog();
}

InstallerLog InstallerLog::open_at(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  if (!make_folders(folder.parent_path(), PARENT_FOLDER_MODE) ||
      !make_folders(folder, LOG_FOLDER_MODE)) {
    return InstallerLog();
  }
  UniqueFd fd(
      ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, LOG_FILE_MODE));
  if (!fd.is_open()) {
    return InstallerLog();
  }
  // Exactly this mode whatever the file-creation mask, also for a log an
  // earlier run left readable by others.
  (void)::fchmod(fd.get(), LOG_FILE_MODE);
  return InstallerLog(std::move(fd));
}

InstallerLog::InstallerLog(InstallerLog&& other) noexcept : fd_(std::move(other.fd_)) {}

void InstallerLog::line(std::string_view text) {
  if (!fd_.is_open()) {
    return;
  }
  std::string whole = escape_controls(text);
  whole.push_back('\n');
  std::lock_guard lock(mutex_);
  (void)write_all(fd_.get(), whole);  // a failed write loses the line
}

}  // namespace marovane
