/*
 * Tests how a downloaded update becomes an installer for a target. A download that is already an
 * installer of a kind the target accepts is taken whole. One that starts like a zip archive is
 * searched for an installer, and anything else is refused. Each case names either the kind and
 * exact bytes chosen, or the failure's kind and exact text.
 */
#include "selfupdate/installer_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zip_maker.h"

namespace quorvane::selfupdate {
namespace {

using namespace std::string_literals;
using Kind = UpdaterFailure::Kind;

// The s suffix makes a std::string of the whole literal, so the embedded null byte stays inside it
// instead of ending it.
const std::string nsis = "MZ\x90\0 an NSIS installer"s;
const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 a Windows Installer package"s;
// Split into two literals because E is a hexadecimal digit and would otherwise be read as part of
// the \x7F escape.
const std::string elf = "\x7F" "ELF\x02\x01\x01 a launcher"s;
const std::string other_elf = "\x7F" "ELF\x02\x01\x01 a helper"s;
// Plain text that matches no installer kind for either target.
const std::string text = "untrusted comment: a signed text file\n";

// Views the string's characters as bytes, without copying them.
std::span<const std::byte> bytes_of(const std::string& text) { return std::as_bytes(std::span(text)); }

TEST(InstallerChoice, TakesTheInstallersOfItsTargetDirectlyOrFromAnArchive) {
  struct Case {
    const char* name;
    InstallTarget target;
    std::string download;
    std::optional<InstallerKind> kind;  // none: refused
    std::string installer_or_failure;   // the installer's bytes, or the failure's text
    // Read only for refusals: an unrecognised format keeps this default, while archives with no
    // usable installer are Kind::other.
    Kind failure = Kind::not_an_installer;
  };
  const std::string no_installer = "the archive holds no installer";
  // In an archive, folder entries and files that are no installer for the target are skipped. When
  // several installers fit, the first one listed is taken, so Quorvane.msi beats setup.exe. On
  // Linux, two executables are refused instead of being chosen between.
  const std::vector<Case> cases{
      {"Windows executable", InstallTarget::windows_nsis, nsis, InstallerKind::nsis_executable, nsis},
      {"Windows Installer package", InstallTarget::windows_nsis, package, InstallerKind::windows_package, package},
      {"archive with an executable", InstallTarget::windows_nsis,
       testing::make_zip({{"readme.txt", text}, {"bin/", ""}, {"bin/Quorvane_0.3.4_x64-setup.EXE", nsis}}),
       InstallerKind::nsis_executable, nsis},
      {"archive with a package first", InstallTarget::windows_nsis,
       testing::make_zip({{"Quorvane.msi", package}, {"setup.exe", nsis}}), InstallerKind::windows_package, package},
      {"archive without an installer", InstallTarget::windows_nsis, testing::make_zip({{"readme.txt", text}}),
       std::nullopt, no_installer, Kind::other},
      {"empty archive", InstallTarget::windows_nsis, "PK\x05\x06"s + std::string(18, '\0'), std::nullopt, no_installer, Kind::other},
      {"ELF offered to Windows", InstallTarget::windows_nsis, elf, std::nullopt, "invalid updater binary format"},
      {"text offered to Windows", InstallTarget::windows_nsis, text, std::nullopt, "invalid updater binary format"},
      {"ELF", InstallTarget::linux_elf, elf, InstallerKind::elf_executable, elf},
      {"archive with one ELF", InstallTarget::linux_elf,
       testing::make_zip({{"README", text}, {"quorvane-launcher", elf}, {"setup.exe", nsis}}),
       InstallerKind::elf_executable, elf},
      {"archive with two ELFs", InstallTarget::linux_elf,
       testing::make_zip({{"quorvane-launcher", elf}, {"helper", other_elf}}), std::nullopt,
       "the archive holds more than one executable", Kind::other},
      {"archive without an ELF", InstallTarget::linux_elf, testing::make_zip({{"setup.exe", nsis}}), std::nullopt,
       no_installer, Kind::other},
      {"Windows executable offered to Linux", InstallTarget::linux_elf, nsis, std::nullopt,
       "invalid updater binary format"},
      {"Windows package offered to Linux", InstallTarget::linux_elf, package, std::nullopt,
       "invalid updater binary format"},
      {"text offered to Linux", InstallTarget::linux_elf, text, std::nullopt, "invalid updater binary format"},
      {"nothing", InstallTarget::linux_elf, "", std::nullopt, "invalid updater binary format"},
      {"one byte of a signature", InstallTarget::windows_nsis, "M", std::nullopt, "invalid updater binary format"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto chosen = choose_installer(bytes_of(test.download), test.target);
    if (test.kind) {
      ASSERT_TRUE(chosen) << chosen.error().text;
      EXPECT_EQ(chosen->kind, *test.kind);
      // The chosen bytes are compared whole, so an installer taken from an archive must come out
      // exactly as it was stored.
      const auto bytes = chosen->bytes();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), test.installer_or_failure);
    } else {
      ASSERT_FALSE(chosen);
      EXPECT_EQ(chosen.error().kind, test.failure);
      EXPECT_EQ(chosen.error().text, test.installer_or_failure);
    }
  }
}

TEST(InstallerChoice, AnythingThatStartsAsAZipIsReadAsOne) {
  // Each start is a zip signature followed by text that is no archive: it is still read as a zip,
  // and its failure is Kind::other, not a format refusal.
  for (const std::string& start : {"PK\x03\x04"s, "PK\x05\x06"s, "PK\x07\x08"s}) {
    for (const auto target : {InstallTarget::linux_elf, InstallTarget::windows_nsis}) {
      const auto chosen = choose_installer(bytes_of(start + " not really an archive"), target);
      ASSERT_FALSE(chosen);
      EXPECT_EQ(chosen.error().kind, Kind::other) << chosen.error().text;
    }
  }
}

}  // namespace
}  // namespace quorvane::selfupdate
