/*
 * Sorts each kind of self-update failure into one of three records: network, security, or a
 * general launcher_update one. The failure's own text is always kept as the detail.
 */
#include "commands/map_updater_error.h"

#include <utility>

namespace quorvane::commands {

updater::CommandError map_updater_error(selfupdate::UpdaterFailure failure) {
  using Kind = selfupdate::UpdaterFailure::Kind;
  switch (failure.kind) {
    case Kind::no_release_description:
    case Kind::http_client:
    case Kind::download_status:
      return {"network", "Connexion au service de mise à jour du launcher interrompue.", std::move(failure.text),
              true};
    case Kind::signature:
    case Kind::not_an_installer:
      return {"security", "La mise à jour du launcher n’a pas pu être authentifiée.", std::move(failure.text), false};
    case Kind::invalid_release:
    case Kind::no_platform_entry:
    case Kind::other:
      // These kinds, and any value outside the listed ones, fall through to the general record
      // after the switch.
      break;
  }
  return {"launcher_update", "La mise à jour du launcher a échoué.", std::move(failure.text), true};
}

}  // namespace quorvane::commands
