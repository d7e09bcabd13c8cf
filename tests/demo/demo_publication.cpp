/*
 * Builds the demo publication's content in memory. The client file list gets content by path: a
 * shell script as the game, pseudo-random filler for the rest, and optional small add-on files.
 * The news feed is serialised to compact JSON. Each filler file gets its own seed.
 */
#include "demo_publication.h"

#include <cstdint>

#include <fmt/format.h>

#include "json/writer.h"
#include "updater/news.h"

namespace quorvane::demo {
namespace {

constexpr std::string_view game_script =
    "#!/bin/sh\n"
    "# The demo's game: it stays open a few seconds, as a game would, then ends, noting both in its folder.\n"
    "echo \"Quorvane (démo) : la partie commence dans $(pwd)\" >> partie-demo.log\n"
    "sleep 5\n"
    "echo \"Quorvane (démo) : fin de la partie\" >> partie-demo.log\n";

// Bytes that do not compress, so that the sizes shown are the sizes sent.
std::string filler(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  // The same seed always yields the same bytes, so the published hashes are stable from run to
  // run; each byte takes the low eight bits of the state.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  return bytes;
}

}  // namespace

std::vector<testing::ClientFile> demo_client(std::size_t small_files) {
  std::vector<testing::ClientFile> files = testing::required_client_files();
  std::uint64_t seed = 0;
  for (auto& file : files) {
    if (file.path == "Wow.exe") {
      file.content = game_script;
    } else if (file.path == slow_file) {
      file.content = filler(48u << 20, ++seed);
    } else if (file.path.ends_with(".MPQ")) {
      file.content = filler(4u << 20, ++seed);
    } else {
      file.content = filler(256u << 10, ++seed);
    }
  }
  for (std::size_t i = 0; i < small_files; ++i) {
    // Zero-padded names such as "000042.lua" sort the same way lexically and numerically. These
    // files are text rather than filler and take no seed.
    files.push_back({fmt::format("Interface/AddOns/Demo/{:06}.lua", i), fmt::format("-- demo add-on file {}\n", i)});
  }
  return files;
}

std::string demo_news() {
  const auto item = [](const char* slug, const char* category, const char* title, const char* summary,
                       const char* date) {
    return updater::NewsItem{slug, category, title, summary, date};
  };
  const updater::NewsFeed feed{
      1,
      "2026-09-04",
      {"Serveur de démonstration", "Bienvenue sur Quorvane",
       "Ce client de démonstration s’installe en quelques secondes.", "Jouer maintenant"},
      {item("ouverture-de-la-demo", "ANNONCE", "Ouverture de la démo", "Le serveur local publie un petit client signé.",
            "2026-09-04"),
       item("saison-2", "ÉVÉNEMENT", "La saison 2 commence", "Les portes s’ouvrent jeudi.", "2026-09-03"),
       item("maintenance-du-5-mars", "MAINTENANCE", "Maintenance du 5 mars", "Les royaumes ferment deux heures.",
            "2026-03-05")}};
  return json::write_compact(feed);
}

}  // namespace quorvane::demo
