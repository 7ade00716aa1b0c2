// macOS: the executable's path comes from dyld; the per-user temporary folder
// from confstr; the space left is the volume's capacity for important usage.
#include <CoreFoundation/CoreFoundation.h>
#include <mach-o/dyld.h>
#include <sys/mount.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/cf_handle_apple.hpp"
#include "system/places.hpp"
#include "system/places_platform.hpp"

namespace marovane {

// dyld gives the path the executable was started by, which may hold symbolic
// links or "." and ".." segments: realpath makes it the one real path that
// the mount points of attached disk images are compared with.
std::optional<std::filesystem::path> executable_path() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // fails, telling the size needed
  std::string given(size, '\0');
  if (size == 0 || _NSGetExecutablePath(given.data(), &size) != 0) {
    return std::nullopt;
  }
  given.resize(given.find('\0'));
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(given.c_str(), nullptr),
                                                         &std::free);
  if (!real) {
    return std::nullopt;
  }
  return std::filesystem::path(real.get());
}

std::optional<std::filesystem::path> user_temporary_folder() {
  char buffer[1024];
  if (const size_t n = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer);
      n > 0 && n <= sizeof buffer) {
    return std::filesystem::path(buffer);
  }
  return std::nullopt;
}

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
