/*
 * Puts a server's chain before the Security framework and turns the verdict into a Status. The DER
 * entries become certificate objects in the same order, an SSL policy carries the host name, and a
 * trust object made from both is evaluated. A step that cannot be set up counts as a refusal, just
 * like a negative verdict.
 */
#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <string>

#include "pinning/system_trust.hpp"
#include "core/cf_handle_apple.hpp"

namespace marovane {
namespace {

Status refused(std::string_view reason) {
  return Failure{std::string(UNTRUSTED_SERVER_CERTIFICATE) + ": " + std::string(reason)};
}

std::string text_of(CFStringRef text) {
  if (text == nullptr) {
    return {};
  }
  // Room for the longest possible UTF-8 form and its terminating NUL; the resize below cuts off
  // the NUL and the unused tail.
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8)) {
    return {};
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

}  // namespace

// SecTrustEvaluateWithError blocks while the system fetches what it needs;
// callers are the HTTP workers, never the main thread.
Status system_trust_accepts(const CertificateChain& chain, std::string_view host) {
  if (chain.empty()) {
    return refused("no certificate");
  }
  CfHandle<CFMutableArrayRef> certificates(CFArrayCreateMutable(
      kCFAllocatorDefault, static_cast<CFIndex>(chain.size()), &kCFTypeArrayCallBacks));
  if (!certificates) {
    return refused("out of memory");
  }
  for (const std::vector<unsigned char>& der : chain) {
    CfHandle<CFDataRef> data(
        CFDataCreate(kCFAllocatorDefault, der.data(), static_cast<CFIndex>(der.size())));
    // Failed data creation and bytes that are not a certificate both end in a null certificate, so
    // one test covers the two.
    CfHandle<SecCertificateRef> certificate(
        data ? SecCertificateCreateWithData(kCFAllocatorDefault, data.get()) : nullptr);
    if (!certificate) {
      return refused("unreadable certificate");
    }
    CFArrayAppendValue(certificates.get(), certificate.get());  // the array retains it
  }

  CfHandle<CFStringRef> name(CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const std::uint8_t*>(host.data()),
      static_cast<CFIndex>(host.size()), kCFStringEncodingUTF8, false));
  // true asks for the rules for a server's certificate, and the name has it matched against the
  // host. A host that is not valid UTF-8 gives no name, hence no policy and a refusal.
  CfHandle<SecPolicyRef> policy(name ? SecPolicyCreateSSL(true, name.get()) : nullptr);
  if (!policy) {
    return refused("the check could not be set up");
  }
  SecTrustRef raw_trust = nullptr;
  const OSStatus created =
      SecTrustCreateWithCertificates(certificates.get(), policy.get(), &raw_trust);
  // The handle takes the object before the status is tested, so it is held on the failure path
  // too.
  CfHandle<SecTrustRef> trust(raw_trust);
  if (created != errSecSuccess || !trust) {
    return refused("the check could not be set up (" + std::to_string(created) + ")");
  }
  CFErrorRef raw_error = nullptr;
  const bool trusted = SecTrustEvaluateWithError(trust.get(), &raw_error);
  CfHandle<CFErrorRef> error(raw_error);
  if (!trusted) {
    if (!error) {
      return refused("refused by the system");
    }
    CfHandle<CFStringRef> description(CFErrorCopyDescription(error.get()));
    std::string reason = text_of(description.get());
    // The description may be absent or fail to convert; the error's number then stands in, so the
    // refusal still gives a reason.
    if (reason.empty()) {
      reason = "error " + std::to_string(CFErrorGetCode(error.get()));
    }
    return refused(reason);
  }
  return Ok{};
}

}  // namespace marovane
