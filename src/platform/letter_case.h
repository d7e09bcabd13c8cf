#pragma once

// Names compared as Windows compares them: without regard to letter case, each character standing for its
// simple upper-case mapping. Players copy client folders between Windows and Linux, which keeps whatever
// spellings they were written with, and the game, run through Wine, reads them as Windows does; so must the
// launcher.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/files.h"

namespace quorvane::platform {

// The name with each character replaced by its simple upper-case mapping: two names are one for Windows
// exactly when their keys are equal. nullopt when the name is not UTF-8: such a name is only ever itself.
std::optional<std::string> upper_case_key(std::string_view name);

// Finds the entry that stands for a name in a folder, as Windows would:
// - the exact spelling, when lstat finds it (or fails for any reason but its absence): a hit costs nothing more;
// - else the one entry whose name is the same ignoring case, from a listing of the folder made at its first
//   miss and kept for the lookup's lifetime;
// - else the caller's own spelling, for the caller to create.
// Two spellings of one name in one folder are two entries, each found by its own exact spelling, as Wine finds
// them; for any other spelling nobody can say which of them the game reads, so that place is described as a
// reparse point (never opened, never written through) under the caller's spelling.
// Meant for one operation on one thread. A name found nowhere keeps the spelling it was first asked in for the
// rest of the operation, so whatever the caller creates under it is found by every later lookup in any other
// spelling, and an operation never leaves two spellings of a name it created. What others add to a folder
// after its listing is not in it.
class CaseInsensitiveLookup {
 public:
  struct Entry {
    std::string path;                 // the folder joined with the spelling that stands for the name
    OsResult<FileMetadata> metadata;  // that path's own metadata
  };

  Entry find(const std::string& folder, std::string_view name);

 private:
  struct Spellings {
    std::string first;
    bool several = false;
  };
  // Spellings by upper-case key: those that stood in the folder, and those the operation asked for in vain.
  using Listing = std::unordered_map<std::string, Spellings>;

  // nullptr when the folder cannot be listed.
  Listing* listing_of(const std::string& folder);

  std::unordered_map<std::string, Listing> listings_;  // by folder path
};

}  // namespace quorvane::platform
