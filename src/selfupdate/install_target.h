#pragma once

#include <array>
#include <span>
#include <string_view>

namespace quorvane::selfupdate {

// What kind of launcher this build is, which decides the release entry it looks up and the installers it runs.
enum class InstallTarget {
  linux_elf,      // the launcher is one ELF executable, replaced in place
  windows_nsis,   // the launcher was installed by an NSIS installer (a Windows Installer package serves as well)
};

#if defined(_WIN32)
inline constexpr InstallTarget this_build = InstallTarget::windows_nsis;
#else
inline constexpr InstallTarget this_build = InstallTarget::linux_elf;
#endif

inline constexpr std::array<std::string_view, 2> linux_platform_keys{"linux-x86_64-elf", "linux-x86_64"};
inline constexpr std::array<std::string_view, 2> windows_platform_keys{"windows-x86_64-nsis", "windows-x86_64"};

// The release entries this target looks up, most specific first: operating system, processor, installer kind.
constexpr std::span<const std::string_view> platform_keys(InstallTarget target) {
  return target == InstallTarget::linux_elf ? std::span<const std::string_view>(linux_platform_keys)
                                            : std::span<const std::string_view>(windows_platform_keys);
}

}  // namespace quorvane::selfupdate
