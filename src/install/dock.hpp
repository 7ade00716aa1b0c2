// Pinning the installed application to the Dock. Install worker only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "system/places.hpp"

namespace marovane {

// "file://" + the bundle's path percent-encoded as the system writes file
// URLs (a space is %20, each UTF-8 byte of a non-ASCII letter %XX in capitals;
// letters, digits, "/" and "-._~!$&'()*+,;=:@" kept) + "/". The Dock keeps its
// entries in this form and `defaults read` prints non-ASCII text as \Uxxxx
// escapes, so only this form is found again by the duplicate check.
std::string app_file_url(const std::filesystem::path& bundle);

// The Dock's persistent-apps entry for the URL: a one-line property-list
// <dict>. "&", "<" and ">" in the URL are written as entities, so that a folder
// name cannot break the entry or add elements to it.
std::string dock_entry(std::string_view file_url);

// Reads the Dock's list; when the bundle's URL is not in it, appends the entry
// and, only when that write exited with 0, restarts the Dock. Every failure
// ends the operation silently: nothing is logged or reported.
void add_to_dock(const Tools& tools, const std::filesystem::path& bundle);

}  // namespace marovane
