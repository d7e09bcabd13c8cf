/*
 * Tests how file addresses become local paths, with one converter for Windows and one for POSIX,
 * and tests local_path_text. Each table row pairs an address with either the expected path or
 * nullptr for a refusal. expect_conversions checks every row against the given converter.
 */
#include "commands/file_address.h"

#include <span>

#include <gtest/gtest.h>

namespace quorvane::commands {
namespace {

// The single refusal text both converters give, whatever the reason for refusing.
constexpr const char* refused = "Le dossier choisi n’est pas un chemin local.";

struct AddressCase {
  const char* address;
  const char* path;  // nullptr: refused
};

// A refused row must have no value and carry the refusal text. When an address is accepted
// wrongly, the produced path is printed.
void expect_conversions(Result<std::string> (*convert)(std::string_view), std::span<const AddressCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto path = convert(c.address);
    if (c.path == nullptr) {
      ASSERT_FALSE(path.has_value()) << *path;
      EXPECT_EQ(path.error(), refused);
    } else {
      ASSERT_TRUE(path.has_value()) << path.error();
      EXPECT_EQ(*path, c.path);
    }
  }
}

// A drive letter, with a plain or percent-encoded colon in either case, gives a backslash path,
// and a host gives a UNC path. Percent escapes are decoded as UTF-8. A path without a drive, a
// digit or two-letter drive, an undecodable escape or another scheme is refused.
TEST(FileAddress, WindowsPaths) {
  const AddressCase cases[] = {
      {"file:///C:/Games/Quorvane", "C:\\Games\\Quorvane"},
      {"file://localhost/D:/Jeux", "D:\\Jeux"},
      {"file:///C:", "C:"},
      {"file:///C:/", "C:\\"},
      {"file:///c%3A/Games", "c:\\Games"},
      {"file:///E%3a/Games", "E:\\Games"},
      {"file:///C:/Mes%20Jeux/%C3%A9t%C3%A9", "C:\\Mes Jeux\\été"},
      {"file://fileserver/share/Quorvane", "\\\\fileserver\\share\\Quorvane"},
      // Another scheme names this machine only without a host.
      {"http://fileserver/share", nullptr},
      {"file:///Games/Quorvane", nullptr},
      {"file:///1:/Games", nullptr},
      {"file:///C%3B/Games", nullptr},
      {"file:///CC:/Games", nullptr},
      {"file:///C:/bad%FF", nullptr},
      {"mailto:someone@example.org", nullptr},
      {"not an address", nullptr},
  };
  expect_conversions(windows_path_from_file_address, cases);
}

// Only an empty host or localhost is accepted here; any other host, another scheme or an
// undecodable escape is refused.
TEST(FileAddress, PosixPaths) {
  const AddressCase cases[] = {
      {"file:///home/joueur/Quorvane", "/home/joueur/Quorvane"},
      {"file://localhost/srv/jeux", "/srv/jeux"},
      {"file:///", "/"},
      {"file:///home/Mes%20Jeux/%C3%A9t%C3%A9", "/home/Mes Jeux/été"},
      {"file://fileserver/share", nullptr},
      {"sftp://host/home/x", nullptr},
      {"file:///home/bad%FF", nullptr},
      {"mailto:someone@example.org", nullptr},
  };
  expect_conversions(posix_path_from_file_address, cases);
}

// Valid UTF-8 passes unchanged; bytes that are not valid UTF-8 are each replaced by the
// replacement character's encoding.
TEST(FileAddress, LocalPathBytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(local_path_text("/home/joueur/Quorvane"), "/home/joueur/Quorvane");
  EXPECT_EQ(local_path_text("/home/\xE9t\xE9"), "/home/\xEF\xBF\xBDt\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quorvane::commands
