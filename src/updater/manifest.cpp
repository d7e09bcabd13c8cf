#include "updater/manifest.h"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <optional>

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

// A rule that one entry breaks on its own, found by first_entry_fault.
struct EntryFault {
  std::size_t index;
  bool judged_before_uniqueness;  // the path rule is judged before uniqueness; the digest and the sum after
  Failure text;
};

// The first entry, in list order, whose path, digest or addition to the size sum breaks its rule; sets the sum.
std::optional<EntryFault> first_entry_fault(const std::vector<FileEntry>& files, std::uint64_t& total) {
  for (std::size_t index = 0; index < files.size(); ++index) {
    const FileEntry& entry = files[index];
    if (auto safe = check_client_path(entry.path); !safe) return EntryFault{index, true, std::move(safe.error())};
    if (!is_lower_hex(entry.sha256, 64)) {
      return EntryFault{index, false, fmt::format("SHA-256 invalide pour {}.", entry.path)};
    }
    if (entry.size > UINT64_MAX - total) return EntryFault{index, false, "La taille totale du manifeste déborde."};
    total += entry.size;
  }
  return std::nullopt;
}

// The first entry whose path an earlier entry already holds, ignoring ASCII case; files.size() when none.
std::size_t first_repeated_path(const std::vector<FileEntry>& files, FoldedPaths& paths) {
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!paths.insert(index)) return index;
  }
  return files.size();
}

// Each entry's rules in order (path rule, uniqueness ignoring ASCII case, digest form, size sum), the first entry
// to break one ending the check. The rules an entry breaks on its own and the search for repeated paths share
// nothing, so they run side by side and the earliest failure is chosen afterwards.
Status check_entries(const std::vector<FileEntry>& files, FoldedPaths& paths, std::uint64_t& total) {
  // The future waits for the other half even when this one throws.
  auto faults = std::async(std::launch::async, [&] { return first_entry_fault(files, total); });
  const std::size_t repeated = first_repeated_path(files, paths);
  std::optional<EntryFault> fault = faults.get();
  if (fault && (fault->index < repeated || (fault->index == repeated && fault->judged_before_uniqueness))) {
    return std::unexpected(std::move(fault->text));
  }
  if (repeated < files.size()) {
    return std::unexpected(
        fmt::format("Chemin dupliqué sans tenir compte de la casse : {}", files[repeated].path));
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
  // Taken before the payload is read, which overwrites it, and while its signature is checked.
  std::string manifest_sha256;
  auto payload = open_signed_document(std::move(signed_text), key,
                                      [&](std::string_view signed_bytes) { manifest_sha256 = sha256_hex(signed_bytes); });
  if (!payload) return std::unexpected(std::move(payload.error()));
  auto manifest = read_manifest(std::move(*payload));
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  if (auto checked = check_manifest(*manifest); !checked) return std::unexpected(std::move(checked.error()));
  return VerifiedManifest(std::move(*manifest), std::move(manifest_sha256));
}

void manifest_path_set(const std::vector<FileEntry>& files, std::unordered_set<std::string>& paths) {
  for (const FileEntry& entry : files) paths.insert(ascii_lowercase(entry.path));
}

}  // namespace quorvane::updater
