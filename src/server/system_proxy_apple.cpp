/*
 * Reads the proxy settings of macOS and passes them on in plain types. system_proxy_for copies the
 * settings and the system's list for the URL, converts the CoreFoundation values into a
 * SystemProxyAnswer and leaves the choice to translate_system_proxies. When that meets a PAC
 * entry, it calls back into run_auto_configuration, which blocks the caller while a second thread
 * runs a run loop until the script has answered or the limit has passed. Dictionary values of an
 * unexpected type are treated as absent.
 */
#include <CFNetwork/CFNetwork.h>
#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <thread>

#include "core/cf_handle_apple.hpp"
#include "server/system_proxy.hpp"
#include "server/system_proxy_answer.hpp"

namespace marovane {
namespace {

// How long fetching and running a proxy auto-configuration file may take.
constexpr CFTimeInterval AUTO_CONFIGURATION_LIMIT_SECONDS = 5.0;

// The dictionary's values, read only when they have the expected type.
std::optional<std::string> string_value(CFTypeRef value) {
  // The null test must come first, because CFGetTypeID may not be given null.
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) {
    return std::nullopt;
  }
  const auto text = static_cast<CFStringRef>(value);
  // The length counts UTF-16 units, each of which may need several UTF-8 bytes, so the buffer is
  // sized for the worst case plus the terminating NUL.
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8)) {
    return std::nullopt;
  }
  // The text usually fills only part of the buffer; this cuts it at the NUL that the successful
  // call wrote.
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// CFNumberGetValue reports failure when the number does not fit an int exactly, so 80.5 or five
// billion gives nothing, not an approximation.
std::optional<int> number_value(CFTypeRef value) {
  int number = 0;
  if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &number)) {
    return std::nullopt;
  }
  return number;
}

// A URL value, or a string holding one.
std::string url_value(CFTypeRef value) {
  if (value != nullptr && CFGetTypeID(value) == CFURLGetTypeID()) {
    // The string belongs to the URL and is not released here; string_value copies its text.
    return string_value(CFURLGetString(static_cast<CFURLRef>(value))).value_or("");
  }
  return string_value(value).value_or("");
}

// Text that cannot be parsed as a URL gives an empty handle, which both callers test before use.
CfHandle<CFURLRef> make_url(std::string_view text) {
  return CfHandle<CFURLRef>(
      CFURLCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                           static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, nullptr));
}

SystemProxyEntry entry_of(CFDictionaryRef proxy) {
  using Kind = SystemProxyEntry::Kind;
  const auto value = [&](CFStringRef key) { return CFDictionaryGetValue(proxy, key); };
  SystemProxyEntry entry;
  const CFTypeRef type = value(kCFProxyTypeKey);
  const auto is = [&](CFStringRef kind) {
    // Compares the text of the type, not the pointer, so an equal string at another address still
    // matches.
    return type != nullptr && CFGetTypeID(type) == CFStringGetTypeID() &&
           CFStringCompare(static_cast<CFStringRef>(type), kind, 0) == kCFCompareEqualTo;
  };
  if (is(kCFProxyTypeNone)) {
    entry.kind = Kind::Direct;
  } else if (is(kCFProxyTypeHTTP)) {
    entry.kind = Kind::Http;
  } else if (is(kCFProxyTypeHTTPS)) {
    entry.kind = Kind::Https;
  } else if (is(kCFProxyTypeSOCKS)) {
    entry.kind = Kind::Socks;
  } else if (is(kCFProxyTypeAutoConfigurationURL)) {
    entry.kind = Kind::AutoConfigurationUrl;
    entry.auto_configuration = url_value(value(kCFProxyAutoConfigurationURLKey));
  } else if (is(kCFProxyTypeAutoConfigurationJavaScript)) {
    entry.kind = Kind::AutoConfigurationScript;
    entry.auto_configuration =
        string_value(value(kCFProxyAutoConfigurationJavaScriptKey)).value_or("");
  } else {
    // A missing type, or one that is not a string, ends here too, and the translation passes the
    // entry over.
    entry.kind = Kind::Other;
  }
  // Read for every kind: an absent key gives an empty string or no port, and a host left empty
  // makes an HTTP or SOCKS entry unusable.
  entry.host = string_value(value(kCFProxyHostNameKey)).value_or("");
  entry.port = number_value(value(kCFProxyPortNumberKey));
  entry.username = string_value(value(kCFProxyUsernameKey)).value_or("");
  entry.password = string_value(value(kCFProxyPasswordKey)).value_or("");
  return entry;
}

std::vector<SystemProxyEntry> entries_of(CFArrayRef list) {
  std::vector<SystemProxyEntry> entries;
  for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
    const CFTypeRef item = CFArrayGetValueAtIndex(list, i);
    // Items that are not dictionaries are skipped. The others keep their order, which matters
    // because the first usable entry wins.
    if (item != nullptr && CFGetTypeID(item) == CFDictionaryGetTypeID()) {
      entries.push_back(entry_of(static_cast<CFDictionaryRef>(item)));
    }
  }
  return entries;
}

// What the PAC callback hands back to the thread that runs the run loop.
// Touched only by that thread (the callback runs on it, inside its run loop).
struct AutoConfigurationResult {
  bool done = false;
  // Stays in place when the limit passes without a callback, and so becomes the reason in the log.
  Result<std::vector<SystemProxyEntry>> entries = Failure{"it did not answer in time"};
};

void on_auto_configuration(void* client, CFArrayRef proxies, CFErrorRef error) {
  auto* result = static_cast<AutoConfigurationResult*>(client);
  // Set on failure as well, since it ends the waiting loop whatever the outcome.
  result->done = true;
  if (error != nullptr || proxies == nullptr) {
    // CFErrorCopyDescription hands over ownership, so its result goes into a handle, unlike the
    // borrowed values read elsewhere.
    CfHandle<CFStringRef> description(error != nullptr ? CFErrorCopyDescription(error) : nullptr);
    result->entries = Failure{description ? string_value(description.get()).value_or("failed")
                                          : std::string("failed")};
  } else {
    result->entries = entries_of(proxies);
  }
  // Makes CFRunLoopRunInMode return at once; otherwise the thread could sit out the rest of the
  // limit.
  CFRunLoopStop(CFRunLoopGetCurrent());
}

// Fetches and runs the PAC of the entry for target on a thread of its own,
// whose run loop serves the system's source, for at most the limit.
Result<std::vector<SystemProxyEntry>> run_auto_configuration(const SystemProxyEntry& entry,
                                                             CFURLRef target) {
  // Lives on the caller's stack, and the PAC context holds a bare pointer to it, so the thread has
  // to be joined before this function returns.
  AutoConfigurationResult result;
  std::thread runner([&] {
    CFStreamClientContext context{0, &result, nullptr, nullptr, nullptr};
    CfHandle<CFRunLoopSourceRef> source;
    // Declared outside the branches so that the script or address is held until the run loop is
    // finished with the source.
    CfHandle<CFStringRef> script;
    CfHandle<CFURLRef> pac_url;
    if (entry.kind == SystemProxyEntry::Kind::AutoConfigurationUrl) {
      pac_url = make_url(entry.auto_configuration);
      if (!pac_url) {
        result.entries = Failure{"its address is not a URL"};
        return;
      }
      source.reset(CFNetworkExecuteProxyAutoConfigurationURL(pac_url.get(), target,
                                                             on_auto_configuration, &context));
    } else {
      script.reset(CFStringCreateWithBytes(
          kCFAllocatorDefault, reinterpret_cast<const UInt8*>(entry.auto_configuration.data()),
          static_cast<CFIndex>(entry.auto_configuration.size()), kCFStringEncodingUTF8, false));
      if (!script) {
        result.entries = Failure{"its script is not text"};
        return;
      }
      source.reset(CFNetworkExecuteProxyAutoConfigurationScript(script.get(), target,
                                                                on_auto_configuration, &context));
    }
    // Without a source the run loop would have nothing to wait for and no callback would come.
    if (!source) {
      result.entries = Failure{"it could not be started"};
      return;
    }
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    CFRunLoopAddSource(loop, source.get(), kCFRunLoopDefaultMode);
    // A fixed end point, so a stray return does not restart the limit: after one at 2 seconds, the
    // next wait is at most 3.
    const CFAbsoluteTime deadline = CFAbsoluteTimeGetCurrent() + AUTO_CONFIGURATION_LIMIT_SECONDS;
    while (!result.done) {
      const CFTimeInterval left = deadline - CFAbsoluteTimeGetCurrent();
      if (left <= 0) {
        break;
      }
      // Returns when the callback stops the loop, at the limit, or when the
      // source finishes; a stray return goes round again.
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, left, false);
    }
    // Nothing may call back into `result` after this thread has gone.
    CFRunLoopSourceInvalidate(source.get());
    CFRunLoopRemoveSource(loop, source.get(), kCFRunLoopDefaultMode);
  });
  runner.join();
  // The join has ended the thread's writes, so the result can be read here without a lock.
  return std::move(result.entries);
}

std::string host_of(std::string_view url) {
  const std::size_t start = url.find("://");
  std::string_view rest = start == std::string_view::npos ? url : url.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  if (rest.starts_with("[")) {
    // Without a closing bracket the count becomes huge, and substr then takes all that follows the
    // opening one.
    return std::string(rest.substr(1, rest.find(']') - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace

std::optional<ProxySettings> system_proxy_for(std::string_view url, const ProxyLog& log) {
  CfHandle<CFDictionaryRef> settings(CFNetworkCopySystemProxySettings());
  CfHandle<CFURLRef> target = make_url(url);
  // Without settings or a parsable URL the requests go direct, and no log line is written.
  if (!settings || !target) {
    return std::nullopt;
  }
  CfHandle<CFArrayRef> proxies(CFNetworkCopyProxiesForURL(target.get(), settings.get()));
  SystemProxyAnswer answer;
  // If the system gives no list, the entries stay empty, which the translation reads as direct.
  if (proxies) {
    answer.entries = entries_of(proxies.get());
  }
  const CFTypeRef list = CFDictionaryGetValue(settings.get(), kCFNetworkProxiesExceptionsList);
  if (list != nullptr && CFGetTypeID(list) == CFArrayGetTypeID()) {
    const auto array = static_cast<CFArrayRef>(list);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      if (auto pattern = string_value(CFArrayGetValueAtIndex(array, i))) {
        answer.exceptions.push_back(std::move(*pattern));
      }
    }
  }
  // The setting is stored as a number; when it is missing, 0 stands for off.
  answer.exclude_simple_hostnames =
      number_value(CFDictionaryGetValue(settings.get(), kCFNetworkProxiesExcludeSimpleHostnames))
          .value_or(0) != 0;
  return translate_system_proxies(
      host_of(url), answer,
      [&](const SystemProxyEntry& entry) { return run_auto_configuration(entry, target.get()); },
      log);
}

}  // namespace marovane
