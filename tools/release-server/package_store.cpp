/*
 * Scans the packages folder, describes each package file and builds the downloads document from
 * the result. list() takes the version from the file name, the size and date from stat and the
 * digest from the contents, then sorts with version_less so that the newest comes first;
 * downloads_document relies on that order. Hashing is the slow part, so digests are kept between
 * calls under mutex_. The other two lookups read the folder directly and share no changing state.
 */
#include "package_store.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/hex.hpp"
#include "core/openssl_handles.hpp"

namespace marovane::release_server {
namespace {

constexpr std::string_view PREFIX = "marovane-";
constexpr std::string_view SUFFIX = ".dmg";

// Empty parts are kept: "1." gives "1" and "", and an empty version gives one empty part. For the
// last part the count runs past the end, which substr cuts to what is left.
std::vector<std::string> split_version(const std::string& version) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    auto dot = version.find('.', start);
    parts.push_back(version.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// An empty part is not a number, so compare_part orders it as text.
bool all_digits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numeric parts compare by value without overflow: strip leading zeros, then
// the longer digit string is larger, else the text decides.
int compare_part(const std::string& a, const std::string& b) {
  // For "010" and "9" the trimmed texts are "10" and "9", and the longer one is larger. "0" and
  // "00" both trim to an empty text and are equal.
  if (all_digits(a) && all_digits(b)) {
    auto trim = [](const std::string& s) {
      auto first = s.find_first_not_of('0');
      return first == std::string::npos ? std::string() : s.substr(first);
    };
    std::string x = trim(a), y = trim(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
  }
  return a.compare(b);
}

std::string iso_utc(std::int64_t seconds) {
  // gmtime_r fills a local struct; gmtime shares one buffer, which worker threads would overwrite
  // for each other.
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Reads the file in pieces of 1 MiB, so memory use does not grow with the package. A read error is
// only noted in the loop, so that the descriptor is closed before the failure is returned.
Result<std::string> file_sha256(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{"cannot open " + path.string()};
  const openssl::MdCtxPtr ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::vector<unsigned char> buffer(1 << 20);
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  if (!ok) return Failure{"cannot read " + path.string()};
  return hex_lower(std::span<const unsigned char>(digest, length));
}

}  // namespace

bool version_less(const std::string& a, const std::string& b) {
  auto x = split_version(a), y = split_version(b);
  // The first differing part decides: "1.9" is less than "1.10" because 9 is less than 10. With no
  // difference the shorter one is less, as "1.2" before "1.2.0".
  for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    int order = compare_part(x[i], y[i]);
    if (order != 0) return order < 0;
  }
  return x.size() < y.size();
}

Result<std::vector<PackageFile>> PackageStore::list() {
  std::vector<PackageFile> packages;
  if (folder_.empty()) return packages;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder_, error);
  if (error) return Failure{"cannot read the packages folder " + folder_.string()};
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    // The prefix and suffix take 13 characters, so "marovane-.dmg" is skipped for its empty
    // version, while "marovane-1.2.dmg" gives "1.2".
    if (name.size() <= PREFIX.size() + SUFFIX.size() || !name.starts_with(PREFIX) ||
        !name.ends_with(SUFFIX)) {
      continue;
    }
    struct stat info {};
    // stat follows links, so a link to a regular file counts. A folder with a matching name, or a
    // file removed since the scan began, is left out without an error.
    if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    PackageFile package;
    package.version = name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    package.filename = name;
    package.size_bytes = static_cast<std::uint64_t>(info.st_size);
    package.published_at = iso_utc(info.st_mtim.tv_sec);
    // Nanoseconds, so that two writes within one second can still be told apart.
    std::int64_t mtime = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
    // Held while the file is hashed, so requests arriving together do not hash the same package
    // twice; the later one waits and finds the digest.
    std::lock_guard lock(mutex_);
    auto cached = digests_.find(name);
    if (cached != digests_.end() && cached->second.size == package.size_bytes &&
        cached->second.mtime == mtime) {
      package.sha256 = cached->second.sha256;
    } else {
      auto digest = file_sha256(entry.path());
      // One package that cannot be read fails the whole list.
      if (!digest) return Failure{digest.error()};
      package.sha256 = *digest;
      digests_[name] = CachedDigest{package.size_bytes, mtime, *digest};
    }
    packages.push_back(std::move(package));
  }
  // The arguments are swapped to sort in descending order.
  std::sort(packages.begin(), packages.end(), [](const PackageFile& a, const PackageFile& b) {
    return version_less(b.version, a.version);
  });
  return packages;
}

std::optional<std::string> PackageStore::releases_document() const {
  if (folder_.empty()) return std::nullopt;
  std::ifstream in(folder_ / "releases.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::filesystem::path> PackageStore::file(const std::string& name) const {
  // The leading dot rule also covers "." and "..". What remains is one path component, so the
  // joined path names an entry of the folder itself.
  if (folder_.empty() || name.empty() || name.starts_with('.') ||
      name.find_first_of("/\\") != std::string::npos) {
    return std::nullopt;
  }
  auto path = folder_ / name;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return path;
}

Json downloads_document(const std::vector<PackageFile>& packages, const std::string& platform,
                        const std::string& base_url) {
  auto artifact = [&](const PackageFile& package) {
    return Json{{"published_at", package.published_at},
                {"filename", package.filename},
                {"size_bytes", package.size_bytes},
                {"sha256", package.sha256},
                {"download_url", base_url + "/api/v1/installer/download/" + package.filename}};
  };
  // With no packages the document has these two empty members and no "version".
  Json document{{"artifacts", Json::object()}, {"previous", Json::array()}};
  if (packages.empty()) return document;
  document["version"] = packages.front().version;
  document["artifacts"][platform] = artifact(packages.front());
  // Starts at 1 because the first package is the current release. For 1.2, 1.1 and 1.0 the version
  // is "1.2" and "previous" holds 1.1 and 1.0.
  for (size_t i = 1; i < packages.size(); ++i) {
    document["previous"].push_back(Json{{"version", packages[i].version},
                                        {"published_at", packages[i].published_at},
                                        {"artifacts", {{platform, artifact(packages[i])}}}});
  }
  return document;
}

}  // namespace marovane::release_server
