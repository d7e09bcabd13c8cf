/*
 * Resolves manifest paths inside the client folder and writes client files there without following
 * links. ClientDir removes dot segments from the folder text once and answers each name lookup in
 * any letter case. resolve_client_path walks a manifest path one slash-separated part at a time,
 * checking or creating each folder, then looks up the last part. inspect_local_file gives a plain
 * file's size, or nullopt when nothing is there. write_atomic writes a ".velk.part" sibling,
 * flushes it and moves it over the target through replace_file. Failures come back as French
 * sentences in the result's error.
 */
#include "updater/client_folder.h"

#include <fmt/format.h>

#include <cstddef>
#include <span>

#include "platform/files.h"
#include "updater/path_rules.h"

namespace quorvane::updater {
namespace {

using platform::display_path;

constexpr std::string_view temporary_suffix = ".velk.part";

// Every folder on the way to a client file must be a real folder; one that does not exist yet is created
// only when the caller is about to write below it.
Status prepare_folder_part(const LocalPath& folder, const platform::OsResult<platform::FileMetadata>& metadata,
                           bool create_missing) {
  // A found entry passes only as a real folder; a file or a link in its place stops the walk.
  if (metadata) {
    if (metadata->is_real_folder()) return {};
    return std::unexpected(fmt::format("Dossier client non sûr : {}", display_path(folder)));
  }
  if (!metadata.error().not_found()) {
    return std::unexpected(
        fmt::format("Inspection de {} impossible : {}", display_path(folder), metadata.error().text()));
  }
  // Without create_missing, a missing folder is not an error, so a status read can resolve a path
  // whose folders do not exist yet.
  if (!create_missing) return {};
  if (const auto created = platform::create_folder(folder); !created) {
    return std::unexpected(
        fmt::format("Création du dossier {} impossible : {}", display_path(folder), created.error().text()));
  }
  return {};
}

Result<std::optional<std::uint64_t>> inspected_file(const LocalPath& path,
                                                    const platform::OsResult<platform::FileMetadata>& metadata) {
  if (!metadata) {
    // Nothing at the path is an answer (nullopt), not a failure; only other inspection errors
    // fail.
    if (metadata.error().not_found()) return std::nullopt;
    return std::unexpected(
        fmt::format("Inspection de {} impossible : {}", display_path(path), metadata.error().text()));
  }
  if (metadata->is_folder_or_link()) {
    return std::unexpected(fmt::format("Chemin local non sûr : {}", display_path(path)));
  }
  return metadata->size;
}

std::span<const std::byte> as_bytes(std::string_view text) { return std::as_bytes(std::span{text}); }

}  // namespace

// Dot segments are removed once here, so every later lookup starts from the normalised folder.
ClientDir::ClientDir(const LocalPath& text) : path_(platform::without_dot_segments(text)) {}

ClientDir::ClientDir(const char* text) : ClientDir(LocalPath(text)) {}

// find is const yet fills the lookup's listings, which is why names_ is mutable.
platform::CaseInsensitiveLookup::Entry ClientDir::find(const LocalPath& folder, std::string_view name) const {
  return names_.find(folder, name);
}

Status check_client_dir(const ClientDir& client_dir) {
  // The folder's own metadata is read without following it, so a link in its place fails
  // is_real_folder.
  const auto metadata = platform::metadata_no_follow(client_dir.path());
  if (!metadata) {
    return std::unexpected(fmt::format("Dossier du client inaccessible : {}", metadata.error().text()));
  }
  if (!metadata->is_real_folder()) return std::unexpected("Le dossier du client ne doit pas être un lien.");
  return {};
}

Result<LocalPath> resolve_client_path(const ClientDir& client_dir, std::string_view manifest_path,
                                      bool create_missing) {
  // The manifest path's own rules are checked before any disk access.
  if (auto checked = check_client_path(manifest_path); !checked) return forward_failure(checked);
  LocalPath local = client_dir.path();
  std::size_t start = 0;
  // For "Data/enUS/a.MPQ" the loop looks up "Data", then "enUS" inside the folder found, and
  // leaves "a.MPQ" for the lookup after the loop. A path without a slash skips the loop.
  for (auto slash = manifest_path.find('/'); slash != std::string_view::npos; slash = manifest_path.find('/', start)) {
    auto folder = client_dir.find(local, manifest_path.substr(start, slash - start));
    // local takes the spelling found on disk, so the next part is looked up inside the folder as
    // it really stands.
    local = std::move(folder.path);
    if (auto prepared = prepare_folder_part(local, folder.metadata, create_missing); !prepared) {
      return forward_failure(prepared);
    }
    start = slash + 1;
  }
  auto file = client_dir.find(local, manifest_path.substr(start));
  // A failure to read the file's own metadata is left to the caller's inspection of the path.
  if (file.metadata && file.metadata->is_folder_or_link()) {
    return std::unexpected(fmt::format("Fichier client non sûr : {}", display_path(file.path)));
  }
  return std::move(file.path);
}

Result<std::optional<std::uint64_t>> inspect_local_file(const LocalPath& path) {
  return inspected_file(path, platform::metadata_no_follow(path));
}

Result<std::optional<std::uint64_t>> inspect_local_file(const platform::CaseInsensitiveLookup::Entry& entry) {
  return inspected_file(entry.path, entry.metadata);
}

Status write_atomic(const LocalPath& target, std::string_view bytes) {
  const LocalPath temporary = path_with_suffix(target, temporary_suffix);
  // A plain file left there by an earlier write passes this check; a folder or link stops the
  // write.
  if (const auto existing = platform::metadata_no_follow(temporary); existing && existing->is_folder_or_link()) {
    return std::unexpected(fmt::format("Fichier temporaire non sûr : {}", display_path(temporary)));
  }
  // The open refuses a link or a FIFO that takes the temporary's place after the check above.
  auto file = platform::File::open_for_writing(temporary);
  if (!file) {
    return std::unexpected(fmt::format("Écriture de {} impossible : {}", display_path(target), file.error().text()));
  }
  if (const auto written = file->write_all(as_bytes(bytes)); !written) {
    return std::unexpected(fmt::format("Écriture de {} impossible : {}", display_path(target), written.error().text()));
  }
  // The bytes are flushed before the replace, so the target's new content is already on disk when
  // the target is replaced.
  if (const auto flushed = file->flush_to_disk(); !flushed) {
    return std::unexpected(
        fmt::format("Synchronisation de {} impossible : {}", display_path(target), flushed.error().text()));
  }
  // The temporary stays open while it takes the target's place; the handle closes as this function returns.
  return replace_file(temporary, target);
}

Status replace_file(const LocalPath& source, const LocalPath& target) {
  // On failure the temporary is left where it is; neither this function nor write_atomic removes
  // it.
  if (const auto replaced = platform::replace(source, target); !replaced) {
    return std::unexpected(fmt::format("Remplacement atomique impossible : {}", replaced.error().text()));
  }
  return {};
}

LocalPath path_with_suffix(const LocalPath& path, std::string_view suffix) {
  LocalPath suffixed = path;
  // The suffix is appended to the text, so it lands on the last component.
  suffixed += suffix;
  return suffixed;
}

}  // namespace quorvane::updater
