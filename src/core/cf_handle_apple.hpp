// One owning holder for CoreFoundation and Security objects: released once,
// when the holder goes. Apple bodies of the system seams and the macOS host
// only.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <type_traits>

namespace marovane {

struct CfReleaser {
  void operator()(CFTypeRef object) const {
    if (object != nullptr) {
      CFRelease(object);
    }
  }
};

// Holds a reference from a Create or Copy call (the caller owns it).
template <typename Ref>
using CfHandle = std::unique_ptr<std::remove_pointer_t<Ref>, CfReleaser>;

}  // namespace marovane
