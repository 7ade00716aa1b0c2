// Keeps an install running at full pace while the user looks elsewhere. On
// macOS the process holds a user-initiated activity from construction to
// destruction: no App Nap throttling of a hidden or minimised window, and no
// idle sleep of the system. Elsewhere this does nothing.
#pragma once

namespace marovane::platform {

// Begins on construction and ends on destruction, on any thread; one per
// install, held by the thread that runs it. The process ending ends it too.
class InstallActivity {
 public:
  InstallActivity();
  ~InstallActivity();
  InstallActivity(const InstallActivity&) = delete;
  InstallActivity& operator=(const InstallActivity&) = delete;

 private:
  // macOS: the activity object, retained until the destructor ends it.
  const void* activity_ = nullptr;
};

}  // namespace marovane::platform
