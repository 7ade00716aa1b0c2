/*
 * Adds up the sizes in a folder tree, keeping for each folder, by inode, what the last listing
 * found so that later measures can skip work. measure() stamps the time and turn that the whole
 * walk shares, then folder_size() recurses through open descriptors. A folder is either answered
 * from its stored total or listed again, and in a listing a settled file is counted without
 * another stat. The savings need repeated calls on the same object, since a first measure looks at
 * every entry.
 */
#include "install/staged_size.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace marovane {
namespace {

// A folder changed less than this long before it was listed may still have
// changed within the same tick of the file system's clock after the listing.
constexpr std::int64_t SETTLE_SECONDS = 2;

}  // namespace

struct StagedSize::Folder {
  struct File {
    std::uint64_t size = 0;
    std::uint64_t seen_turn = 0;  // the measure that last looked at it
    // Once true it stays so while the name keeps turning up in listings.
    bool settled = false;
  };
  // No ordinary change time is -1, so a new Folder is listed the first time.
  std::int64_t ctime = -1;
  std::int64_t listed_at = 0;
  std::uint64_t files_total = 0;  // of the files, as of the last listing
  std::vector<std::string> subfolders;
  std::unordered_map<std::string, File> files;
};

// Defined here, where Folder is complete, because destroying the map's unique_ptr<Folder> needs
// the full type.
StagedSize::StagedSize() = default;
StagedSize::~StagedSize() = default;

std::uint64_t StagedSize::measure(const std::filesystem::path& root) {
  now_ = static_cast<std::int64_t>(std::time(nullptr));
  ++turn_;
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) return 0;
  if (!S_ISDIR(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? 0 : folder_size(fd, info);
}

// Closes dir_fd.
std::uint64_t StagedSize::folder_size(int dir_fd, const struct stat& info) {
  std::unique_ptr<Folder>& slot = folders_[static_cast<std::uint64_t>(info.st_ino)];
  if (!slot) slot = std::make_unique<Folder>();
  Folder& folder = *slot;
  const auto ctime = static_cast<std::int64_t>(info.st_ctime);
  // With ctime 100, a listing at 101 is not relied on and the folder is listed again; one at 102
  // is.
  const bool unchanged = folder.ctime == ctime && folder.listed_at - ctime >= SETTLE_SECONDS;

  std::uint64_t total = 0;
  const auto add_subfolder = [&](const char* name) {
    struct stat child_info {};
    if (::fstatat(dir_fd, name, &child_info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(child_info.st_mode)) {
      return;
    }
    const int child = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) total += folder_size(child, child_info);
  };

  // A change deeper down leaves this folder's ctime alone, so the subfolders are visited even when
  // its own total is reused.
  if (unchanged) {
    total = folder.files_total;
    for (const std::string& name : folder.subfolders) add_subfolder(name.c_str());
    ::close(dir_fd);
    return total;
  }

  // On success the stream owns dir_fd and closedir closes it; on failure it is still ours to
  // close.
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return 0;
  }
  // This ctime was read before the listing, so a later change shows up as a different time at the
  // next measure.
  folder.ctime = ctime;
  folder.listed_at = now_;
  folder.subfolders.clear();
  std::uint64_t files_total = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const auto known = folder.files.find(entry->d_name);
    if (known != folder.files.end() && known->second.settled) {
      known->second.seen_turn = turn_;
      files_total += known->second.size;
      continue;
    }
    struct stat entry_info {};
    if (::fstatat(dir_fd, entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(entry_info.st_mode)) {
      folder.subfolders.emplace_back(name);
      const int child =
          ::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) total += folder_size(child, entry_info);
      continue;
    }
    const auto size = static_cast<std::uint64_t>(entry_info.st_size);
    files_total += size;
    if (known != folder.files.end()) {
      Folder::File& file = known->second;
      // Looked at on the previous measure too, and still the same size.
      file.settled = file.seen_turn + 1 == turn_ && file.size == size;
      // Stored only after the comparison, which needs the previous values: 4096 bytes on turns 5
      // and 6 settles the file, and turn 7 skips its stat.
      file.size = size;
      file.seen_turn = turn_;
    } else {
      folder.files.emplace(std::string(name), Folder::File{size, turn_, false});
    }
  }
  ::closedir(dir);
  // Names that went away are forgotten.
  std::erase_if(folder.files, [&](const auto& entry) { return entry.second.seen_turn != turn_; });
  // Subfolder sizes stay out of the stored total, as they are measured afresh each time.
  folder.files_total = files_total;
  return total + files_total;
}

}  // namespace marovane
