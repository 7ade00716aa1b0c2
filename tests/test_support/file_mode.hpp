// The permission bits a test reads back from what the code under test made.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace marovane {

// The permission bits (07777) of the entry at the path, not following a link;
// an entry that cannot be read fails the test.
inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

}  // namespace marovane
