// How one install ended. The failure's reason is the page's own list of
// failure reasons, so the outcome reaches the page without a translation.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace marovane {

// The reasons a failed install gives, in the page protocol's words
// ("disk", "download", "cancelled", "install").
enum class FailureReason {
  Disk,       // too little free space; no detail
  Download,   // the package could not be fetched or is not the announced bytes
  Cancelled,  // the cancel flag stopped the download; no detail
  Install,    // mounting, checking or putting the application in place failed
};

struct Installed {
  std::filesystem::path app_path;  // <dir>/Marovane.app
  std::string version;
};

struct InstallFailure {
  FailureReason reason;
  std::string detail;
};

using InstallOutcome = std::variant<Installed, InstallFailure>;

}  // namespace marovane
