// What the main thread shares with the workers.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "core/cancel_flag.hpp"

namespace marovane {

// Created once by the start sequence and shared by reference with the main
// loop and every worker. Take `mutex` for every read or write of the fields;
// hold it only for those reads and writes (and, at a worker's end, for posting
// its last event and writing its last log line: state lock, then log lock).
struct InstallerState {
  std::mutex mutex;
  // A preflight or install worker runs. Set only by on_preflight and
  // on_install after finding it false; cleared by that worker at its end.
  bool busy = false;  // guarded by mutex
  // The bundle the last successful install put in place; never cleared.
  std::optional<std::filesystem::path> launch_target;  // guarded by mutex
};

}  // namespace marovane
