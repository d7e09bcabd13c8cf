/*
 * Checks the JSON that command replies carry. An error is an object whose members come in name
 * order, with detail written even when empty and its text escaped. An unknown command name yields
 * one JSON string.
 */
#include "commands/replies.h"

#include <gtest/gtest.h>

namespace quorvane::commands {
namespace {

TEST(Replies, CommandErrorMembersAreSortedByName) {
  // The classified text becomes the detail, under code unknown with retryable false.
  const auto error = updater::classify_error("Une opération est déjà en cours.");
  EXPECT_EQ(write_command_error(error),
            R"({"code":"unknown","detail":"Une opération est déjà en cours.","message":"Le launcher a rencontré une erreur.","retryable":false})");
}

TEST(Replies, DetailIsWrittenEvenWhenEmptyAndTextIsEscaped) {
  const updater::CommandError error{"network", "Réseau \"indisponible\"\n", "", true};
  EXPECT_EQ(write_command_error(error),
            R"({"code":"network","detail":"","message":"Réseau \"indisponible\"\n","retryable":true})");
}

TEST(Replies, RefusalOfAnUnknownNameIsAPlainJsonString) {
  EXPECT_EQ(command_not_found("Client_Status"), R"("Command Client_Status not found")");
  // The quote inside the name is escaped within the string.
  EXPECT_EQ(command_not_found("a\"b"), R"("Command a\"b not found")");
}

}  // namespace
}  // namespace quorvane::commands
