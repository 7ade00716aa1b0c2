// WebKit: WKWebView, its configuration, user scripts, script messages, the
// URL scheme handler and the navigation and UI delegates, as documented on
// developer.apple.com.
#pragma once

#import <AppKit/AppKit.h>

// A web view is built from a configuration that carries the user scripts, the message handlers and
// the custom scheme handlers. The view copies that configuration when it is created, so scheme
// handlers must be set before. Page scripts reach the application through a named message handler,
// and the application reaches the page by evaluating JavaScript, whose result comes later in a
// completion block. Requests for a custom scheme arrive as tasks, answered with a response, then
// data, then a finish or an error.
@class WKWebView;
@class WKUserContentController;

@interface WKSecurityOrigin : NSObject
@property(readonly, copy) NSString* protocol;
// The host comes without scheme or port, so an origin check has to compare all three properties.
@property(readonly, copy) NSString* host;
// Zero when the origin uses its scheme's default port, so https on 443 is reported as 0.
@property(readonly) NSInteger port;
@end

@interface WKFrameInfo : NSObject <NSCopying>
@property(readonly, getter=isMainFrame) BOOL mainFrame;
@property(readonly, copy) NSURLRequest* request;
@property(readonly) WKSecurityOrigin* securityOrigin;
@end

// macOS 11.0 and later.
@interface WKContentWorld : NSObject
@property(class, readonly) WKContentWorld* pageWorld;
@end

@interface WKScriptMessage : NSObject
@property(readonly, copy) id body;
// Tells which frame sent the message. Embedded frames can post too, so a handler meant for one
// page checks the main-frame flag and the origin here.
@property(readonly, copy) WKFrameInfo* frameInfo;
@end

@protocol WKScriptMessageHandler <NSObject>
@required
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

typedef NSInteger WKUserScriptInjectionTime;
// Runs the script once the document element exists but before other content loads, so what it
// defines is there for the page's own scripts.
enum { WKUserScriptInjectionTimeAtDocumentStart = 0 };

@interface WKUserScript : NSObject
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
@end

@interface WKUserContentController : NSObject
- (void)addUserScript:(WKUserScript*)userScript;
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler
                           name:(NSString*)name;
@end

@protocol WKURLSchemeTask <NSObject>
@property(readonly, copy) NSURLRequest* request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
@end

@interface WKWebViewConfiguration : NSObject
@property(strong) WKUserContentController* userContentController;
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme;
@end

@interface WKNavigation : NSObject
@end

@interface WKNavigationAction : NSObject
@property(readonly, copy) NSURLRequest* request;
@end

@interface WKWindowFeatures : NSObject
@end

typedef NSInteger WKNavigationActionPolicy;
// The decision handler must be called exactly once with one of these, at once or later; WebKit
// raises an exception if it is dropped uncalled.
enum {
  WKNavigationActionPolicyCancel = 0,
  WKNavigationActionPolicyAllow = 1,
};

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error;
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView;
@end

@protocol WKUIDelegate <NSObject>
@optional
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
@end

@interface WKWebView : NSView
- (instancetype)initWithFrame:(CGRect)frame configuration:(WKWebViewConfiguration*)configuration;
// Both delegates are weak references. The application must keep them alive elsewhere, or they turn
// nil and their callbacks silently stop.
@property(weak) id<WKNavigationDelegate> navigationDelegate;
@property(weak) id<WKUIDelegate> UIDelegate;
// macOS 12.0 and later.
@property(copy) NSColor* underPageBackgroundColor;
- (WKNavigation*)loadRequest:(NSURLRequest*)request;
- (void)evaluateJavaScript:(NSString*)javaScriptString
         completionHandler:(void (^)(id result, NSError* error))completionHandler;
// macOS 11.0 and later.
- (void)callAsyncJavaScript:(NSString*)functionBody
                  arguments:(NSDictionary<NSString*, id>*)arguments
                    inFrame:(WKFrameInfo*)frame
             inContentWorld:(WKContentWorld*)contentWorld
          completionHandler:(void (^)(id result, NSError* error))completionHandler;
@end
