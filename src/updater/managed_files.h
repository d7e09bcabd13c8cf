#pragma once

// The files a synchronisation touches outside the manifest's list: the three that earlier client versions
// installed and the current client must no longer have, and the realm list. Every other file the manifest
// does not list belongs to the player and is never touched.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/manifest.h"

namespace quorvane::updater {

// Removed when present, unless the current manifest lists them again (in any letter case).
inline constexpr std::array<std::string_view, 3> formerly_managed_files{
    "AwesomeWotlkLib.dll",
    "Data/patch-4.MPQ",
    "Data/frFR/patch-frFR-4.MPQ",
};

// The client file the game reads its realm's address from.
inline constexpr std::string_view realmlist_client_path = "Data/frFR/realmlist.wtf";

// The local paths of the formerly managed files to remove, in table order. Nothing is changed.
Result<std::vector<LocalPath>> stale_managed_files(const ClientDir& client_dir, const VerifiedManifest& manifest);

// Removes each file in order; the first failure stops, leaving the later files in place.
Status remove_stale_files(std::span<const LocalPath> stale);

// Replaces the realm list whole with the one line naming realm_address, creating its folders when missing.
Status write_realmlist(const ClientDir& client_dir, std::string_view realm_address);

}  // namespace quorvane::updater
