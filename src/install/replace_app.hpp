// Putting the checked bundle into the install folder without ever leaving the
// user without a whole application: copy beside the old one under a hidden
// name, ask a running copy to quit, swap by renames, move the old one back if
// the swap fails. Install worker only, except hold_swaps().
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "install/install_progress.hpp"
#include "system/tools.hpp"

namespace marovane {

// The three names inside an install folder; all on one volume, so moving
// between them is a rename.
struct InstallPaths {
  std::filesystem::path installed;  // "Marovane.app"
  std::filesystem::path staging;    // ".Marovane.app.installing"
  std::filesystem::path previous;   // ".Marovane.app.previous"

  static InstallPaths in(const std::filesystem::path& dir);
};

// Creates the install folder (missing parents too, 0777 before the mask) and
// removes a staging folder a killed or failed earlier run left, ignoring
// errors. Fails with the file system's description when the folder cannot be
// made.
Status prepare_install_folder(const std::filesystem::path& dir, const InstallPaths& paths);

// Bytes of all files below the path, by lstat (links are not followed and
// count their own size); a non-folder counts its own size; anything unreadable
// counts 0.
std::uint64_t tree_size(const std::filesystem::path& path);

// Copies the bundle to the staging path with ditto (quarantine not carried
// over), polling it every 0.4 s without blocking and reporting the copy at
// min(99, 100 × tree_size(staging) ÷ max(1, tree_size(source))) as a double on
// each turn, then 100.0 after a successful end. Failures: the system's
// description when ditto cannot be started; "Marovane could not be copied into
// Applications" when it ends with anything but exit code 0 (the staging
// folder is then removed).
Status copy_app(const Tools& tools, const std::filesystem::path& source,
                const std::filesystem::path& staging, InstallProgress& progress);

// Asks a running Marovane to quit and waits only for osascript itself.
void quit_running_copy(const Tools& tools);

// Removes a leftover previous folder, moves the installed bundle (if any) to
// the previous name and the staged one into place, and moves the old one back
// when the second move fails. Failure texts: "the old Marovane could not be
// moved aside: {error}", "the new Marovane could not be put in place:
// {error}". On success the previous folder is removed.
//
// The renames run under the swap lock (see hold_swaps), so the process never
// ends between them.
Status swap_in(const InstallPaths& paths);

// Takes the swap lock: waits for a swap that is between its renames to finish,
// and keeps any later swap from starting while the lock is held. The installer's
// end holds it until the process is gone, so closing the window during a swap
// still leaves a whole "Marovane.app". Any thread.
[[nodiscard]] std::unique_lock<std::mutex> hold_swaps();

// CFBundleShortVersionString of the bundle's Info.plist through defaults,
// trimmed; nothing when defaults cannot be started, its output is not UTF-8,
// or the trimmed text is empty. The exit status is not looked at.
std::optional<std::string> read_bundle_version(const Tools& tools,
                                               const std::filesystem::path& bundle);

}  // namespace marovane
