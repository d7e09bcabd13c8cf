/*
 * Finds the launcher's state folder, state file and incomplete marker by name in any letter case,
 * and reads or replaces them. Each lookup of the file or the marker goes through the state
 * folder's entry. Writes therefore call ensure_state_dir first so that a real folder is there.
 * read_local_state turns any problem into no state.
 */
#include "updater/local_state.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <string>

#include "json/reader.h"
#include "json/writer.h"
#include "platform/files.h"

namespace quorvane::updater {
namespace {

// A state file is four short members; anything larger is not one of ours.
constexpr std::uint64_t max_state_file_size = 65'536;

using Entry = platform::CaseInsensitiveLookup::Entry;

// The entry carries a path even when nothing is there, and that path is what ensure_state_dir
// creates.
Entry state_dir(const ClientDir& client_dir) { return client_dir.find(client_dir.path(), state_folder_name); }

Entry state_file(const ClientDir& client_dir) { return client_dir.find(state_dir(client_dir).path, state_file_name); }

Entry marker_file(const ClientDir& client_dir) {
  return client_dir.find(state_dir(client_dir).path, incomplete_marker_name);
}

// The whole content of a plain file of at most max_state_file_size bytes; nullopt otherwise, also when the file
// grew after its metadata was read, so that nothing can make the reader hold more.
std::optional<std::string> read_small_file(const LocalPath& path) {
  auto file = platform::File::open_for_reading(path);
  if (!file) return std::nullopt;

  std::string content;
  std::array<std::byte, 16 * 1024> buffer;
  for (;;) {
    auto got = file->read(buffer);
    if (!got) return std::nullopt;
    if (*got == 0) return content;
    // The limit is checked before appending, so the content never passes it. A 65,536-byte file is
    // kept, and one more byte makes the read that brings it over fail.
    if (content.size() + *got > max_state_file_size) return std::nullopt;
    content.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

}  // namespace

Status ensure_state_dir(const ClientDir& client_dir) {
  const auto [folder, metadata] = state_dir(client_dir);
  if (metadata) {
    // A file or link where the folder should be is refused rather than replaced.
    if (metadata->is_real_folder()) return {};
    return std::unexpected(std::string("Le dossier d’état du launcher n’est pas sûr."));
  }
  if (!metadata.error().not_found()) {
    return std::unexpected(fmt::format("Inspection de l’état impossible : {}", metadata.error().text()));
  }
  if (auto created = platform::create_folder(folder); !created) {
    return std::unexpected(fmt::format("Création de l’état du launcher impossible : {}", created.error().text()));
  }
  return {};
}

std::optional<LocalState> read_local_state(const ClientDir& client_dir) {
  const auto [path, metadata] = state_file(client_dir);
  // The size from the metadata refuses a large file without opening it. read_small_file limits the
  // size again because the file may grow after this check.
  if (!metadata || metadata->is_folder_or_link() || metadata->size > max_state_file_size) return std::nullopt;

  auto content = read_small_file(path);
  if (!content) return std::nullopt;
  auto state = json::read_record<LocalState>(*content);
  if (!state) return std::nullopt;
  return std::move(*state);
}

Status write_local_state(const ClientDir& client_dir, const LocalState& state) {
  if (auto ready = ensure_state_dir(client_dir); !ready) return ready;
  // ensure_state_dir runs first so that the state file's lookup is made inside a real folder.
  return write_atomic(state_file(client_dir).path, json::write_pretty(state) + "\n");
}

Status write_incomplete_marker(const ClientDir& client_dir, std::string_view content) {
  if (auto ready = ensure_state_dir(client_dir); !ready) return ready;
  return write_atomic(marker_file(client_dir).path, content);
}

Result<bool> has_incomplete_marker(const ClientDir& client_dir) {
  auto marker = inspect_local_file(marker_file(client_dir));
  if (!marker) return forward_failure(marker);
  return marker->has_value();
}

Status remove_incomplete_marker(const ClientDir& client_dir) {
  auto removed = platform::remove_file(marker_file(client_dir).path);
  // A marker that is not found counts as already removed, so the call can be repeated.
  if (!removed && !removed.error().not_found()) {
    return std::unexpected(
        fmt::format("Suppression de l’état de mise à jour incomplète impossible : {}", removed.error().text()));
  }
  return {};
}

}  // namespace quorvane::updater
