#include "platform/macos/mac_shell.hpp"

#import <AppKit/AppKit.h>
#import <CoreGraphics/CoreGraphics.h>
#import <WebKit/WebKit.h>
#include <dispatch/dispatch.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "bridge/assets/serve_asset.hpp"
#include "core/cf_handle_apple.hpp"
#include "platform/ipc_channel.hpp"
#include "platform/message_source.hpp"
#include "platform/page_backdrop.hpp"
#include "platform/script_gate.hpp"

using ShellState = marovane::platform::MacShell::State;

// One small delegate per role; each only forwards to the shell's state.

// A quit that does not come from the window (the Dock's Quit, logging out,
// restarting, shutting down, any quit Apple Event) takes the close button's
// path; -terminate: itself never goes on to exit().
@interface MarovaneApplicationDelegate : NSObject <NSApplicationDelegate>
- (instancetype)initWithState:(ShellState*)state;
@end

// The window's close button asks; the loop's handler decides.
@interface MarovaneWindowDelegate : NSObject <NSWindowDelegate>
- (instancetype)initWithState:(ShellState*)state;
@end

// Answers every request on the installer's scheme from the asset table.
@interface MarovaneSchemeHandler : NSObject <WKURLSchemeHandler>
@end

// Hands the text of window.ipc.postMessage to the page-message callback.
@interface MarovaneScriptMessages : NSObject <WKScriptMessageHandler>
- (instancetype)initWithState:(ShellState*)state;
@end

// Asks the navigation callback, opens the script gate and shows the window
// once the page has loaded, and loads the page again when its content
// process ends.
@interface MarovaneNavigation : NSObject <WKNavigationDelegate>
- (instancetype)initWithState:(ShellState*)state;
@end

// Refuses every new window.
@interface MarovanePageWindows : NSObject <WKUIDelegate>
- (instancetype)initWithState:(ShellState*)state;
@end

namespace marovane::platform {

struct MacShell::State {
  // Set in the constructor; the thread every AppKit and WebKit call is made on.
  std::thread::id main_thread = std::this_thread::get_id();

  // Main thread only, from here down, unless a comment says otherwise.
  std::shared_ptr<LoopQueue> queue;
  // Signalled by any posting thread (CFRunLoopSourceSignal is thread-safe);
  // performed on the main thread in the default run-loop mode only.
  CfHandle<CFRunLoopSourceRef> queue_source;

  NSWindow* window = nil;
  WKWebView* view = nil;
  MarovaneApplicationDelegate* application_delegate = nil;  // the application holds it weakly
  MarovaneWindowDelegate* window_delegate = nil;            // the window holds it weakly
  MarovaneSchemeHandler* scheme_handler = nil;
  MarovaneScriptMessages* script_messages = nil;
  MarovaneNavigation* navigation = nil;  // the view holds it weakly
  MarovanePageWindows* page_windows = nil;
  WebViewCallbacks callbacks;
  ScriptGate scripts;  // open while a loaded page is there to take scripts
  NSURL* start_url = nil;
  std::string start_url_text;  // the same, as the settings gave it
  // The window is ordered front once: when the first load has ended, or
  // FIRST_SHOW_LIMIT_MS after the load began, whichever comes first.
  bool window_shown = false;
  // Set when the web content process has ended and the start page is being
  // loaded again; only the end of that navigation (when WebKit gave one)
  // counts as the page being back.
  bool reloading = false;
  WKNavigation* reload_navigation = nil;

  std::function<void(LoopEvent)> on_loop_event;
  std::function<void(WindowEvent)> on_window_event;
  bool close_requested_before_run = false;
};

namespace {

NSString* ns_text(std::string_view text) {
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding];
}

std::string utf8_text(NSString* text) {
  if (text == nil) {
    return {};
  }
  NSData* bytes = [text dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:YES];
  if (bytes == nil) {
    return {};
  }
  return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
}

// The application object, made on first use: the fatal alert may come before
// the loop. Main thread.
NSApplication* application() {
  static bool configured = false;
  NSApplication* app = [NSApplication sharedApplication];
  if (!configured) {
    configured = true;
    [app setActivationPolicy:NSApplicationActivationPolicyRegular];
  }
  return app;
}

// The run-loop source's perform routine: hands the queue's events to the
// loop's handler. Before run() there is no handler: the events stay queued
// and run() signals the source again.
void drain_queue(void* info) {
  auto* state = static_cast<ShellState*>(info);
  if (!state->on_loop_event) {
    return;
  }
  while (std::optional<LoopEvent> event = state->queue->take()) {
    state->on_loop_event(std::move(*event));
  }
}

NSMenuItem* menu_item(NSString* title, SEL action, NSString* key) {
  return [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
}

// Main thread.
void show_window(ShellState& s) {
  if (s.window_shown || s.window == nil) {
    return;
  }
  s.window_shown = true;
  [s.window makeKeyAndOrderFront:nil];
}

// The page's backdrop for the appearance the page will take (it follows the
// system's light or dark appearance), as a colour.
NSColor* backdrop_colour() {
  NSAppearanceName match = [application().effectiveAppearance
      bestMatchFromAppearancesWithNames:@[ NSAppearanceNameAqua, NSAppearanceNameDarkAqua ]];
  const BackdropColour backdrop = page_backdrop([match isEqualToString:NSAppearanceNameDarkAqua]);
  return [NSColor colorWithSRGBRed:backdrop.red / 255.0
                             green:backdrop.green / 255.0
                              blue:backdrop.blue / 255.0
                             alpha:1.0];
}

void evaluate_now(WKWebView* view, const std::string& script) {
  NSString* source = ns_text(script);
  if (source != nil) {
    [view evaluateJavaScript:source completionHandler:nil];
  }
}

// The close button, a quit of the application: the loop's handler ends the
// process (it does not return); before run() the request waits for it.
void request_close(MacShell::State& state) {
  if (state.on_window_event) {
    state.on_window_event(WindowEvent::CloseRequested);
  } else {
    state.close_requested_before_run = true;  // run() hands it on first thing
  }
}

}  // namespace

MacShell::MacShell() : state_(std::make_unique<State>()) {}

MacShell::~MacShell() = default;

LoopProxy MacShell::create_loop() {
  State& s = *state_;
  NSApplication* app = application();
  s.application_delegate = [[MarovaneApplicationDelegate alloc] initWithState:&s];
  app.delegate = s.application_delegate;
  s.queue = std::make_shared<LoopQueue>();
  CFRunLoopSourceContext context = {};
  context.version = 0;
  context.info = &s;
  context.perform = drain_queue;
  s.queue_source.reset(CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context));
  CFRunLoopRef main_loop = CFRunLoopGetMain();
  if (s.queue_source) {
    CFRunLoopAddSource(main_loop, s.queue_source.get(), kCFRunLoopDefaultMode);
  }
  // Any thread. The source and the main run loop live as long as the process.
  s.queue->set_waker([source = s.queue_source.get(), main_loop] {
    if (source != nullptr) {
      CFRunLoopSourceSignal(source);
      CFRunLoopWakeUp(main_loop);
    }
  });
  return LoopProxy(s.queue);
}

void MacShell::install_edit_menu() {
  NSApplication* app = application();
  NSMenu* main_menu = [[NSMenu alloc] initWithTitle:@""];

  // The system shows the application's name on the first item. Its menu
  // hides and shows applications; there is no Quit.
  NSMenu* app_menu = [[NSMenu alloc] initWithTitle:@""];
  [app_menu addItem:menu_item(@"Hide Marovane", @selector(hide:), @"h")];
  NSMenuItem* hide_others = menu_item(@"Hide Others", @selector(hideOtherApplications:), @"h");
  hide_others.keyEquivalentModifierMask = NSEventModifierFlagOption | NSEventModifierFlagCommand;
  [app_menu addItem:hide_others];
  [app_menu addItem:menu_item(@"Show All", @selector(unhideAllApplications:), @"")];
  NSMenuItem* app_item = [[NSMenuItem alloc] init];
  app_item.submenu = app_menu;
  [main_menu addItem:app_item];

  // No targets: the actions go to the first responder, the page's text field.
  NSMenu* edit = [[NSMenu alloc] initWithTitle:@"Edit"];
  [edit addItem:menu_item(@"Undo", @selector(undo:), @"z")];
  [edit addItem:menu_item(@"Redo", @selector(redo:), @"Z")];
  [edit addItem:menu_item(@"Cut", @selector(cut:), @"x")];
  [edit addItem:menu_item(@"Copy", @selector(copy:), @"c")];
  [edit addItem:menu_item(@"Paste", @selector(paste:), @"v")];
  [edit addItem:menu_item(@"Select All", @selector(selectAll:), @"a")];
  NSMenuItem* edit_holder = [[NSMenuItem alloc] init];
  edit_holder.submenu = edit;
  [main_menu addItem:edit_holder];

  app.mainMenu = main_menu;
}

Status MacShell::create_window(const WindowAttributes& attributes) {
  State& s = *state_;
  application();
  const NSRect content = NSMakeRect(0, 0, attributes.width, attributes.height);
  const NSWindowStyleMask style =
      NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
  NSWindow* window = [[NSWindow alloc] initWithContentRect:content
                                                 styleMask:style
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  if (window == nil) {
    return Failure{"the window could not be created"};
  }
  window.releasedWhenClosed = NO;
  window.title = ns_text(attributes.title);
  s.window_delegate = [[MarovaneWindowDelegate alloc] initWithState:&s];
  window.delegate = s.window_delegate;

  // The core's position is the top-left corner from the display's top-left;
  // AppKit places frames from the main display's bottom-left.
  const DisplaySize display = main_display_size();
  const WindowPosition position = centred_position(display, attributes.width, attributes.height);
  [window setFrameTopLeftPoint:NSMakePoint(position.x, display.height - position.y)];

  // Ordered front when the page has loaded, so that the first frame is the
  // page's; until the page paints, what shows is the page's backdrop.
  window.backgroundColor = backdrop_colour();
  s.window = window;
  return Ok{};
}

Status MacShell::create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) {
  State& s = *state_;
  if (s.window == nil) {
    return Failure{"there is no window to hold the web view"};
  }
  if (s.view != nil) {
    return Failure{"the window already holds a web view"};
  }
  NSString* scheme = ns_text(settings.scheme);
  NSURL* start = [NSURL URLWithString:ns_text(settings.start_url)];
  if (scheme == nil || start == nil) {
    return Failure{"the start page's address is not valid"};
  }
  s.callbacks = std::move(callbacks);
  s.start_url = start;
  s.start_url_text = settings.start_url;

  WKUserContentController* content = [[WKUserContentController alloc] init];
  s.script_messages = [[MarovaneScriptMessages alloc] initWithState:&s];
  [content addScriptMessageHandler:s.script_messages name:ns_text(IPC_HANDLER_NAME)];
  // Document start, main frame only, in this order: the channel, then the
  // launch context, both before any script of the page.
  for (std::string_view source :
       {IPC_CHANNEL_SCRIPT, std::string_view(settings.before_page_script)}) {
    NSString* text = ns_text(source);
    if (text == nil) {
      return Failure{"a script for the page is not valid UTF-8"};
    }
    WKUserScript* script =
        [[WKUserScript alloc] initWithSource:text
                               injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                            forMainFrameOnly:YES];
    [content addUserScript:script];
  }

  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  configuration.userContentController = content;
  s.scheme_handler = [[MarovaneSchemeHandler alloc] init];
  [configuration setURLSchemeHandler:s.scheme_handler forURLScheme:scheme];

  NSView* holder = s.window.contentView;
  WKWebView* view = [[WKWebView alloc] initWithFrame:holder.bounds configuration:configuration];
  if (view == nil) {
    return Failure{"the web view could not be created"};
  }
  s.navigation = [[MarovaneNavigation alloc] initWithState:&s];
  s.page_windows = [[MarovanePageWindows alloc] initWithState:&s];
  view.navigationDelegate = s.navigation;
  view.UIDelegate = s.page_windows;
  view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  view.underPageBackgroundColor = backdrop_colour();
  s.window.contentView = view;
  // The page takes the keyboard at once, as the window's only content.
  [s.window makeFirstResponder:view];
  s.view = view;
  [view loadRequest:[NSURLRequest requestWithURL:start]];
  // A page that never finishes loading must not leave the installer unseen.
  ShellState* state = &s;  // the shell lives until the process ends
  dispatch_after(
      dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(FIRST_SHOW_LIMIT_MS) * 1'000'000),
      dispatch_get_main_queue(), ^{
        show_window(*state);
      });
  return Ok{};
}

void MacShell::evaluate_script(std::string script) { state_->scripts.evaluate(std::move(script)); }

std::optional<std::filesystem::path> MacShell::choose_folder(
    std::string_view title, const std::optional<std::filesystem::path>& start) {
  application();
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  panel.canChooseFiles = NO;
  panel.canChooseDirectories = YES;
  panel.allowsMultipleSelection = NO;
  panel.canCreateDirectories = YES;
  panel.title = ns_text(title);
  if (start) {
    NSString* folder = ns_text(start->string());
    if (folder != nil) {
      panel.directoryURL = [NSURL fileURLWithPath:folder isDirectory:YES];
    }
  }
  // Modal: the loop's source, scheduled in the default mode only, waits.
  if ([panel runModal] != NSModalResponseOK) {
    return std::nullopt;
  }
  NSURL* chosen = panel.URL;
  if (chosen == nil || !chosen.fileURL) {
    return std::nullopt;
  }
  return std::filesystem::path(chosen.fileSystemRepresentation);
}

void MacShell::show_fatal_error(std::string_view message) {
  State& s = *state_;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  if (std::this_thread::get_id() != s.main_thread) {
    // The alert belongs to the main thread; this caller waits for it, and the
    // main thread ends the process when it is dismissed.
    std::string text(message);
    dispatch_async(dispatch_get_main_queue(), ^{
      show_fatal_error(text);
    });
    for (;;) {
      pause();
    }
  }
  NSApplication* app = application();
  [app activateIgnoringOtherApps:YES];
  NSAlert* alert = [[NSAlert alloc] init];
  alert.alertStyle = NSAlertStyleCritical;
  alert.messageText = @"Marovane";
  alert.informativeText = ns_text(message) ?: @"";
  [alert addButtonWithTitle:@"OK"];
  [alert runModal];
  exit(1);
}

DisplaySize MacShell::main_display_size() {
  const CGRect bounds = CGDisplayBounds(CGMainDisplayID());
  return DisplaySize{bounds.size.width, bounds.size.height};
}

std::string_view MacShell::web_view_missing_text() const {
  return "The installer needs the system web view, which comes with macOS. Update macOS in "
         "System Settings and run the installer again.";
}

void MacShell::run(std::function<void(LoopEvent)> on_loop_event,
                   std::function<void(WindowEvent)> on_window_event) {
  State& s = *state_;
  s.on_loop_event = std::move(on_loop_event);
  s.on_window_event = std::move(on_window_event);
  if (s.close_requested_before_run) {
    s.on_window_event(WindowEvent::CloseRequested);
  }
  NSApplication* app = application();
  [app activateIgnoringOtherApps:YES];
  // Events posted before now are already in the queue: the first round drains them.
  if (s.queue_source) {
    CFRunLoopSourceSignal(s.queue_source.get());
  }
  [app run];
  // Reached only if something stops the application: the close button's path.
  s.on_window_event(WindowEvent::CloseRequested);
  exit(0);
}

void MacShell::exit(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace marovane::platform

@implementation MarovaneApplicationDelegate {
  ShellState* _state;
}

- (instancetype)initWithState:(ShellState*)state {
  if ((self = [super init])) {
    _state = state;
  }
  return self;
}

- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  // Ends the process with status 0 once a swap in flight is done and the
  // install's leftovers are cleared.
  marovane::platform::request_close(*_state);
  // Never NSTerminateNow: -terminate: would then call exit(), which runs the
  // static destructors under the workers still using them.
  return NSTerminateCancel;
}

@end

@implementation MarovaneWindowDelegate {
  ShellState* _state;
}

- (instancetype)initWithState:(ShellState*)state {
  if ((self = [super init])) {
    _state = state;
  }
  return self;
}

- (BOOL)windowShouldClose:(NSWindow*)sender {
  (void)sender;
  marovane::platform::request_close(*_state);
  return NO;  // the handler ends the process; AppKit never closes the window itself
}

@end

@implementation MarovaneSchemeHandler

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  (void)webView;
  NSURL* url = task.request.URL;
  if (url == nil) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorBadURL
                                           userInfo:nil]];
    return;
  }
  const marovane::AssetResponse answer =
      marovane::serve_asset(marovane::platform::utf8_text(url.absoluteString));
  NSMutableDictionary<NSString*, NSString*>* headers = [NSMutableDictionary dictionary];
  for (const auto& [name, value] : answer.headers) {
    headers[marovane::platform::ns_text(name)] = marovane::platform::ns_text(value);
  }
  NSHTTPURLResponse* response = [[NSHTTPURLResponse alloc] initWithURL:url
                                                            statusCode:answer.status
                                                           HTTPVersion:@"HTTP/1.1"
                                                          headerFields:headers];
  if (response == nil) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorCannotParseResponse
                                           userInfo:nil]];
    return;
  }
  [task didReceiveResponse:response];
  if (!answer.body.empty()) {
    // The body stays in the program's constant data: the object only points at it.
    [task didReceiveData:[NSData dataWithBytesNoCopy:const_cast<unsigned char*>(answer.body.data())
                                              length:answer.body.size()
                                        freeWhenDone:NO]];
  }
  [task didFinish];
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
  // Every task is answered before startURLSchemeTask returns: nothing to stop.
  (void)webView;
  (void)task;
}

@end

@implementation MarovaneScriptMessages {
  ShellState* _state;
}

- (instancetype)initWithState:(ShellState*)state {
  if ((self = [super init])) {
    _state = state;
  }
  return self;
}

- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)controller;
  // Every frame of the page can reach the handler; only the main frame of
  // the start page's origin is heard.
  WKFrameInfo* frame = message.frameInfo;
  WKSecurityOrigin* origin = frame.securityOrigin;
  const marovane::platform::MessageSource source{
      .main_frame = frame.isMainFrame == YES,
      .origin = marovane::platform::origin_text(marovane::platform::utf8_text(origin.protocol),
                                                marovane::platform::utf8_text(origin.host),
                                                static_cast<long>(origin.port))};
  if (!marovane::platform::accepts_page_message(source, _state->start_url_text)) {
    return;
  }
  id body = message.body;
  if (![body isKindOfClass:[NSString class]] || !_state->callbacks.on_message) {
    return;  // the channel's script always sends a string
  }
  _state->callbacks.on_message(marovane::platform::utf8_text(static_cast<NSString*>(body)));
}

@end

@implementation MarovaneNavigation {
  ShellState* _state;
}

- (instancetype)initWithState:(ShellState*)state {
  if ((self = [super init])) {
    _state = state;
  }
  return self;
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  const std::string url = marovane::platform::utf8_text(action.request.URL.absoluteString);
  const bool allow = _state->callbacks.on_navigation && _state->callbacks.on_navigation(url);
  decisionHandler(allow ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

// A load has ended, well or not: once the page's load event has fired, the
// held scripts go to the page and the window shows (pageLoaded). After the
// content process ended, only the end of the new
// load counts; the page then starts from its beginning, so what was held
// for it is replaced by what on_page_reloaded gives it.
- (void)loadEnded:(WKWebView*)webView navigation:(WKNavigation*)navigation {
  if (_state->reloading && _state->reload_navigation != nil &&
      navigation != _state->reload_navigation) {
    return;  // a load the ending process cut short
  }
  const bool reloaded = _state->reloading;
  _state->reloading = false;
  _state->reload_navigation = nil;
  // A navigation may finish while the page's deferred and module scripts are
  // still to run: the page is there to take scripts, and to be shown, only
  // once its load event has fired.
  [webView callAsyncJavaScript:@"return document.readyState === 'complete' ? true : "
                               @"new Promise((done) => addEventListener('load', () => done(true), "
                               @"{ once: true }));"
                     arguments:nil
                       inFrame:nil
                inContentWorld:WKContentWorld.pageWorld
             completionHandler:^(id result, NSError* error) {
               (void)result;
               // An error: the page went away first; its next load waits anew.
               if (error == nil) {
                 [self pageLoaded:webView reloaded:reloaded];
               }
             }];
}

- (void)pageLoaded:(WKWebView*)webView reloaded:(bool)reloaded {
  if (reloaded) {
    _state->scripts.drop_held();
  }
  _state->scripts.open(
      [webView](const std::string& script) { marovane::platform::evaluate_now(webView, script); });
  marovane::platform::show_window(*_state);
  if (reloaded && _state->callbacks.on_page_reloaded) {
    _state->callbacks.on_page_reloaded();
  }
}

- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  [self loadEnded:webView navigation:navigation];
}

- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error {
  (void)error;
  [self loadEnded:webView navigation:navigation];
}

- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  (void)error;
  [self loadEnded:webView navigation:navigation];
}

// The web content process ended (a crash, memory pressure): the view is
// blank until the start page is loaded again in a new process, with the same
// user scripts and message handler.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  _state->scripts.close();
  _state->reloading = true;
  _state->reload_navigation = [webView loadRequest:[NSURLRequest requestWithURL:_state->start_url]];
}

@end

@implementation MarovanePageWindows {
  ShellState* _state;
}

- (instancetype)initWithState:(ShellState*)state {
  if ((self = [super init])) {
    _state = state;
  }
  return self;
}

- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features {
  (void)webView;
  (void)configuration;
  (void)action;
  (void)features;
  if (_state->callbacks.on_new_window) {
    _state->callbacks.on_new_window();  // asked for the record; no window is ever made
  }
  return nil;
}

@end
