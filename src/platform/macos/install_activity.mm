#include "platform/install_activity.hpp"

#import <Foundation/Foundation.h>

namespace marovane::platform {

// NSActivityUserInitiated includes NSActivityIdleSystemSleepDisabled; the
// display may still sleep. NSProcessInfo is safe to use from any thread.
InstallActivity::InstallActivity() {
  id<NSObject> activity =
      [NSProcessInfo.processInfo beginActivityWithOptions:NSActivityUserInitiated
                                                   reason:@"Downloading and installing Marovane"];
  activity_ = CFBridgingRetain(activity);
}

InstallActivity::~InstallActivity() {
  if (activity_ == nullptr) return;
  id<NSObject> activity = CFBridgingRelease(activity_);
  [NSProcessInfo.processInfo endActivity:activity];
}

}  // namespace marovane::platform
