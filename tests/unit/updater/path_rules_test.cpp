/*
 * Tests the rules for client file paths and realm addresses, plus the ASCII-only lowercasing
 * helper. The accepted lists pin down names that look close to forbidden ones but are allowed,
 * such as com0, com10, CONSOLE or a trailing DEL byte. The refused lists cover leaving the folder,
 * reserved device names in any component, trailing dots or spaces, reserved characters, control
 * and non-ASCII bytes, and length. Every path refusal must repeat the path itself in its message.
 */
#include "updater/path_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "updater/ascii_case.h"

namespace quorvane::updater {
namespace {

using namespace std::string_literals;

// The expected refusal text is the fixed French prefix followed by the path exactly as given,
// embedded NUL bytes included.
std::string unsafe_path_text(const std::string& path) { return "Chemin client non sûr : " + path; }

TEST(CheckClientPath, AcceptsNamesWindowsStoresAsWritten) {
  // Here 512 bytes in total pass, with or without a slash, while the refused list fails 513 either
  // way. A 256-byte component passes when the whole stays at 512 bytes, so these cases bound only
  // the total length. "\x7f" passes even though bytes below 0x20 are refused.
  const std::string paths[] = {
      "Wow.exe",
      "Data/frFR/realmlist.wtf",
      "extensions/x/y.dll",
      "d3d9.dll.dxvk",
      "x",
      "com0.dll",
      "com10.dll",
      "lpt0",
      "nullable.dll",
      "CONSOLE.txt",
      "Data/conin/aux_files.txt",
      "com1x.dll",
      ".velk-update",
      ".velk-update/state.json",
      "Interface/AddOns/My Addon/a..b.lua",
      "a\x7f",
      std::string(512, 'a'),
      std::string(255, 'a') + "/" + std::string(256, 'b'),
  };
  for (const auto& path : paths) {
    EXPECT_TRUE(check_client_path(path).has_value()) << path;
  }
}

TEST(CheckClientPath, RefusesPathsThatLeaveTheFolderOrThatWindowsWouldChange) {
  // The s suffix on the last two entries keeps the NUL inside the std::string. A plain literal
  // would stop at the NUL and test a harmless shorter path.
  const std::string paths[] = {
      "",
      std::string(513, 'a'),
      std::string(256, 'a') + "/" + std::string(256, 'b'),
      "D\xc3\xa9j\xc3\xa0.txt",
      "Data/\x80",
      "/Wow.exe",
      "/",
      "Data\\x",
      "..\\Wow.exe",
      "Data//x",
      "Data/",
      ".",
      "..",
      "../Wow.exe",
      "a/./b",
      "a/../b",
      "Data/..",
      "con",
      "CON",
      "NUL",
      "prn",
      "CON.txt",
      "Aux.dll",
      "com1.dll",
      "COM9",
      "lpt1.a.b",
      "LPT9.x",
      "Data/nul/x.txt",
      "Data/Aux.dll",
      "a.",
      "a. ",
      "a ",
      "Data./x",
      "Data /x",
      "...",
      "C:/x",
      "a\"b",
      "a*b",
      "a:b",
      "a<b",
      "a>b",
      "a?b",
      "a|b",
      "a\x1f",
      "a\tb",
      "a\x01/b",
      "a\0b"s,
      "Data/x\0"s,
  };
  for (const auto& path : paths) {
    const Status status = check_client_path(path);
    ASSERT_FALSE(status.has_value()) << path;
    // ASSERT_FALSE ends the test on a wrongly accepted path before error() is read from a value
    // that holds no error.
    EXPECT_EQ(status.error(), unsafe_path_text(path));
  }
}

TEST(CheckRealmAddress, AcceptsPlainHostNames) {
  // Accepted here: empty labels inside the name ("a..b"), hyphens at either end, a dotted-digit
  // address, and exactly 253 bytes whether or not split by a dot.
  const std::string addresses[] = {
      "logon.quorvane.example",
      "Logon.Quorvane.Example",
      "a",
      "127.0.0.1",
      "eu-09.AZ.az",  // both ends of each range of letters and digits
      "a..b",
      "-realm",
      "realm-",
      std::string(253, 'a'),
      std::string(126, 'a') + "." + std::string(126, 'b'),
  };
  for (const auto& address : addresses) {
    EXPECT_TRUE(check_realm_address(address).has_value()) << address;
  }
}

TEST(CheckRealmAddress, RefusesAnythingElse) {
  // Refused: 254 bytes, a dot at either end, any character outside letters, digits, hyphen and
  // dot, and an embedded NUL. The UTF-8 entry is split into two adjacent literals so that "\xa9"
  // does not swallow the following 'a' as another hex digit.
  const std::string addresses[] = {
      "",
      std::string(254, 'a'),
      ".realm",
      "realm.",
      ".",
      "re_alm",
      "realm:3724",
      "r\xc3\xa9"
      "alm",
      "realm example",
      "realm/x",
      "[::1]",
      "realm\0"s,
  };
  for (const auto& address : addresses) {
    const Status status = check_realm_address(address);
    ASSERT_FALSE(status.has_value()) << address;
    EXPECT_EQ(status.error(), "Adresse du realm invalide.");
  }
}

TEST(AsciiLowercase, FoldsOnlyAsciiCapitals) {
  EXPECT_EQ(ascii_lowercase("Data/FRFR/Wow.EXE"), "data/frfr/wow.exe");
  // Neighbours of 'A'..'Z' ('@', '[') and of 'a'..'z' ('`', '{') stay unchanged, and so do the
  // UTF-8 bytes of a capital É.
  EXPECT_EQ(ascii_lowercase("@[`{ \xc3\x89"), "@[`{ \xc3\x89");
  EXPECT_EQ(ascii_lowercase(""), "");
}

}  // namespace
}  // namespace quorvane::updater
