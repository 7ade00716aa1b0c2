// macOS: spawned children keep only the descriptors their file actions name
// (POSIX_SPAWN_CLOEXEC_DEFAULT); a wait for a child's end looks for it; the
// running applications are the workspace's.
//
// The running applications as the workspace lists them. NSWorkspace and
// NSRunningApplication may be used from any thread; their time-varying
// properties (terminated among them) change when the main run loop turns,
// which the installer's window keeps doing, and the process's own end is
// checked as well.
#import <AppKit/AppKit.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/processes.hpp"
#include "system/processes_platform.hpp"

namespace marovane {

int spawn_only_standard_streams(posix_spawn_file_actions_t& actions,
                                posix_spawnattr_t& attributes) {
  // With POSIX_SPAWN_CLOEXEC_DEFAULT every descriptor closes in the child
  // unless a file action names it: the dup2 and open actions onto 0, 1 and 2
  // do; inheriting them unchanged covers the streams that keep the
  // installer's own (an inherit action on a redirected stream changes nothing).
  constexpr int STANDARD_STREAMS[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  for (int fd : STANDARD_STREAMS) {
    if (const int rc = ::posix_spawn_file_actions_addinherit_np(&actions, fd); rc != 0) {
      return rc;
    }
  }
  return ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_CLOEXEC_DEFAULT);
}

void wait_for_child_exit(pid_t pid, std::chrono::milliseconds limit) {
  wait_for_child_exit_by_looking(pid, limit);
}

namespace {

// The path of a file URL with symbolic links resolved, as bytes; empty for nil.
std::string resolved_path(NSURL* url) {
  if (url == nil) return {};
  NSURL* resolved = url.URLByResolvingSymlinksInPath;
  const char* path = resolved != nil ? resolved.fileSystemRepresentation : nullptr;
  std::string text = path != nullptr ? path : "";
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool still_runs(NSRunningApplication* app) {
  if (app.terminated) return false;
  const pid_t pid = app.processIdentifier;
  return pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

struct RunningApps::Found {
  NSArray<NSRunningApplication*>* apps = nil;  // strong (ARC)
};

RunningApps::RunningApps(std::unique_ptr<Found> found) : found_(std::move(found)) {}
RunningApps::RunningApps(RunningApps&&) noexcept = default;
RunningApps& RunningApps::operator=(RunningApps&&) noexcept = default;
RunningApps::~RunningApps() = default;

RunningApps RunningApps::find(const std::filesystem::path& bundle, std::string_view identifier) {
  auto found = std::make_unique<Found>();
  @autoreleasepool {
    NSURL* bundle_url = [NSURL fileURLWithFileSystemRepresentation:bundle.c_str()
                                                       isDirectory:YES
                                                     relativeToURL:nil];
    const std::string wanted = resolved_path(bundle_url);
    NSString* wanted_identifier = [[NSString alloc] initWithBytes:identifier.data()
                                                           length:identifier.size()
                                                         encoding:NSUTF8StringEncoding];
    NSMutableArray<NSRunningApplication*>* matching = [NSMutableArray array];
    NSArray<NSRunningApplication*>* running = NSWorkspace.sharedWorkspace.runningApplications;
    for (NSUInteger i = 0; i < running.count; ++i) {
      NSRunningApplication* app = running[i];
      const bool same_bundle = !wanted.empty() && resolved_path(app.bundleURL) == wanted;
      const bool same_identifier = wanted_identifier != nil && wanted_identifier.length > 0 &&
                                   [app.bundleIdentifier isEqualToString:wanted_identifier];
      if ((same_bundle || same_identifier) && still_runs(app)) {
        [matching addObject:app];
      }
    }
    found->apps = [matching copy];
  }
  return RunningApps(std::move(found));
}

std::vector<pid_t> RunningApps::pids() const {
  std::vector<pid_t> pids;
  for (NSUInteger i = 0; i < found_->apps.count; ++i) {
    pids.push_back(found_->apps[i].processIdentifier);
  }
  return pids;
}

std::size_t RunningApps::ask_to_quit() {
  std::size_t asked = 0;
  @autoreleasepool {
    for (NSUInteger i = 0; i < found_->apps.count; ++i) {
      // The same request as the application's own Quit: it may ask its user
      // to save documents, or refuse.
      if ([found_->apps[i] terminate]) ++asked;
    }
  }
  return asked;
}

std::size_t RunningApps::still_running() const {
  std::size_t count = 0;
  @autoreleasepool {
    for (NSUInteger i = 0; i < found_->apps.count; ++i) {
      if (still_runs(found_->apps[i])) ++count;
    }
  }
  return count;
}

}  // namespace marovane
