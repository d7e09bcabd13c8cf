#pragma once

// The launcher's bookkeeping inside a client folder: the state file naming the manifest last installed
// completely, and the marker saying that a synchronisation began changing files and has not finished.
// Callers check the client folder with check_client_dir first; nothing here checks it again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/record.h"
#include "platform/result.h"
#include "updater/client_folder.h"

namespace quorvane::updater {

// The launcher's own names, not manifest paths: the path rules do not apply to them, but they are found in any
// letter case like every name in the client folder.
inline constexpr std::string_view state_folder_name = ".velk-update";
inline constexpr std::string_view state_file_name = "state.json";
inline constexpr std::string_view incomplete_marker_name = "incomplete";

// The identity of the manifest last installed completely.
struct LocalState {
  std::uint32_t schema_version{};
  std::uint64_t sequence{};
  std::string client_version;
  std::string manifest_sha256;

  friend bool operator==(const LocalState&, const LocalState&) = default;
};

constexpr auto json_record(std::type_identity<LocalState>) {
  return json::record<LocalState>("LocalState", json::field("schema_version", &LocalState::schema_version),
                                  json::field("sequence", &LocalState::sequence),
                                  json::field("client_version", &LocalState::client_version),
                                  json::field("manifest_sha256", &LocalState::manifest_sha256));
}

// Creates the state folder when it is missing; refuses anything but a real folder in its place.
Status ensure_state_dir(const ClientDir& client_dir);

// The state file as read, values unchecked; any problem at all (missing, a link, too large, not exactly a
// LocalState) is no state.
std::optional<LocalState> read_local_state(const ClientDir& client_dir);

// Replaces the state file whole, as two-space pretty JSON with a final line feed.
Status write_local_state(const ClientDir& client_dir, const LocalState& state);

// Replaces the marker whole with content; only its presence ever counts.
Status write_incomplete_marker(const ClientDir& client_dir, std::string_view content);

Result<bool> has_incomplete_marker(const ClientDir& client_dir);

// A marker that is already gone counts as removed.
Status remove_incomplete_marker(const ClientDir& client_dir);

}  // namespace quorvane::updater
