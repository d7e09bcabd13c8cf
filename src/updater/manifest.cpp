#include "updater/manifest.h"

#include <fmt/format.h>

#include <algorithm>

#include "json/reader.h"
#include "updater/ascii_case.h"
#include "updater/folded_paths.h"
#include "updater/hex.h"
#include "updater/official_url.h"
#include "updater/path_rules.h"
#include "updater/sha256.h"

namespace quorvane::updater {
namespace {

bool is_valid_client_version(std::string_view version) {
  return !version.empty() && version.size() <= 64 &&
         std::ranges::all_of(version, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The per-entry checks, in one pass: path rule, uniqueness ignoring ASCII case, digest form, size sum.
Status check_entries(const std::vector<FileEntry>& files, FoldedPaths& paths, std::uint64_t& total) {
  for (std::size_t index = 0; index < files.size(); ++index) {
    const FileEntry& entry = files[index];
    if (auto safe = check_client_path(entry.path); !safe) return safe;
    if (!paths.insert(index)) {
      return std::unexpected(fmt::format("Chemin dupliqué sans tenir compte de la casse : {}", entry.path));
    }
    if (!is_lower_hex(entry.sha256, 64)) return std::unexpected(fmt::format("SHA-256 invalide pour {}.", entry.path));
    if (entry.size > UINT64_MAX - total) return std::unexpected("La taille totale du manifeste déborde.");
    total += entry.size;
  }
  return {};
}

Status check_manifest(const Manifest& manifest) {
  if (manifest.schema_version != 1) return std::unexpected("Version de manifeste non prise en charge.");
  if (manifest.sequence == 0) return std::unexpected("La séquence du manifeste doit être positive.");
  if (!is_valid_client_version(manifest.client_version)) {
    return std::unexpected("Version client invalide dans le manifeste.");
  }
  if (manifest.files.empty() || manifest.files.size() > max_manifest_files) {
    return std::unexpected("Nombre de fichiers invalide dans le manifeste.");
  }
  if (manifest.file_count != manifest.files.size()) {
    return std::unexpected("Le compteur de fichiers du manifeste est incohérent.");
  }
  if (auto official = check_official_url(manifest.object_base_url, true); !official) return official;

  FoldedPaths paths(manifest.files);
  std::uint64_t total = 0;
  if (auto entries = check_entries(manifest.files, paths, total); !entries) return entries;
  if (total != manifest.total_size) return std::unexpected("La taille totale du manifeste est incohérente.");

  for (std::string_view required : required_client_files) {
    if (!paths.contains(required)) {
      return std::unexpected(fmt::format("Fichier client obligatoire absent : {}", required));
    }
  }
  return {};
}

// Reads the payload in place and lets it go before the entries are checked: the records alone stay.
Result<Manifest> read_manifest(std::string payload) {
  auto manifest = json::read_record_in_place<Manifest>(payload);
  if (!manifest) return std::unexpected(fmt::format("Manifeste JSON invalide : {}", manifest.error()));
  return manifest;
}

}  // namespace

Result<VerifiedManifest> verify_manifest(std::string signed_text, const ManifestKey& key) {
  if (signed_text.size() > max_signed_manifest_size) return std::unexpected("Le manifeste signé est trop volumineux.");
  auto payload = open_signed_document(std::move(signed_text), key);
  if (!payload) return std::unexpected(std::move(payload.error()));
  // Taken before the payload is read, which overwrites it.
  std::string manifest_sha256 = sha256_hex(*payload);
  auto manifest = read_manifest(std::move(*payload));
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  if (auto checked = check_manifest(*manifest); !checked) return std::unexpected(std::move(checked.error()));
  return VerifiedManifest(std::move(*manifest), std::move(manifest_sha256));
}

void manifest_path_set(const std::vector<FileEntry>& files, std::unordered_set<std::string>& paths) {
  for (const FileEntry& entry : files) paths.insert(ascii_lowercase(entry.path));
}

}  // namespace quorvane::updater
