// CFNetwork: the system's proxy settings, as documented on developer.apple.com.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// https://developer.apple.com/documentation/cfnetwork/1426754-cfnetworkcopysystemproxysettings
CFDictionaryRef CFNetworkCopySystemProxySettings(void);

// Keys of that dictionary (Global Proxy Settings Constants).
extern const CFStringRef kCFNetworkProxiesHTTPSEnable;
extern const CFStringRef kCFNetworkProxiesHTTPSProxy;
extern const CFStringRef kCFNetworkProxiesHTTPSPort;
extern const CFStringRef kCFNetworkProxiesExceptionsList;
extern const CFStringRef kCFNetworkProxiesExcludeSimpleHostnames;

#ifdef __cplusplus
}
#endif
