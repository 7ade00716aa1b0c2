// Security: certificates, the SSL policy and trust evaluation, as documented
// on developer.apple.com.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// Certificate data and a host name become a certificate and an SSL policy, which together make the
// trust object that is then evaluated. The caller owns each of these objects and releases it.
typedef struct __SecCertificate* SecCertificateRef;
typedef struct __SecPolicy* SecPolicyRef;
typedef struct __SecTrust* SecTrustRef;

// Success is zero for an OSStatus, the reverse of SecTrustEvaluateWithError, which returns true
// when the chain is trusted.
enum { errSecSuccess = 0 };

// https://developer.apple.com/documentation/security/1396073-seccertificatecreatewithdata
SecCertificateRef SecCertificateCreateWithData(CFAllocatorRef allocator, CFDataRef data);
// https://developer.apple.com/documentation/security/1392592-secpolicycreatessl
SecPolicyRef SecPolicyCreateSSL(Boolean server, CFStringRef hostname);
// https://developer.apple.com/documentation/security/1401555-sectrustcreatewithcertificates
OSStatus SecTrustCreateWithCertificates(CFTypeRef certificates, CFTypeRef policies,
                                        SecTrustRef* trust);
// https://developer.apple.com/documentation/security/2980705-sectrustevaluatewitherror
bool SecTrustEvaluateWithError(SecTrustRef trust, CFErrorRef* error);

#ifdef __cplusplus
}
#endif
