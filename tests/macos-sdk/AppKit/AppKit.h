// AppKit: the application, menus, windows, views, the open panel, alerts and
// the workspace's running applications, as documented on developer.apple.com.
#pragma once

#import <Foundation/Foundation.h>
#include <sys/types.h>

// An empty base, but a needed one: NSApplication, NSView and NSWindow all derive from it, so
// makeFirstResponder: accepts a view or the window itself.
@interface NSResponder : NSObject
@end

typedef NSInteger NSApplicationActivationPolicy;
enum { NSApplicationActivationPolicyRegular = 0 };

// Named ahead of its interface because the mainMenu property below needs the type.
@class NSMenu;
@class NSApplication;

typedef NSUInteger NSApplicationTerminateReply;
enum {
  NSTerminateCancel = 0,
  NSTerminateNow = 1,
  NSTerminateLater = 2,
};

// The method is optional: a delegate without it lets the application quit unasked.
@protocol NSApplicationDelegate <NSObject>
@optional
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender;
@end

typedef NSString* NSAppearanceName;
extern NSAppearanceName const NSAppearanceNameAqua;
extern NSAppearanceName const NSAppearanceNameDarkAqua;

// The match comes from the names passed in, and is nil when none of them suits.
@interface NSAppearance : NSObject
- (NSAppearanceName)bestMatchFromAppearancesWithNames:(NSArray<NSAppearanceName>*)appearances;
@end

@interface NSColor : NSObject
+ (NSColor*)colorWithSRGBRed:(CGFloat)red green:(CGFloat)green blue:(CGFloat)blue alpha:(CGFloat)alpha;
@end

@interface NSApplication : NSResponder
+ (NSApplication*)sharedApplication;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
- (void)activateIgnoringOtherApps:(BOOL)flag;
- (void)run;
- (void)hide:(id)sender;
- (void)hideOtherApplications:(id)sender;
- (void)unhideAllApplications:(id)sender;
@property(strong) NSMenu* mainMenu;
// Weak: whoever creates the delegate must keep it alive, or this turns nil and
// applicationShouldTerminate: is no longer asked.
@property(weak) id<NSApplicationDelegate> delegate;
@property(readonly, strong) NSAppearance* effectiveAppearance;
@end

typedef NSUInteger NSEventModifierFlags;
// Single bits, combined with |: Option with Command is 524288 + 1048576 = 1572864.
enum {
  NSEventModifierFlagOption = 1 << 19,
  NSEventModifierFlagCommand = 1 << 20,
};

@interface NSMenuItem : NSObject
- (instancetype)initWithTitle:(NSString*)string action:(SEL)selector keyEquivalent:(NSString*)charCode;
@property(strong) NSMenu* submenu;
// Setting this replaces the whole mask, whose default is Command; a shortcut with Option and
// Command must name both.
@property NSEventModifierFlags keyEquivalentModifierMask;
@end

@interface NSMenu : NSObject
- (instancetype)initWithTitle:(NSString*)title;
- (void)addItem:(NSMenuItem*)newItem;
@end

typedef NSUInteger NSAutoresizingMaskOptions;
// Both together, 2 | 16 = 18, make a view follow its parent in width and height.
enum {
  NSViewWidthSizable = 2,
  NSViewHeightSizable = 16,
};

@interface NSView : NSResponder
@property NSRect bounds;
@property NSAutoresizingMaskOptions autoresizingMask;
@end

typedef NSUInteger NSWindowStyleMask;
// Bits to combine: all three give 1 | 2 | 4 = 7, a style whose window the user cannot resize.
enum {
  NSWindowStyleMaskTitled = 1 << 0,
  NSWindowStyleMaskClosable = 1 << 1,
  NSWindowStyleMaskMiniaturizable = 1 << 2,
};
typedef NSUInteger NSBackingStoreType;
enum { NSBackingStoreBuffered = 2 };

@class NSWindow;
@protocol NSWindowDelegate <NSObject>
@optional
- (BOOL)windowShouldClose:(NSWindow*)sender;
@end

@interface NSWindow : NSResponder
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag;
@property(copy) NSString* title;
// YES by default for a window created in code; under ARC it must be set to NO, or closing releases
// the window once too often.
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;
@property(weak) id<NSWindowDelegate> delegate;
@property(strong) NSView* contentView;
@property(copy) NSColor* backgroundColor;
- (void)setFrameTopLeftPoint:(NSPoint)point;
- (void)makeKeyAndOrderFront:(id)sender;
- (BOOL)makeFirstResponder:(NSResponder*)responder;
@end

typedef NSInteger NSModalResponse;
// Static, so each source file including this header gets its own copy and the linker sees no
// duplicate symbol.
static const NSModalResponse NSModalResponseOK = 1;

@interface NSSavePanel : NSWindow
@property(copy) NSURL* directoryURL;
@property BOOL canCreateDirectories;
// Inherited by NSOpenPanel; read it only after runModal has returned NSModalResponseOK.
@property(readonly, copy) NSURL* URL;
- (NSModalResponse)runModal;
@end

@interface NSOpenPanel : NSSavePanel
+ (NSOpenPanel*)openPanel;
@property BOOL canChooseFiles;
@property BOOL canChooseDirectories;
@property BOOL allowsMultipleSelection;
@end

typedef NSUInteger NSAlertStyle;
enum { NSAlertStyleCritical = 2 };

@class NSButton;

// With buttons added by addButtonWithTitle:, runModal answers 1000 for the first, 1001 for the
// second, not NSModalResponseOK.
@interface NSAlert : NSObject
@property NSAlertStyle alertStyle;
@property(copy) NSString* messageText;
@property(copy) NSString* informativeText;
- (NSButton*)addButtonWithTitle:(NSString*)title;
- (NSModalResponse)runModal;
@end

@interface NSRunningApplication : NSObject
@property(readonly, getter=isTerminated) BOOL terminated;
// Nil for a process without a bundle identifier, so check before comparing.
@property(readonly, copy) NSString* bundleIdentifier;
@property(readonly, copy) NSURL* bundleURL;
@property(readonly) pid_t processIdentifier;
- (BOOL)terminate;
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;
@property(readonly, copy) NSArray<NSRunningApplication*>* runningApplications;
@end
