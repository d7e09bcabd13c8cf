/*
 * Tells what state a client folder is in and writes it as JSON for the page. inspect_local_client
 * checks the folder, looks for the game executable and the incomplete marker, and reads the
 * version from the state file. derive_client_status takes that result and compares the state file
 * with a verified manifest. It turns ready into update_available when the file does not name that
 * manifest exactly. serialize_client_status copies the status into ClientStatusJson, so the state
 * leaves as its enumerator name beside the other fields.
 */
#include "updater/client_status.h"

#include <string_view>
#include <type_traits>
#include <utility>

#include "json/json_output.h"
#include "json/record.h"
#include "json/writer.h"
#include "updater/client_files.h"
#include "updater/local_state.h"

namespace quorvane::updater {
namespace {

std::string_view client_state_name(ClientState state) {
  switch (state) {
    case ClientState::install_required:
      return "install_required";
    case ClientState::update_available:
      return "update_available";
    case ClientState::incomplete:
      return "incomplete";
    case ClientState::ready:
      return "ready";
  }
  return "install_required";  // not reached: every enumerator is named above
}

// ClientStatus as the page receives it: the state by its name.
struct ClientStatusJson {
  std::string state;
  bool can_launch = false;
  std::optional<std::string> local_version;
  std::optional<std::string> remote_version;
};

// The field names given here are the keys of the object the page receives, in this order.
constexpr auto json_record(std::type_identity<ClientStatusJson>) {
  return json::record<ClientStatusJson>("ClientStatus", json::field("state", &ClientStatusJson::state),
                                        json::field("can_launch", &ClientStatusJson::can_launch),
                                        json::field("local_version", &ClientStatusJson::local_version),
                                        json::field("remote_version", &ClientStatusJson::remote_version));
}

bool names_manifest(const std::optional<LocalState>& state, const VerifiedManifest& verified) {
  const Manifest& manifest = verified.manifest();
  // All four must agree: a state file with the same client_version but another sequence or
  // manifest hash still counts as out of date, and one of another schema version never matches.
  return state && state->schema_version == 1 && state->sequence == manifest.sequence &&
         state->client_version == manifest.client_version && state->manifest_sha256 == verified.manifest_sha256();
}

}  // namespace

Result<ClientStatus> inspect_local_client(const ClientDir& client_dir) {
  if (auto checked = check_client_dir(client_dir); !checked) return forward_failure(checked);
  // create_missing is false: inspecting a folder never creates folders in it.
  auto executable_path = resolve_client_path(client_dir, game_executable_path, false);
  if (!executable_path) return forward_failure(executable_path);
  auto executable = inspect_local_file(*executable_path);
  if (!executable) return forward_failure(executable);
  auto marker = has_incomplete_marker(client_dir);
  if (!marker) return forward_failure(marker);
  // An absent or unreadable state file is not a failure here; it only leaves local_version empty.
  const std::optional<LocalState> local_state = read_local_state(client_dir);

  ClientStatus status;
  const bool has_executable = executable->has_value();
  // The marker decides first: marker and executable give incomplete, executable alone gives ready,
  // neither gives install_required.
  status.state = *marker          ? ClientState::incomplete
                 : has_executable ? ClientState::ready
                                  : ClientState::install_required;
  status.can_launch = has_executable && !*marker;
  if (local_state && local_state->schema_version == 1) status.local_version = local_state->client_version;
  return status;
}

Result<ClientStatus> derive_client_status(const LocalPath& client_dir, const VerifiedManifest& manifest) {
  const ClientDir folder{client_dir};
  auto status = inspect_local_client(folder);
  if (!status) return status;
  // inspect_local_client keeps only the version; the whole identity is needed here.
  const bool up_to_date = names_manifest(read_local_state(folder), manifest);
  status->remote_version = manifest.manifest().client_version;
  // Only ready is downgraded; incomplete and install_required stand. can_launch is then
  // recomputed, so update_available cannot launch.
  if (status->state == ClientState::ready && !up_to_date) status->state = ClientState::update_available;
  status->can_launch = status->state == ClientState::ready;
  return status;
}

std::string serialize_client_status(const ClientStatus& status) {
  return json::write_compact(ClientStatusJson{std::string(client_state_name(status.state)), status.can_launch,
                                              status.local_version, status.remote_version});
}

std::string serialize_client_state(ClientState state) {
  auto out = json::compact_output();
  // A bare JSON string, such as "ready" with its quotes, not an object.
  out->string(client_state_name(state));
  return out->take();
}

}  // namespace quorvane::updater
