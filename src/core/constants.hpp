// Constants of this build of the installer.
#pragma once

#include <cstdint>
#include <string_view>

#include "build_settings.hpp"

namespace marovane {

inline constexpr std::string_view PRODUCT_NAME = "Marovane";
inline constexpr std::string_view BUNDLE_NAME = "Marovane.app";
// The installed application's bundle identifier: the build setting
// MAROVANE_BUNDLE_IDENTIFIER.
inline constexpr std::string_view BUNDLE_IDENTIFIER = build::BUNDLE_IDENTIFIER;
inline constexpr std::string_view INSTALLER_VERSION = "1.5.13";
inline constexpr std::string_view PLATFORM_NAME = "macos_arm64";
// What the page is told the platform is.
inline constexpr std::string_view PAGE_PLATFORM = "macos";
// Free space an installation needs: 1.5 GiB.
inline constexpr std::uint64_t REQUIRED_BYTES = 3ull << 29;

}  // namespace marovane
