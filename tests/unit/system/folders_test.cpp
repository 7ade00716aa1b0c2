/*
 * Checks that the temporary folder comes from TMPDIR for an absolute path and otherwise equals the
 * answer given with TMPDIR unset.
 */
#include "system/folders.hpp"

#include <gtest/gtest.h>

#include "test_support/scoped_env.hpp"

namespace marovane {
namespace {

TEST(TemporaryFolder, TakesTmpdirOnlyWhenItIsAbsolute) {
  std::filesystem::path fallback;
  {
    // The fallback is asked for rather than written down, so the relative and empty cases below do
    // not depend on one system's path.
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

}  // namespace
}  // namespace marovane
