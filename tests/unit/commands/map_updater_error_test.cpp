/*
 * Checks that map_updater_error sorts every UpdaterFailure kind into one of three groups, each
 * with its own code, fixed message and retry flag. The failure's own text is carried unchanged
 * into the record's detail.
 */
#include "commands/map_updater_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::commands {
namespace {

TEST(MapUpdaterError, GivesEachKindItsRecordWithTheTextAsDetail) {
  using Kind = selfupdate::UpdaterFailure::Kind;
  struct Case {
    Kind kind;
    const char* code;
    const char* message;
    bool retryable;
  };
  const char* network = "Connexion au service de mise à jour du launcher interrompue.";
  const char* security = "La mise à jour du launcher n’a pas pu être authentifiée.";
  const char* failed = "La mise à jour du launcher a échoué.";
  // Three kinds map to network and are retryable, two map to security and are not, and the other
  // three, other among them, fall to launcher_update and are retryable.
  const std::vector<Case> cases{
      {Kind::no_release_description, "network", network, true},
      {Kind::http_client, "network", network, true},
      {Kind::download_status, "network", network, true},
      {Kind::signature, "security", security, false},
      {Kind::not_an_installer, "security", security, false},
      {Kind::invalid_release, "launcher_update", failed, true},
      {Kind::no_platform_entry, "launcher_update", failed, true},
      {Kind::other, "launcher_update", failed, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.code);
    // The same mixed-case text with a comma goes in for every kind, so any change the detail makes
    // to it would show.
    const auto record = map_updater_error({test.kind, "Some Text, kept as it is"});
    EXPECT_EQ(record.code, test.code);
    EXPECT_EQ(record.message, test.message);
    EXPECT_EQ(record.detail, "Some Text, kept as it is");
    EXPECT_EQ(record.retryable, test.retryable);
  }
}

}  // namespace
}  // namespace quorvane::commands
