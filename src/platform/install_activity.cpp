// Nothing throttles or idle-sleeps a process that is working on these systems.
#include "platform/install_activity.hpp"

namespace marovane::platform {

InstallActivity::InstallActivity() = default;
InstallActivity::~InstallActivity() = default;

}  // namespace marovane::platform
