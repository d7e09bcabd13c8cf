#include "updater/manifest.h"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <optional>
#include <tuple>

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

// The first entry that breaks one of the entry rules. Within an entry the rules are judged in this order.
enum class EntryRule { path, uniqueness, digest, size_sum };
struct EntryFault {
  std::size_t index;
  EntryRule rule;
  Failure text;
};
using FirstFault = std::optional<EntryFault>;

bool comes_first(const FirstFault& a, const FirstFault& b) {
  return a && (!b || std::tie(a->index, a->rule) < std::tie(b->index, b->rule));
}

// Over files[begin, end): the path rule and the digest form, which each entry meets or breaks on its own.
FirstFault first_unsafe_path_or_digest(const std::vector<FileEntry>& files, std::size_t begin, std::size_t end) {
  for (std::size_t index = begin; index < end; ++index) {
    const FileEntry& entry = files[index];
    if (auto safe = check_client_path(entry.path); !safe) {
      return EntryFault{index, EntryRule::path, std::move(safe.error())};
    }
    if (!is_lower_hex(entry.sha256, 64)) {
      return EntryFault{index, EntryRule::digest, fmt::format("SHA-256 invalide pour {}.", entry.path)};
    }
  }
  return std::nullopt;
}

FirstFault first_repeated_path(const std::vector<FileEntry>& files, FoldedPaths& paths) {
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!paths.insert(index)) {
      return EntryFault{index, EntryRule::uniqueness,
                        fmt::format("Chemin dupliqué sans tenir compte de la casse : {}", files[index].path)};
    }
  }
  return std::nullopt;
}

// Also sums the sizes.
FirstFault first_size_overflow(const std::vector<FileEntry>& files, std::uint64_t& total) {
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (files[index].size > UINT64_MAX - total) {
      return EntryFault{index, EntryRule::size_sum, "La taille totale du manifeste déborde."};
    }
    total += files[index].size;
  }
  return std::nullopt;
}

// Each entry's rules in order (path rule, uniqueness ignoring ASCII case, digest form, size sum), the first entry
// to break one ending the check. The search for repeated paths and the size sum go through the list in order on
// this thread, while two others judge each half of it by the rules an entry meets on its own; the earliest
// failure is chosen afterwards.
Status check_entries(const std::vector<FileEntry>& files, FoldedPaths& paths, std::uint64_t& total) {
  const std::size_t half = files.size() / 2;
  // The futures wait for their work to end even when the work on this thread throws.
  auto front = std::async(std::launch::async, [&] { return first_unsafe_path_or_digest(files, 0, half); });
  auto back = std::async(std::launch::async, [&] { return first_unsafe_path_or_digest(files, half, files.size()); });
  FirstFault first = first_repeated_path(files, paths);
  for (FirstFault fault : {first_size_overflow(files, total), front.get(), back.get()}) {
    if (comes_first(fault, first)) first = std::move(fault);
  }
  if (first) return std::unexpected(std::move(first->text));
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

// Reads the payload in place and lets the signed text that holds it go before the entries are checked: the records
// alone stay.
Result<Manifest> read_manifest(OpenedDocument opened) {
  auto manifest = json::read_record_in_place<Manifest>(opened.payload());
  if (!manifest) return std::unexpected(fmt::format("Manifeste JSON invalide : {}", manifest.error()));
  return manifest;
}

}  // namespace

Result<VerifiedManifest> verify_manifest(std::string signed_text, const ManifestKey& key) {
  if (signed_text.size() > max_signed_manifest_size) return std::unexpected("Le manifeste signé est trop volumineux.");
  // Taken before the payload is read, which overwrites it, and while its signature is checked.
  std::string manifest_sha256;
  auto opened = open_signed_document_in_place(
      std::move(signed_text), key, [&](std::string_view signed_bytes) { manifest_sha256 = sha256_hex(signed_bytes); });
  if (!opened) return forward_failure(opened);
  auto manifest = read_manifest(std::move(*opened));
  if (!manifest) return forward_failure(manifest);
  if (auto checked = check_manifest(*manifest); !checked) return forward_failure(checked);
  return VerifiedManifest(std::move(*manifest), std::move(manifest_sha256));
}

void manifest_path_set(const std::vector<FileEntry>& files, std::unordered_set<std::string>& paths) {
  for (const FileEntry& entry : files) paths.insert(ascii_lowercase(entry.path));
}

}  // namespace quorvane::updater
