// Putting the checked bundle into the install folder without ever leaving the
// user without a whole application: copy beside the old one under a hidden
// name, ask a copy running from the installed bundle to quit and wait for it
// to end, check the copy's signature again, and swap the two in one step (or by two renames, moving
// the old one back if the second fails). One installer process at a time per install folder.
// Install worker only, except hold_swaps().
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "install/install_progress.hpp"
#include "system/files.hpp"
#include "system/places.hpp"

namespace marovane {

// The names inside an install folder; all on one volume, so moving between
// them is a rename. The staging folder is made afresh by each install
// (make_staging_folder), under a name no earlier run used.
struct InstallPaths {
  std::filesystem::path dir;
  std::filesystem::path installed;  // BUNDLE_NAME, "Marovane.app"
  std::filesystem::path staging;    // STAGING_PREFIX and a unique suffix; empty until made
  std::filesystem::path previous;   // ".Marovane.app.previous"
  std::filesystem::path lock;       // ".Marovane.app.lock", held during the replacement

  static InstallPaths in(const std::filesystem::path& dir);
};

// Every staging folder's name begins so: ".Marovane.app.installing" (an
// earlier version's fixed name) and "-" with a unique suffix after it.
inline constexpr std::string_view STAGING_PREFIX = ".Marovane.app.installing";

// Writes one line to the installer's log; any thread.
using ReplaceLog = std::function<void(std::string_view line)>;

inline constexpr std::string_view FOLDER_BUSY =
    "another installer is replacing Marovane in this folder";
inline constexpr std::string_view STILL_RUNNING =
    "Marovane is still running: quit it, then try again";
// Logged when the system refuses (EPERM) to change or remove the installed
// application: from macOS 13 on, App Management lets only a program signed by
// the application's own team, or one its Info.plist names, change it.
inline constexpr std::string_view SAME_TEAM_HINT =
    "the installer and Marovane must be signed by the same team, or Marovane's Info.plist "
    "must list the installer under NSUpdateSecurityPolicy";

// Creates the install folder (missing parents too, each 0755 whatever the
// mask), takes the folder's lock, puts back an old bundle that a killed
// earlier run left under the previous name (logging one line), and removes
// every leftover staging folder (any name with STAGING_PREFIX: while the lock
// is held, no other installer has one there); one that cannot be removed is
// logged and left, never used again. Failures: the file system's description;
// FOLDER_BUSY when another process holds the lock (nothing is changed then).
Result<FolderLock> prepare_install_folder(const std::filesystem::path& dir,
                                          const InstallPaths& paths, const ReplaceLog& log);

// Makes a new, empty staging folder in the install folder (mode 0700 while the
// copy is made; never one that was already there) and returns its path.
// Failure: the system's description.
Result<std::filesystem::path> make_staging_folder(const std::filesystem::path& dir);

// When nothing is at the installed name but the previous folder exists, moves
// it back into place. True when it did.
bool recover_previous(const InstallPaths& paths);

// Bytes of all files below the path, by lstat (links are not followed and
// count their own size); a non-folder counts its own size; anything unreadable
// counts 0.
std::uint64_t tree_size(const std::filesystem::path& path);

// Copies the bundle into the staging folder with ditto (quarantine and ACLs
// not carried over; the folder may exist, empty, or be made), reporting the
// copy at min(99, 100 × staged ÷ max(1, tree_size(source))) as a double at
// once and then every 0.4 s while ditto runs (staged: the staging tree's size
// by StagedSize), then 100.0 after a successful end. Between two reports it
// sleeps on ditto's end, so it goes on as soon as ditto has ended. Failures:
// the system's description when ditto cannot be started; "Marovane could not
// be copied into Applications" when it ends with anything but exit code 0
// (the staging folder is then removed); the system's description when waiting
// for ditto fails (the staging folder stays, ditto may still be writing it).
// The installer's end (hold_swaps) kills a ditto that is still running.
Status copy_app(const Tools& tools, const std::filesystem::path& source,
                const std::filesystem::path& staging, InstallProgress& progress);

// Asks the Marovane running from the installed bundle (or, on macOS, with
// BUNDLE_IDENTIFIER) to quit, as its own Quit would, and waits until it has
// ended, at most `limit` (time for its user to answer a save prompt). Returns
// at once, logging nothing, when none runs; otherwise logs the request with
// the process ids and then how long the copy took to quit or that it did not.
// Failure: STILL_RUNNING when a copy still runs at the limit.
Status quit_running_copy(const std::filesystem::path& installed, std::chrono::milliseconds limit,
                         const ReplaceLog& log);

// Makes the staged copy what may be installed and puts it on permanent
// storage: the staging folder gets the permission bits of `source` (the
// bundle it was copied from; the owner's write added), group and other write
// permission is taken off every entry, and then every file and folder is
// flushed (flush_tree). Failure: "the copy of Marovane could not be prepared:
// {error}".
Status seal_staged_copy(const std::filesystem::path& source, const std::filesystem::path& staging);

// With an installed bundle: removes a leftover previous folder and exchanges
// the staged and the installed bundle in one step; where the file system
// cannot exchange, moves the installed bundle to the previous name and the
// staged one into place, and moves the old one back when the second move
// fails. Without one: moves the staged bundle into place (a previous folder is
// then never removed before that succeeded). Failure texts: "the old Marovane
// could not be moved aside: {error}", "the new Marovane could not be put in
// place: {error}". On success the install folder is flushed (the moves
// survive a power cut) and only then the old bundle removed; a removal or a
// flush that fails is logged (the old bundle then stays until the next
// install). When the system refuses a move or the removal of the old bundle
// with EPERM, a line with SAME_TEAM_HINT is logged.
//
// The renames run under the swap lock (see hold_swaps), so the process never
// ends between them.
Status swap_in(const InstallPaths& paths, const ReplaceLog& log = {});

// The whole replacement step for a checked bundle: prepare_install_folder,
// make_staging_folder, copy_app, seal_staged_copy, quit_running_copy with
// tools.quit_wait_limit (when a copy still runs, the staged copy is removed
// and the old bundle kept), the staged copy's signature checked again (a
// refused copy is removed, the old bundle kept; codesign's text), swap_in. The
// folder's lock is held throughout.
Status replace_app(const Tools& tools, const std::filesystem::path& bundle,
                   const std::filesystem::path& dir, InstallProgress& progress,
                   const ReplaceLog& log);

// Takes the swap lock: kills a ditto that copy_app is still running, waits for
// a swap that is between its renames to finish, and keeps any later swap from
// starting while the lock is held. The installer's end holds it until the
// process is gone, so closing the window during a swap still leaves a whole
// "Marovane.app", and no copy goes on writing into the install folder. Any
// thread.
[[nodiscard]] std::unique_lock<std::mutex> hold_swaps();

}  // namespace marovane
