// The installer's plain-text log, ~/Library/Logs/Marovane/installer.log.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "system/files.hpp"

namespace marovane {

// One open file, or nothing when logging is off. Created once by the start
// sequence and shared by reference with the main loop and the workers until
// the process ends. Lock order: the InstallerState lock, then this one.
class InstallerLog {
 public:
  // Creates the log folder under HOME (mode 0700; missing parents 0755) and
  // opens the file (mode 0600, whatever the file-creation mask) for
  // appending, not inherited by children and never through a symbolic link.
  // Logging is off, silently, when either step fails or HOME is not set (a
  // shared folder is never used instead).
  static InstallerLog open();
  // Opens the log file at this exact path (its folder created as above).
  static InstallerLog open_at(const std::filesystem::path& file);
  // A log that writes nothing.
  InstallerLog() = default;
  InstallerLog(InstallerLog&& other) noexcept;
  InstallerLog& operator=(InstallerLog&&) = delete;
  ~InstallerLog() = default;

  // Any thread: the text and a line feed, written whole under the lock.
  // Control characters in the text (names and paths from elsewhere) are
  // written as "\xNN", and the C1 controls, U+2028, U+2029 and the
  // bidirectional controls as "\uNNNN", so that one call is always exactly
  // one line that reads in the order it was written. Write errors lose the
  // line and nothing else.
  void line(std::string_view text);
  bool is_on() const { return fd_.is_open(); }

  // Where open() puts the file for the current environment; nothing without HOME.
  static std::optional<std::filesystem::path> default_path();

 private:
  explicit InstallerLog(UniqueFd fd) : fd_(std::move(fd)) {}
  std::mutex mutex_;  // serialises line()
  UniqueFd fd_;       // set once at open, read-only afterwards; written to under mutex_
};

}  // namespace marovane
