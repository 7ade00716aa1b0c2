// AppKit: the application, menus, windows, views, the open panel and alerts,
// as documented on developer.apple.com.
#pragma once

#import <Foundation/Foundation.h>

@interface NSResponder : NSObject
@end

typedef NSInteger NSApplicationActivationPolicy;
enum { NSApplicationActivationPolicyRegular = 0 };

@class NSMenu;

typedef NSString* NSAppearanceName;
extern NSAppearanceName const NSAppearanceNameAqua;
extern NSAppearanceName const NSAppearanceNameDarkAqua;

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
@property(strong) NSMenu* mainMenu;
@property(readonly, strong) NSAppearance* effectiveAppearance;
@end

@interface NSMenuItem : NSObject
- (instancetype)initWithTitle:(NSString*)string action:(SEL)selector keyEquivalent:(NSString*)charCode;
@property(strong) NSMenu* submenu;
@end

@interface NSMenu : NSObject
- (instancetype)initWithTitle:(NSString*)title;
- (void)addItem:(NSMenuItem*)newItem;
@end

typedef NSUInteger NSAutoresizingMaskOptions;
enum {
  NSViewWidthSizable = 2,
  NSViewHeightSizable = 16,
};

@interface NSView : NSResponder
@property NSRect bounds;
@property NSAutoresizingMaskOptions autoresizingMask;
@end

typedef NSUInteger NSWindowStyleMask;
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
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;
@property(weak) id<NSWindowDelegate> delegate;
@property(strong) NSView* contentView;
@property(copy) NSColor* backgroundColor;
- (void)setFrameTopLeftPoint:(NSPoint)point;
- (void)makeKeyAndOrderFront:(id)sender;
- (BOOL)makeFirstResponder:(NSResponder*)responder;
@end

typedef NSInteger NSModalResponse;
static const NSModalResponse NSModalResponseOK = 1;

@interface NSSavePanel : NSWindow
@property(copy) NSURL* directoryURL;
@property BOOL canCreateDirectories;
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

@interface NSAlert : NSObject
@property NSAlertStyle alertStyle;
@property(copy) NSString* messageText;
@property(copy) NSString* informativeText;
- (id)addButtonWithTitle:(NSString*)title;
- (NSModalResponse)runModal;
@end
