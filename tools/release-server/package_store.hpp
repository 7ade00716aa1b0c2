// The packages the server offers: the files "marovane-{version}.dmg" in one
// folder, read afresh on every request so tests may add or change files while
// the server runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane::release_server {

struct PackageFile {
  std::string version;
  std::string filename;
  std::uint64_t size_bytes = 0;
  std::string sha256;        // lowercase hex
  std::string published_at;  // the file's modification time, ISO 8601 UTC
};

// Orders release versions: dot-separated parts, numeric parts by value,
// others by their text; a version that is a prefix of another sorts first.
bool version_less(const std::string& a, const std::string& b);

// Thread-safe: the digest cache is guarded by mutex_; any worker thread may call.
class PackageStore {
 public:
  // An empty folder path means no packages.
  explicit PackageStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }

  // Every package, newest first. Digests are computed once per file (by name,
  // size and modification time) and cached.
  Result<std::vector<PackageFile>> list();

  // The text of "releases.json" in the folder when there is one.
  std::optional<std::string> releases_document() const;

  // The path of a plain file directly in the folder, for the download route;
  // nothing for names with a path separator, "..", a leading dot, or no such file.
  std::optional<std::filesystem::path> file(const std::string& name) const;

 private:
  struct CachedDigest {
    std::uint64_t size;
    std::int64_t mtime;
    std::string sha256;
  };

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, CachedDigest> digests_;  // guarded by mutex_
};

// The downloads document for the given packages (newest first).
Json downloads_document(const std::vector<PackageFile>& packages, const std::string& platform,
                        const std::string& base_url);

}  // namespace marovane::release_server
