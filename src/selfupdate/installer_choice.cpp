/*
 * Decides from a verified download's first bytes which installer the target runs. choose_installer
 * takes a bare executable or package that suits the target as a view onto the download. For a ZIP
 * archive it opens the archive and searches its entries, by file name for Windows and by content
 * for Linux, and copies the chosen entry out. A ChosenInstaller therefore either borrows the
 * download, which must outlive it, or owns the extracted bytes.
 */
#include "selfupdate/installer_choice.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "selfupdate/installer_download.h"
#include "selfupdate/zip_archive.h"

namespace quorvane::selfupdate {
namespace {

enum class Format { windows_executable, compound_file, elf, zip, other };

// Input shorter than the prefix never matches, and each char is compared by its byte value.
bool starts_with(std::span<const std::byte> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char expected, std::byte actual) { return static_cast<std::byte>(expected) == actual; });
}

Format format_of(std::span<const std::byte> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "MZ")) return Format::windows_executable;
  if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return Format::compound_file;
  if (starts_with(bytes, "\x7F" "ELF")) return Format::elf;
  for (const std::string_view zip : {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv}) {
    if (starts_with(bytes, zip)) return Format::zip;
  }
  return Format::other;
}

UpdaterFailure unpack_failure(std::string text) { return {UpdaterFailure::Kind::other, std::move(text)}; }

std::string ascii_lowercase(std::string text) {
  // Only ASCII letters are lowered, whatever the locale, so "SETUP.EXE" matches ".exe"; other
  // bytes stay as they are.
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; });
  return text;
}

ChosenInstaller unpacked(InstallerKind kind, std::vector<std::byte> bytes) { return {kind, std::move(bytes)}; }

// The first entry named as a Windows installer.
UpdaterResult<ChosenInstaller> find_windows_installer(const ZipArchive& archive) {
  // Entries are tried in archive order and the first one named .exe or .msi wins, even if a later
  // one also fits. If reading it fails, the search ends with that failure instead of moving on.
  for (std::size_t index = 0; index < archive.entry_count(); ++index) {
    const std::string name = ascii_lowercase(archive.name(index));
    std::optional<InstallerKind> kind;
    if (name.ends_with(".exe")) kind = InstallerKind::nsis_executable;
    if (name.ends_with(".msi")) kind = InstallerKind::windows_package;
    if (!kind) continue;
    auto content = archive.read(index, installer_size_limit);
    if (!content) return std::unexpected(unpack_failure(std::move(content.error())));
    return unpacked(*kind, std::move(*content));
  }
  return std::unexpected(unpack_failure("the archive holds no installer"));
}

// The one entry that is an ELF executable.
UpdaterResult<ChosenInstaller> find_linux_executable(const ZipArchive& archive) {
  std::optional<std::size_t> found;
  for (std::size_t index = 0; index < archive.entry_count(); ++index) {
    // Four bytes are enough for the ELF prefix; a shorter head matches nothing and the entry is
    // skipped.
    const auto head = archive.head(index, 4);
    if (!head) return std::unexpected(unpack_failure(std::move(head.error())));
    if (format_of(*head) != Format::elf) continue;
    // A second ELF entry is refused rather than choosing between them.
    if (found) return std::unexpected(unpack_failure("the archive holds more than one executable"));
    found = index;
  }
  if (!found) return std::unexpected(unpack_failure("the archive holds no installer"));
  // Only the one chosen entry is read in full, bounded by the same limit as a direct download.
  auto content = archive.read(*found, installer_size_limit);
  if (!content) return std::unexpected(unpack_failure(std::move(content.error())));
  return unpacked(InstallerKind::elf_executable, std::move(*content));
}

}  // namespace

UpdaterResult<ChosenInstaller> choose_installer(std::span<const std::byte> download, InstallTarget target) {
  // Any target other than windows_nsis is treated as the Linux build.
  const bool windows = target == InstallTarget::windows_nsis;
  const Format format = format_of(download);
  if (format == Format::zip) {
    auto archive = ZipArchive::open(download);
    if (!archive) return std::unexpected(unpack_failure(std::move(archive.error())));
    return windows ? find_windows_installer(*archive) : find_linux_executable(*archive);
  }
  // The span still points into download, so nothing is copied.
  if (windows && format == Format::windows_executable) return ChosenInstaller{InstallerKind::nsis_executable, download};
  if (windows && format == Format::compound_file) return ChosenInstaller{InstallerKind::windows_package, download};
  if (!windows && format == Format::elf) return ChosenInstaller{InstallerKind::elf_executable, download};
  // A Windows executable on Linux, an ELF on Windows and unknown bytes all end here.
  return std::unexpected(UpdaterFailure{UpdaterFailure::Kind::not_an_installer, invalid_binary_format});
}

}  // namespace quorvane::selfupdate
