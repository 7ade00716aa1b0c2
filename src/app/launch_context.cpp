/*
 * Gathers what the page is told at its start: the install folder, the copy already in it and the
 * release the user asked for, put into one JSON object and written out as an assignment script.
 * The requested release comes from hdiutil info: its text is cut into sections, the executable's
 * path is compared with the mount points in each, and the version is read from the matching
 * image's file name. A lookup that finds nothing passes an empty optional up, and the object then
 * holds null for it. No state is kept between calls.
 */
#include "app/launch_context.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/ascii.hpp"
#include "core/constants.hpp"
#include "core/release_version.hpp"
#include "install/bundle_version.hpp"
#include "system/places.hpp"
#include "system/processes.hpp"

namespace marovane {
namespace {

constexpr std::string_view IMAGE_NAME_PREFIX = "marovane_installer_";
// split looks for exactly this string, so the assertion stops a build in which a sign was added or
// lost by an edit.
constexpr std::string_view SECTION_SEPARATOR = "================================================";
static_assert(SECTION_SEPARATOR.size() == 48);

// The result goes into JSON, which has to be UTF-8, while a path may hold other bytes.
std::string text_of(const std::filesystem::path& path) { return repair_utf8(path.string()); }

// The parts are views into the text, which must outlive them. Empty parts are kept: "a", tab, tab,
// "b" split at the tab gives "a", "" and "b". The separator must not be empty, as an empty one is
// found at 0 each time and the loop would not end.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) {
      parts.push_back(text);
      return parts;
    }
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
}

std::vector<std::string_view> lines_of(std::string_view section) {
  std::vector<std::string_view> lines = split(section, "\n");
  for (std::string_view& line : lines) {
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
  }
  return lines;
}

// The first line that starts with "image-path" decides, even when it has no value. The cut is at
// the first colon only, so colons in the path survive: "image-path : /tmp/a:b.dmg" gives
// "/tmp/a:b.dmg".
std::optional<std::string> image_path_of(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (line.starts_with("image-path")) {
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) {
        return std::nullopt;
      }
      std::string value = trim(line.substr(colon + 1));
      return value.empty() ? std::nullopt : std::optional(value);
    }
  }
  return std::nullopt;
}

// Whether the mount point's components are the first components of the path.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& mount_point) {
  // A comparison by characters would put "/Volumes/Marovane 1/x" inside "/Volumes/Marovane"; by
  // components, "Marovane 1" and "Marovane" differ.
  auto p = path.begin();
  for (const auto& component : mount_point) {
    if (component.empty()) {
      continue;  // a trailing separator
    }
    if (p == path.end() || *p != component) {
      return false;
    }
    ++p;
  }
  return true;
}

// Tries each tab-separated field of each line, so it does not matter in which column the mount
// point stands.
bool runs_from(const std::vector<std::string_view>& lines,
               const std::filesystem::path& executable) {
  for (std::string_view line : lines) {
    for (std::string_view field : split(line, "\t")) {
      const std::string mount_point = trim(field);
      // The prefix test also keeps empty fields out: an empty mount point has no components to
      // compare, and lies_inside would answer true for it.
      if (mount_point.starts_with("/Volumes/") && lies_inside(executable, mount_point)) {
        return true;
      }
    }
  }
  return false;
}

// Looks at the last path component only, so a folder that happens to carry the image prefix does
// not count.
std::optional<std::string> version_of_image(std::string_view image_path) {
  const std::string name = std::filesystem::path(image_path).filename().string();
  return name.empty() ? std::nullopt : version_from_image_name(name);
}

}  // namespace

// Works on a lowercased copy and takes the digits and dots after the prefix.
// "Marovane_Installer_1.4.2.dmg" gives the run "1.4.2.", since the dot before "dmg" is taken too;
// the loop below drops it and "1.4.2" goes to is_release_version. The prefix may stand anywhere in
// the name.
std::optional<std::string> version_from_image_name(std::string_view name) {
  const std::string lowered = ascii_lowercase(name);
  const auto at = lowered.find(IMAGE_NAME_PREFIX);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  std::size_t end = at + IMAGE_NAME_PREFIX.size();
  const std::size_t begin = end;
  while (end < lowered.size() &&
         ((lowered[end] >= '0' && lowered[end] <= '9') || lowered[end] == '.')) {
    ++end;
  }
  std::string run = lowered.substr(begin, end - begin);
  while (!run.empty() && run.back() == '.') {
    run.pop_back();
  }
  return is_release_version(run) ? std::optional(run) : std::nullopt;
}

// An image whose mount point holds the executable settles the answer at once. The other images
// with a version in their name are collected only for the case after the loop, where the
// executable's path no longer leads to its image.
std::optional<std::string> requested_version_from_image_info(
    std::string_view info, const std::filesystem::path& executable) {
  std::vector<std::string> candidates;
  for (std::string_view section : split(info, SECTION_SEPARATOR)) {
    const std::vector<std::string_view> lines = lines_of(section);
    const std::optional<std::string> image_path = image_path_of(lines);
    if (!image_path) {
      continue;
    }
    // Returns even when this image's name has no version: the image is known, so another image's
    // name must not stand in for it.
    if (runs_from(lines, executable)) {
      return version_of_image(*image_path);
    }
    if (version_of_image(*image_path)) {
      candidates.push_back(*image_path);
    }
  }
  // A quarantined copy may run from a randomised location outside the image.
  if (executable.string().find("/AppTranslocation/") != std::string::npos &&
      candidates.size() == 1) {
    // Exactly one candidate is needed, because with two the path does not tell which image the
    // copy came from.
    return version_of_image(candidates.front());
  }
  return std::nullopt;
}

std::optional<std::string> find_requested_version(const Tools& tools) {
  const std::optional<std::filesystem::path> executable = executable_path();
  if (!executable) {
    return std::nullopt;
  }
  const std::optional<std::string> info = run_capturing_stdout(tools.hdiutil, {"info"});
  if (!info) {
    return std::nullopt;
  }
  // The repaired text is a temporary that lasts until this call returns. The views into it are
  // gone by then, and the result owns its string.
  return requested_version_from_image_info(repair_utf8(*info), *executable);
}

std::filesystem::path default_install_folder() {
  if (::access("/Applications", W_OK) == 0) {
    return "/Applications";
  }
  if (const char* home = std::getenv("HOME")) {
    return std::filesystem::path(home) / "Applications";
  }
  return "/Applications";
}

std::optional<InstalledCopy> find_installed_copy(const std::filesystem::path& folder,
                                                 const Tools& tools) {
  const std::filesystem::path bundle = folder / BUNDLE_NAME;
  struct stat status;
  // Checked before read_bundle_version so that a folder without the application does not cost a
  // plutil run. stat follows links, so a link to a regular file passes.
  if (::stat((bundle / "Contents/Info.plist").c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  std::optional<std::string> version = read_bundle_version(tools, bundle);
  if (!version) {
    return std::nullopt;
  }
  return InstalledCopy{std::move(*version), folder};
}

Json build_launch_context(const Tools& tools) {
  const std::filesystem::path folder = default_install_folder();
  const std::optional<InstalledCopy> installed = find_installed_copy(folder, tools);
  const std::optional<std::string> requested = find_requested_version(tools);
  // Both arms of each conditional are made Json so that they share one type, and a missing value
  // is written as null instead of being left out.
  return Json{
      {"platform", PAGE_PLATFORM},
      {"mode", "install"},
      {"dir", text_of(folder)},
      {"requiredBytes", REQUIRED_BYTES},
      {"installed", installed
                        ? Json{{"version", installed->version}, {"dir", text_of(installed->dir)}}
                        : Json(nullptr)},
      {"requestedVersion", requested ? Json(*requested) : Json(nullptr)},
  };
}

std::string launch_context_script(const Json& context) {
  return "window.MAROVANE_INSTALLER = " + write_json(context) + ";";
}

}  // namespace marovane
