/*
 * Checks how the facts handed to the page at launch are worked out: the version asked for, the
 * folder to install into and the copy already there, and then how they are written as a script.
 * The requested version comes from the name of the disk image the installer runs from, which is
 * found by matching the executable's path against a text listing of attached images. The installed
 * copy's version comes from running plutil, replaced here by a shell script. Anything that cannot
 * be determined ends as an empty optional, and as null in the page's context.
 */
#include "app/launch_context.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

TEST(VersionFromImageName, FindsTheReleaseAfterThePrefix) {
  // The prefix matches in any case and may follow other text, and what comes after the version,
  // such as " (1)", is ignored. A version has two to four parts, so "7" and "1.2.3.4.5" are
  // refused, as are an empty part and the six-digit "123456".
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Marovane_Installer_1.5.13.dmg", "1.5.13"},
      {"marovane_installer_2.0 (1).dmg", "2.0"},
      {"MAROVANE_INSTALLER_1.2.3.4.dmg", "1.2.3.4"},
      {"x-marovane_installer_1.2.dmg", "1.2"},
      {"marovane_installer_7.dmg", std::nullopt},
      {"marovane_installer_1..2.dmg", std::nullopt},
      {"marovane_installer_.1.2.dmg", std::nullopt},
      {"marovane_installer_123456.1.dmg", std::nullopt},
      {"marovane_installer_1.2.3.4.5.dmg", std::nullopt},
      {"marovane-1.5.13.dmg", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, version] : cases) {
    EXPECT_EQ(version_from_image_name(name), version) << name;
  }
}

// Builds one image's block of the listing, with tabs between the device columns. The mount line
// ends in "\r\n", so the parser has to drop the carriage return before comparing paths.
std::string section(const std::string& image, const std::string& mount) {
  return "================================================\n"
         "image-path      : " +
         image +
         "\n"
         "shadow-path     : <none>\n"
         "/dev/disk4\tGUID_partition_scheme\t\n"
         "/dev/disk4s1\tApple_HFS\t" +
         mount + "\r\n";
}

TEST(RequestedVersion, WalksTheAttachedImages) {
  const std::string header = "framework       : 671.40.2\ndriver          : 671.40.2\n";
  const std::string own =
      section("/Users/a/Downloads/Marovane_Installer_1.6.0.dmg", "/Volumes/Marovane Installer");
  const std::string other =
      section("/Users/a/Downloads/marovane_installer_1.5.12.dmg", "/Volumes/Other");
  const std::string third =
      section("/Users/a/Downloads/marovane_installer_1.5.11.dmg", "/Volumes/Third");
  const std::string unnamed = section("/Users/a/Downloads/tools.dmg", "/Volumes/Tools");
  const std::filesystem::path from_image =
      "/Volumes/Marovane Installer/Install Marovane.app/Contents/MacOS/installer";
  const std::filesystem::path translocated =
      "/private/var/folders/x/T/AppTranslocation/ABC/d/Install "
      "Marovane.app/Contents/MacOS/installer";
  struct Case {
    std::string info;
    std::filesystem::path executable;
    std::optional<std::string> expected;
  };
  // An image whose mount holds the executable wins even when listed second, giving 1.6.0. A
  // translocated executable lies under no listed mount, so a version is taken only if exactly one
  // image name carries one: 1.5.12 in the second row, nothing in the third. An executable in
  // /Applications gets none. "/Volumes/Marovane" is a text prefix of the executable's path but not
  // a parent folder, so it does not match.
  const Case cases[] = {
      {header + other + own, from_image, "1.6.0"},
      {header + unnamed + other, translocated, "1.5.12"},
      {header + other + third, translocated, std::nullopt},
      {header + other, "/Applications/Install Marovane.app/Contents/MacOS/installer", std::nullopt},
      {header, from_image, std::nullopt},
      {header + section("/x/tools.dmg", "/Volumes/Marovane Installer"), from_image, std::nullopt},
      {header + section("/x/marovane_installer_2.0.dmg", "/Volumes/Marovane"), from_image,
       std::nullopt},
      {"", from_image, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(requested_version_from_image_info(c.info, c.executable), c.expected) << c.info;
  }
}

TEST(DefaultInstallFolder, FallsBackToTheHomeApplicationsFolder) {
  // The result depends on the real /Applications, and the fallback is reached only when that
  // folder is not writable.
  if (::access("/Applications", W_OK) == 0) {
    GTEST_SKIP() << "/Applications is writable here";
  }
  {
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(default_install_folder(), "/home/someone/Applications");
  }
  ScopedEnv no_home("HOME", std::nullopt);
  // With no home folder to fall back to, /Applications is returned although it cannot be written.
  EXPECT_EQ(default_install_folder(), "/Applications");
}

TEST(InstalledCopy, IsReadWithPlutilFromTheBundle) {
  TempDir dir;
  const Tools tools = Tools::in(dir.path() / "tools");
  std::filesystem::create_directories(dir.path() / "tools");
  // A plutil stand-in that prints whatever the test wants and ends with `status`.
  const std::filesystem::path script = dir.path() / "tools/plutil";
  // The output becomes printf's format string, so "\\n" here reaches the script as \n and is
  // printed as a newline.
  const auto write_plutil = [&](const std::string& output, int status = 0) {
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // before it is run.
    std::ofstream(script) << "#!/bin/sh\nprintf '" << output << "'\nexit " << status << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  };
  const std::filesystem::path folder = dir.path() / "Applications";
  EXPECT_FALSE(find_installed_copy(folder, tools));  // no bundle
  // This makes Info.plist itself a folder, so the path exists but is not a file to read.
  std::filesystem::create_directories(folder / "Marovane.app/Contents/Info.plist");
  write_plutil("1.5.12\\n");
  EXPECT_FALSE(find_installed_copy(folder, tools));  // Info.plist is a folder
  std::filesystem::remove(folder / "Marovane.app/Contents/Info.plist");
  std::ofstream(folder / "Marovane.app/Contents/Info.plist") << "<plist/>";
  const auto copy = find_installed_copy(folder, tools);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->version, "1.5.12");
  EXPECT_EQ(copy->dir, folder);
  write_plutil("  \\n");
  EXPECT_FALSE(find_installed_copy(folder, tools));
  // Octal 377 is the byte 0xFF, which cannot occur in UTF-8, so the output is refused as a
  // version.
  write_plutil("\\377\\n");
  EXPECT_FALSE(find_installed_copy(folder, tools));
  write_plutil("1.5.12\\n", 1);  // plutil's refusal is not a version
  EXPECT_FALSE(find_installed_copy(folder, tools));
  std::filesystem::remove(script);
  EXPECT_FALSE(find_installed_copy(folder, tools));
}

TEST(LaunchContextScript, IsTheExactAssignment) {
  const Json context{{"platform", "macos"},    {"mode", "install"},
                     {"dir", "/Applications"}, {"requiredBytes", 1610612736},
                     {"installed", nullptr},   {"requestedVersion", nullptr}};
  // The members come out sorted by name, whatever order they were given in above.
  EXPECT_EQ(launch_context_script(context),
            "window.MAROVANE_INSTALLER = "
            "{\"dir\":\"/Applications\",\"installed\":null,\"mode\":\"install\","
            "\"platform\":\"macos\",\"requestedVersion\":null,\"requiredBytes\":1610612736};");
}

TEST(LaunchContext, HasExactlyTheContextMembers) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  // The tools folder does not exist, so neither plutil nor an image listing is available and both
  // lookups must end in null instead of failing the launch.
  const Json context = build_launch_context(Tools::in(dir.path() / "missing-tools"));
  EXPECT_EQ(context.size(), 6u);
  EXPECT_EQ(context["platform"], "macos");
  EXPECT_EQ(context["mode"], "install");
  EXPECT_EQ(context["requiredBytes"], 1610612736u);
  EXPECT_TRUE(context["installed"].is_null());
  EXPECT_TRUE(context["requestedVersion"].is_null());
}

}  // namespace
}  // namespace marovane
