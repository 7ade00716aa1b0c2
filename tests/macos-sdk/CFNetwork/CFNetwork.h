// CFNetwork: the system's proxy settings and proxy support, as documented on developer.apple.com.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// https://developer.apple.com/documentation/cfnetwork/1426754-cfnetworkcopysystemproxysettings
CFDictionaryRef CFNetworkCopySystemProxySettings(void);

// Keys of that dictionary (Global Proxy Settings Constants).
extern const CFStringRef kCFNetworkProxiesHTTPSEnable;
// The enable value is a number, and the host and port that follow apply only when it is nonzero,
// so read it first.
extern const CFStringRef kCFNetworkProxiesHTTPSProxy;
extern const CFStringRef kCFNetworkProxiesHTTPSPort;
// An array of host patterns that are reached without the proxy, such as *.local.
extern const CFStringRef kCFNetworkProxiesExceptionsList;
// A nonzero number means that host names without a dot also skip the proxy.
extern const CFStringRef kCFNetworkProxiesExcludeSimpleHostnames;

// https://developer.apple.com/documentation/cfnetwork/cfnetworkcopyproxiesforurl(_:_:)
CFArrayRef CFNetworkCopyProxiesForURL(CFURLRef url, CFDictionaryRef proxySettings);

// https://developer.apple.com/documentation/cfnetwork/cfproxyautoconfigurationresultcallback
typedef void (*CFProxyAutoConfigurationResultCallback)(void* client, CFArrayRef proxyList,
                                                       CFErrorRef error);
// https://developer.apple.com/documentation/cfnetwork/cfnetworkexecuteproxyautoconfigurationurl(_:_:_:_:)
CFRunLoopSourceRef CFNetworkExecuteProxyAutoConfigurationURL(
    CFURLRef proxyAutoConfigURL, CFURLRef targetURL, CFProxyAutoConfigurationResultCallback cb,
    CFStreamClientContext* clientContext);
// https://developer.apple.com/documentation/cfnetwork/cfnetworkexecuteproxyautoconfigurationscript(_:_:_:_:)
CFRunLoopSourceRef CFNetworkExecuteProxyAutoConfigurationScript(
    CFStringRef proxyAutoConfigurationScript, CFURLRef targetURL,
    CFProxyAutoConfigurationResultCallback cb, CFStreamClientContext* clientContext);

// Keys and values of the dictionaries those give (Proxy Support).
extern const CFStringRef kCFProxyTypeKey;
// Read the type before the host and port: a direct or auto-configuration entry names no server to
// connect to.
extern const CFStringRef kCFProxyHostNameKey;
extern const CFStringRef kCFProxyPortNumberKey;
extern const CFStringRef kCFProxyUsernameKey;
extern const CFStringRef kCFProxyPasswordKey;
// This URL goes to CFNetworkExecuteProxyAutoConfigurationURL together with the target, and the
// callback then receives a further proxy list to read with these same keys.
extern const CFStringRef kCFProxyAutoConfigurationURLKey;
extern const CFStringRef kCFProxyAutoConfigurationJavaScriptKey;
extern const CFStringRef kCFProxyTypeNone;
extern const CFStringRef kCFProxyTypeHTTP;
// HTTPS here tells which target URLs the proxy serves. The connection to the proxy itself is plain
// HTTP, with a CONNECT request for the tunnel.
extern const CFStringRef kCFProxyTypeHTTPS;
extern const CFStringRef kCFProxyTypeSOCKS;
extern const CFStringRef kCFProxyTypeAutoConfigurationURL;
extern const CFStringRef kCFProxyTypeAutoConfigurationJavaScript;

#ifdef __cplusplus
}
#endif
