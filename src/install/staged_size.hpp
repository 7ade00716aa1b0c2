// The size of a folder tree that another process is still writing, measured
// again and again at little cost: what has settled is not looked at again.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace marovane {

// Owned and used by one thread (the install worker while ditto copies).
//
// A folder whose status-change time is unchanged and was already some seconds
// old when it was last listed has the same entries as then: its files' total
// is reused and only its subfolders are visited. A folder that changed is
// listed again, but of its files only those first seen on the previous
// measure, or whose size changed between the last two, are looked at again;
// a file that kept its size for one whole turn counts that size from then on.
// So each measure costs one listing per changing folder, a look at each
// subfolder, and a look at each file still being written, not a look at
// every file. Sizes follow tree_size (lstat, links not followed, unreadable
// entries count 0); a file that grows again after it settled may be counted
// short until its folder changes, which only slows the progress shown.
class StagedSize {
 public:
  StagedSize();
  ~StagedSize();
  StagedSize(const StagedSize&) = delete;
  StagedSize& operator=(const StagedSize&) = delete;

  std::uint64_t measure(const std::filesystem::path& root);

 private:
  struct Folder;
  std::uint64_t folder_size(int dir_fd, const struct stat& info);

  std::int64_t now_ = 0;  // seconds, real time, at the start of the current measure
  std::uint64_t turn_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<Folder>> folders_;  // by inode
};

}  // namespace marovane
