// The installer on macOS: the start sequence in an AppKit window with a WKWebView.
#import <Foundation/Foundation.h>

#include "platform/macos/mac_shell.hpp"
#include "app/start_sequence.hpp"

int main() {
  @autoreleasepool {
    static marovane::platform::MacShell shell;
    marovane::run_installer(shell, marovane::Settings::from_build());
  }
}
