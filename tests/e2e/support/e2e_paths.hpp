// Where the end-to-end tests find the build's programs and keys.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace marovane::e2e {

// MAROVANE_BUILD_DIR when set (ctest sets it), else the build folder this
// support library was configured in.
std::filesystem::path build_dir();
// The build's development keys folder (ca.pem, signing-pub.pem, ...).
std::filesystem::path dev_keys_dir();

// A fresh folder under the system's temporary folder, named after the prefix.
Result<std::filesystem::path> make_scratch_dir(const std::string& prefix);

// Environment entries passed from the test's own environment to children:
// PATH and the sanitizer settings.
std::vector<std::string> inherited_environment();

}  // namespace marovane::e2e
