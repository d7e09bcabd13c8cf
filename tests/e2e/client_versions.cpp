/*
 * Generates the crash test's two client versions and the player's files from fixed seeds.
 * planned_files lists each path with its new size and kind of change. crash_test_versions derives
 * each file's new bytes from its path with salt 2. By kind, it gives the previous version one
 * flipped byte, other-sized salt-1 bytes, or no entry. It then appends three paths that only the
 * previous version lists, and gives the player's files fixed text or salt-3 bytes.
 */
#include "e2e/client_versions.h"

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string_view>

namespace quorvane::testing {

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// How a file's previous version relates to its new one; an added file has no previous version.
enum class Change { none, same_size, resized, added };

struct PlannedFile {
  std::string path;
  std::size_t size;
  Change change;
};

// FNV-1a, so that a path always gives the same seed whatever the standard library.
std::uint64_t seed_of(std::string_view text, std::uint64_t salt) {
  // The salt is mixed into the offset basis, so one path gives different bytes per salt: new
  // versions use 2, old ones 1.
  std::uint64_t hash = 14695981039346656037ull ^ salt;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

std::string generated_bytes(std::string_view path, std::size_t size, std::uint64_t salt) {
  std::mt19937_64 generator(seed_of(path, salt));
  std::string bytes(size, '\0');
  // Each 64-bit draw fills eight bytes, lowest first; the inner bound stops at size, so a size not
  // a multiple of eight uses part of the last draw, and size 0 draws nothing.
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = generator();
    for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(word >> (8 * j));
  }
  return bytes;
}

std::vector<PlannedFile> planned_files() {
  std::vector<PlannedFile> files = {
      {"Wow.exe", 1 * MiB, Change::same_size},
      {"d3d9.dll", 40 * KiB, Change::none},
      {"Ostrelix.dll", 20 * KiB, Change::resized},
      {"Extensions/Quorvane/Quorvane.dll", 30 * KiB, Change::same_size},
      {"extensions/pellimark/pellimark.dll", 12 * KiB, Change::none},
      {"extensions/qoz-modern-m2/qoz-modern-m2.dll", 9 * KiB, Change::resized},
      {"Data/common.MPQ", 2 * MiB, Change::resized},
      {"Data/patch-C.MPQ", 1 * MiB + 512 * KiB, Change::same_size},
      {"Data/patch-E.MPQ", 700 * KiB, Change::none},
      {"Data/patch-P.MPQ", 512 * KiB, Change::none},
      {"Data/patch-Z.MPQ", 1 * MiB, Change::same_size},
      {"Data/frFR/locale-frFR.MPQ", 1 * MiB + 256 * KiB, Change::resized},
      {"Data/patch-D.MPQ", 1 * MiB, Change::added},
  };
  const Change cycle[] = {Change::none, Change::same_size, Change::resized};
  // Fourteen modules cycle through none, same_size, resized; module_04, for example, is 700 +
  // 293*4 = 1872 bytes and, as 4 % 3 is 1, same_size.
  for (std::size_t i = 0; i < 14; ++i) {
    files.push_back({fmt::format("Interface/AddOns/Quorvane/module_{:02}.lua", i), 700 + 293 * i, cycle[i % 3]});
  }
  for (std::size_t i = 0; i < 4; ++i) {
    files.push_back({fmt::format("Interface/AddOns/Nouveau/nouveau_{}.lua", i), 1500 + 100 * i, Change::added});
  }
  files.push_back({"Interface/AddOns/Vide/vide.lua", 0, Change::added});
  return files;
}

}  // namespace

ClientVersions crash_test_versions() {
  ClientVersions versions;
  for (const auto& file : planned_files()) {
    std::string next = generated_bytes(file.path, file.size, 2);
    switch (file.change) {
      case Change::none:
        versions.previous.push_back({file.path, next});
        break;
      case Change::same_size: {
        std::string previous = next;
        // One flipped byte in the middle keeps the size but changes the content, e.g. byte 524288
        // of the 1 MiB Wow.exe.
        previous[previous.size() / 2] ^= 0x5a;
        versions.previous.push_back({file.path, std::move(previous)});
        break;
      }
      case Change::resized:
        // A third longer plus one byte, under the other salt: Ostrelix.dll's 20480 new bytes were
        // 27307 before.
        versions.previous.push_back({file.path, generated_bytes(file.path, file.size + file.size / 3 + 1, 1)});
        break;
      case Change::added:
        break;
    }
    versions.next.push_back({file.path, std::move(next)});
  }
  // Listed by the previous version only: an ordinary file, which stays, and two formerly managed ones, which go.
  for (const std::string_view path : {"Interface/AddOns/Ancien/ancien.lua", "AwesomeWotlkLib.dll", "Data/patch-4.MPQ"}) {
    // Sizes come from path lengths: the 19-character AwesomeWotlkLib.dll gets 57000 bytes.
    versions.previous.push_back({std::string(path), generated_bytes(path, path.size() * 3000, 1)});
  }
  versions.player_files = {
      {"screenshots/WoWScrnShot_010124_203512.jpg", generated_bytes("screenshot", 200 * KiB, 3)},
      {"WTF/Config.wtf", "SET locale \"frFR\"\r\nSET realmName \"Quorvane\"\r\n"},
      {"WTF/Account/JOUEUR/SavedVariables/Quorvane.lua", "QuorvaneDB = { minimap = true }\n"},
      {"notes du joueur.txt", "à ne pas perdre\n"},
      {"Wow.exe.bak", generated_bytes("Wow.exe.bak", 64 * KiB, 3)},
      {"Data/frFR/mes-reglages.txt", "rien\n"},
      {"Interface/AddOns/Quorvane/perso.lua", "-- mon module\n"},
      {"Data/patch-C.MPQ.velk.part", "a player's file that only looks like the launcher's\n"},
  };
  return versions;
}

}  // namespace quorvane::testing
