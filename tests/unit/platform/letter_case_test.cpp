#include "platform/letter_case.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "support/file_rights.h"
#include "support/temp_folder.h"

namespace quorvane::platform {
namespace {

using testing::TempFolder;

TEST(UpperCaseKey, MapsEachCharacterToItsSimpleUpperCase) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},
      {"Data/patch-4.MPQ", "DATA/PATCH-4.MPQ"},
      {"caf\u00E9", "CAF\u00C9"},
      {"\u017F", "S"},                 // long s
      {"\u0131", "I"},                 // dotless i
      {"stra\u00DFe", "STRA\u00DFE"},  // sharp s: its upper case is two letters, which a simple mapping never gives
      {"\u212A", "\u212A"},            // the Kelvin sign is upper case already: it is no K
      {"\u01C6", "\u01C4"},
      {"\U00010428", "\U00010400"},  // beyond the first plane too
      // Not UTF-8: an overlong '/', a lone surrogate, a cut sequence, a stray byte.
      {"\xC0\xAF", std::nullopt},
      {"\xED\xA0\x80", std::nullopt},
      {"Wow\xE2\x82", std::nullopt},
      {"\xFFwow", std::nullopt},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(upper_case_key(name), key) << name;
}

struct LookupCase {
  const char* name;
  std::string found;  // relative to the folder
  // The found entry's metadata: its attributes, or the errno of its failure.
  std::optional<std::uint32_t> attributes;
  int posix_errno = 0;
};

TEST(CaseInsensitiveLookup, FindsTheExactSpellingElseTheOneOtherElseRefusesSeveral) {
  const TempFolder folder;
  folder.write_file("Wow.exe", "exact");
  folder.write_file("WOW.EXE", "other");
  folder.write_file("d3d9.DLL", "runtime");
  folder.write_file("Twice", "1");
  folder.write_file("TWICE", "2");
  folder.make_folder("Data");
  folder.make_symlink("Link", folder / "Data");
  folder.write_file("caf\u00E9", "");
  folder.write_file("\xFFzz", "");
  const LookupCase cases[] = {
      {"Wow.exe", "Wow.exe", 0},
      {"WOW.EXE", "WOW.EXE", 0},
      {"D3D9.dll", "d3d9.DLL", 0},
      {"DATA", "Data", attribute_directory},
      {"link", "Link", attribute_reparse_point},
      {"CAF\u00C9", "caf\u00E9", 0},
      // Neither spelling is the one asked for: which one the game reads is anybody's guess.
      {"wow.exe", "wow.exe", attribute_reparse_point},
      {"twice", "twice", attribute_reparse_point},
      {"missing", "missing", std::nullopt, ENOENT},
      {"\xFFZZ", "\xFFZZ", std::nullopt, ENOENT},
  };
  CaseInsensitiveLookup lookup;
  for (const auto& c : cases) {
    const auto entry = lookup.find(folder.path(), c.name);
    EXPECT_EQ(entry.path, folder / c.found) << c.name;
    if (c.attributes) {
      ASSERT_TRUE(entry.metadata) << c.name;
      EXPECT_EQ(entry.metadata->attributes, *c.attributes) << c.name;
    } else {
      ASSERT_FALSE(entry.metadata) << c.name;
      EXPECT_EQ(entry.metadata.error().posix_errno, c.posix_errno) << c.name;
    }
  }
}

TEST(CaseInsensitiveLookup, AFolderThatCannotBeListedLeavesTheExactSpelling) {
  const TempFolder folder;
  folder.write_file("file", "x");
  const std::pair<std::string, int> cases[] = {
      {folder / "missing", ENOENT},
      {folder / "file", ENOTDIR},
  };
  CaseInsensitiveLookup lookup;
  for (const auto& [parent, posix_errno] : cases) {
    const auto entry = lookup.find(parent, "Wow.exe");
    EXPECT_EQ(entry.path, parent + "/Wow.exe");
    ASSERT_FALSE(entry.metadata);
    EXPECT_EQ(entry.metadata.error().posix_errno, posix_errno);
  }
}

TEST(CaseInsensitiveLookup, AnExactSpellingThatCannotBeExaminedIsNeverTakenForAnother) {
  const TempFolder folder;
  folder.write_file("Data/WOW.EXE", "");
  // Readable, so that its names can be listed, but not searchable, so that none of them can be examined.
  ASSERT_EQ(::chmod((folder / "Data").c_str(), 0600), 0);
  std::optional<CaseInsensitiveLookup::Entry> entry;
  const bool dropped =
      testing::without_permission_override([&] { entry = CaseInsensitiveLookup{}.find(folder / "Data", "Wow.exe"); });
  ::chmod((folder / "Data").c_str(), 0755);
  if (!dropped) GTEST_SKIP() << "the right to bypass file permissions could not be dropped";
  EXPECT_EQ(entry->path, folder / "Data/Wow.exe");
  ASSERT_FALSE(entry->metadata);
  EXPECT_EQ(entry->metadata.error().posix_errno, EACCES);
}

// A folder is listed once in a lookup's life. A name that stood nowhere keeps the spelling first asked for, so
// what the operation then creates under it is the one entry of that name, whatever spelling comes next; what
// others add after the listing waits for a new lookup.
TEST(CaseInsensitiveLookup, KeepsTheFirstSpellingOfANameThatStoodNowhere) {
  const TempFolder folder;
  CaseInsensitiveLookup lookup;
  EXPECT_EQ(lookup.find(folder.path(), "Extensions").path, folder / "Extensions");
  EXPECT_EQ(lookup.find(folder.path(), "EXTENSIONS").path, folder / "Extensions");
  folder.make_folder("Extensions");
  folder.make_folder("Other");
  const std::pair<const char*, std::string> cases[] = {
      {"extensions", "Extensions"},
      {"Extensions", "Extensions"},
      {"other", "other"},
  };
  for (const auto& [name, found] : cases) EXPECT_EQ(lookup.find(folder.path(), name).path, folder / found) << name;
  // Read now, not when the name was first asked for: the caller must not try to create it again.
  const auto created = lookup.find(folder.path(), "EXTENSIONS");
  ASSERT_TRUE(created.metadata);
  EXPECT_TRUE(created.metadata->is_real_folder());
  EXPECT_EQ(CaseInsensitiveLookup{}.find(folder.path(), "other").path, folder / "Other");
}

}  // namespace
}  // namespace quorvane::platform
