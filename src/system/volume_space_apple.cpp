#include <CoreFoundation/CoreFoundation.h>
#include <sys/mount.h>

#include <cstdint>

#include "core/cf_handle_apple.hpp"
#include "system/volume_space.hpp"

namespace marovane {
namespace {

// The volume's capacity "for important usage": what the Finder shows, since on
// APFS it counts the space the system would purge to make room for something
// the user asked for. (The key is the CoreFoundation twin of
// NSURLVolumeAvailableCapacityForImportantUsageKey.)
std::optional<std::uint64_t> important_usage_bytes(const std::filesystem::path& existing) {
  const std::string& text = existing.native();
  CfHandle<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
      static_cast<CFIndex>(text.size()), true));
  if (!url) {
    return std::nullopt;
  }
  CFTypeRef raw = nullptr;
  if (!CFURLCopyResourcePropertyForKey(url.get(), kCFURLVolumeAvailableCapacityForImportantUsageKey,
                                       &raw, nullptr)) {
    return std::nullopt;
  }
  CfHandle<CFTypeRef> value(raw);
  std::int64_t bytes = -1;
  if (!value || CFGetTypeID(value.get()) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberSInt64Type, &bytes) ||
      bytes < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(bytes);
}

// statfs, not statvfs: statvfs's block counts are 32-bit on macOS and wrap on
// large volumes.
std::optional<std::uint64_t> statfs_available_bytes(const std::filesystem::path& existing) {
  struct statfs volume;
  if (::statfs(existing.c_str(), &volume) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_bsize;
}

}  // namespace

std::optional<std::uint64_t> volume_available_bytes(const std::filesystem::path& existing) {
  if (auto bytes = important_usage_bytes(existing)) {
    return bytes;
  }
  return statfs_available_bytes(existing);
}

}  // namespace marovane
