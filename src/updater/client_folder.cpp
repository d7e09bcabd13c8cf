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
Status prepare_folder_part(const LocalPath& folder, bool create_missing) {
  const auto metadata = platform::metadata_no_follow(folder);
  if (metadata) {
    if (metadata->is_real_folder()) return {};
    return std::unexpected(fmt::format("Dossier client non sûr : {}", display_path(folder)));
  }
  if (!metadata.error().not_found()) {
    return std::unexpected(
        fmt::format("Inspection de {} impossible : {}", display_path(folder), metadata.error().text()));
  }
  if (!create_missing) return {};
  if (const auto created = platform::create_folder(folder); !created) {
    return std::unexpected(
        fmt::format("Création du dossier {} impossible : {}", display_path(folder), created.error().text()));
  }
  return {};
}

// A failure to read the file's own metadata is left to the caller's inspection of the path.
Status check_file_part(const LocalPath& path) {
  const auto metadata = platform::metadata_no_follow(path);
  if (metadata && metadata->is_folder_or_link()) {
    return std::unexpected(fmt::format("Fichier client non sûr : {}", display_path(path)));
  }
  return {};
}

std::span<const std::byte> as_bytes(std::string_view text) { return std::as_bytes(std::span{text}); }

}  // namespace

Status check_client_dir(const LocalPath& client_dir) {
  const auto metadata = platform::metadata_no_follow(client_dir);
  if (!metadata) {
    return std::unexpected(fmt::format("Dossier du client inaccessible : {}", metadata.error().text()));
  }
  if (!metadata->is_real_folder()) return std::unexpected("Le dossier du client ne doit pas être un lien.");
  return {};
}

Result<LocalPath> resolve_client_path(const LocalPath& client_dir, std::string_view manifest_path,
                                      bool create_missing) {
  if (auto checked = check_client_path(manifest_path); !checked) return std::unexpected(std::move(checked.error()));
  LocalPath local = client_dir;
  std::size_t start = 0;
  for (auto slash = manifest_path.find('/'); slash != std::string_view::npos; slash = manifest_path.find('/', start)) {
    local = platform::join_path(local, manifest_path.substr(start, slash - start));
    if (auto prepared = prepare_folder_part(local, create_missing); !prepared) {
      return std::unexpected(std::move(prepared.error()));
    }
    start = slash + 1;
  }
  local = platform::join_path(local, manifest_path.substr(start));
  if (auto checked = check_file_part(local); !checked) return std::unexpected(std::move(checked.error()));
  return local;
}

Result<std::optional<std::uint64_t>> inspect_local_file(const LocalPath& path) {
  const auto metadata = platform::metadata_no_follow(path);
  if (!metadata) {
    if (metadata.error().not_found()) return std::nullopt;
    return std::unexpected(
        fmt::format("Inspection de {} impossible : {}", display_path(path), metadata.error().text()));
  }
  if (metadata->is_folder_or_link()) {
    return std::unexpected(fmt::format("Chemin local non sûr : {}", display_path(path)));
  }
  return metadata->size;
}

Status write_atomic(const LocalPath& target, std::string_view bytes) {
  const LocalPath temporary = path_with_suffix(target, temporary_suffix);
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
  if (const auto flushed = file->flush_to_disk(); !flushed) {
    return std::unexpected(
        fmt::format("Synchronisation de {} impossible : {}", display_path(target), flushed.error().text()));
  }
  // The temporary stays open while it takes the target's place; the handle closes as this function returns.
  return replace_file(temporary, target);
}

Status replace_file(const LocalPath& source, const LocalPath& target) {
  if (const auto replaced = platform::replace(source, target); !replaced) {
    return std::unexpected(fmt::format("Remplacement atomique impossible : {}", replaced.error().text()));
  }
  return {};
}

LocalPath path_with_suffix(const LocalPath& path, std::string_view suffix) {
  LocalPath suffixed = path;
  suffixed += suffix;
  return suffixed;
}

}  // namespace quorvane::updater
