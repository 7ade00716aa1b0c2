// Places found through the system: the temporary folder, and the space left.
#include "system/places.hpp"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

TEST(TemporaryFolder, TakesTmpdirOnlyWhenItIsAbsolute) {
  std::filesystem::path fallback;
  {
    ScopedEnv unset("TMPDIR", std::nullopt);
    fallback = temporary_folder();
  }
  ASSERT_TRUE(fallback.is_absolute()) << fallback;
  const std::pair<const char*, std::filesystem::path> cases[] = {
      {"/var/folders/x y/T/", "/var/folders/x y/T/"},
      {"-o", fallback},
      {"tmp", fallback},
      {"./tmp", fallback},
      {"", fallback},
  };
  for (const auto& [tmpdir, expected] : cases) {
    ScopedEnv set("TMPDIR", tmpdir);
    EXPECT_EQ(temporary_folder(), expected) << tmpdir;
  }
}

TEST(FreeSpace, MeasuresTheNearestExistingAncestor) {
  TempDir dir;
  struct statvfs volume;
  ASSERT_EQ(::statvfs(dir.path().c_str(), &volume), 0);
  const auto missing = free_space(dir.path() / "Missing/Deeper");
  ASSERT_TRUE(missing);
  // The volume's free space moves with other tests; the same order of magnitude will do.
  const double expected = static_cast<double>(volume.f_bavail) * volume.f_frsize;
  EXPECT_NEAR(static_cast<double>(*missing), expected, expected * 0.05 + 1e8);
  EXPECT_TRUE(free_space("/"));
}

TEST(FreeSpace, HasNoAnswerWithoutAnExistingAncestor) {
  EXPECT_FALSE(free_space(""));
  EXPECT_FALSE(free_space("no-such-relative-folder/x"));
}

}  // namespace
}  // namespace marovane
