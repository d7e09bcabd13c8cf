#pragma once

// What a client folder holds compared with the current manifest, told from the folder alone (the game's
// executable, the incomplete marker, the state file) without reading or hashing any client file.

#include <optional>
#include <string>

#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/manifest.h"

namespace quorvane::updater {

enum class ClientState {
  install_required,  // no Wow.exe and no incomplete marker
  update_available,  // Wow.exe, no marker, but the state file does not name the current manifest
  incomplete,        // the marker is there, whatever else is
  ready,             // Wow.exe, no marker, and the state file names the current manifest
};

struct ClientStatus {
  ClientState state = ClientState::install_required;
  bool can_launch = false;  // exactly when state is ready
  // client_version of a state file of schema version 1, whatever the state.
  std::optional<std::string> local_version;
  // client_version of the current manifest; absent only from inspect_local_client.
  std::optional<std::string> remote_version;

  friend bool operator==(const ClientStatus&, const ClientStatus&) = default;
};

// The status the folder alone gives: never update_available, no remote_version.
Result<ClientStatus> inspect_local_client(const ClientDir& client_dir);

// The status against the manifest: ready only when the state file names exactly this manifest.
Result<ClientStatus> derive_client_status(const LocalPath& client_dir, const VerifiedManifest& manifest);

// One compact JSON object: state, can_launch, local_version, remote_version (null when absent).
std::string serialize_client_status(const ClientStatus& status);

// The state's name as a JSON string, as it stands inside serialize_client_status's object.
std::string serialize_client_state(ClientState state);

}  // namespace quorvane::updater
