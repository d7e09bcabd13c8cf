/*
 * Checks how Arguments reads a named string or boolean member from the JSON text a command
 * receives. It also checks the exact error text for a missing member, a wrong type, or text that
 * is not JSON. Most cases run from tables, and each row is traced by its input so that a failing
 * row is named.
 */
#include "commands/arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::commands {
namespace {

struct StringCase {
  const char* args;
  // An empty failure means the case must succeed with value; otherwise value is not used.
  const char* failure;  // empty: the value below is read
  const char* value;
};

TEST(Arguments, StringArgumentIsReadOrRefusedWithTheDispatcherText) {
  // Names match case-sensitively and only at the top level of an object. An array, a differently
  // cased key or a nested key reads as missing, and each JSON type has its own wording in the
  // refusal.
  const StringCase cases[] = {
      {R"({"clientDir":"/games/q"})", "", "/games/q"},
      {R"({"clientDir":"C:\\Jeux\\é","other":5,"repair":null})", "", "C:\\Jeux\\é"},
      // Of a repeated member the last one counts, as for any JSON object.
      {R"({"clientDir":1,"clientDir":"/b"})", "", "/b"},
      {R"({})",
       "invalid args `clientDir` for command `client_status`: command client_status missing required key clientDir",
       ""},
      {R"({"ClientDir":"/games/q"})",
       "invalid args `clientDir` for command `client_status`: command client_status missing required key clientDir",
       ""},
      {R"({"nested":{"clientDir":"/games/q"}})",
       "invalid args `clientDir` for command `client_status`: command client_status missing required key clientDir",
       ""},
      {R"(["/games/q"])",
       "invalid args `clientDir` for command `client_status`: command client_status missing required key clientDir",
       ""},
      {R"({"clientDir":null})",
       "invalid args `clientDir` for command `client_status`: invalid type: null, expected a string", ""},
      {R"({"clientDir":12})",
       "invalid args `clientDir` for command `client_status`: invalid type: integer `12`, expected a string", ""},
      {R"({"clientDir":1.5})",
       "invalid args `clientDir` for command `client_status`: invalid type: floating point `1.5`, expected a string",
       ""},
      {R"({"clientDir":true})",
       "invalid args `clientDir` for command `client_status`: invalid type: boolean `true`, expected a string", ""},
      {R"({"clientDir":{"path":"/x"}})",
       "invalid args `clientDir` for command `client_status`: invalid type: map, expected a string", ""},
      {R"({"clientDir":["/x"]})",
       "invalid args `clientDir` for command `client_status`: invalid type: sequence, expected a string", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto value = Arguments("client_status", c.args).string("clientDir");
    // Checking the first character tells an empty failure text apart from a given one.
    if (*c.failure == '\0') {
      ASSERT_TRUE(value.has_value()) << value.error();
      EXPECT_EQ(*value, c.value);
    } else {
      ASSERT_FALSE(value.has_value());
      EXPECT_EQ(value.error(), c.failure);
    }
  }
}

// The page may send any value beside the arguments; one nested a million levels deep is skipped like any other.
TEST(Arguments, SkipsAMemberNestedAMillionLevelsDeep) {
  // A million opening brackets followed by a million closing ones form a valid nested array of
  // about two megabytes. clientDir must still be found after it.
  const std::string args = R"({"deep":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') +
                           R"(,"clientDir":"/games/q"})";
  EXPECT_EQ(Arguments("client_status", args).string("clientDir"), "/games/q");
}

TEST(Arguments, BooleanArgumentAcceptsOnlyJsonBooleans) {
  EXPECT_EQ(Arguments("update_client", R"({"repair":true})").boolean("repair"), true);
  EXPECT_EQ(Arguments("update_client", R"({"repair":false})").boolean("repair"), false);
  // Only JSON true and false are accepted. A quoted "true", 0 and null are refused with their
  // types named, and a missing key gets the missing-key text.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"repair":null})", "invalid type: null, expected a boolean"},
      {R"({"repair":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"repair":0})", "invalid type: integer `0`, expected a boolean"},
      {R"({"clientDir":"/x"})", "command update_client missing required key repair"},
  };
  for (const auto& [args, reason] : refused) {
    SCOPED_TRACE(args);
    const auto value = Arguments("update_client", args).boolean("repair");
    ASSERT_FALSE(value.has_value());
    // Every refusal starts with the member and command names, followed by the reason.
    EXPECT_EQ(value.error(), std::string("invalid args `repair` for command `update_client`: ") + reason);
  }
}

TEST(Arguments, TextThatIsNotJsonHasNoMembers) {
  // The closing brace is missing, so the text is not valid JSON and gives the missing-key error
  // rather than a parse error.
  const auto value = Arguments("client_status", R"({"clientDir":"/x")").string("clientDir");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(),
            "invalid args `clientDir` for command `client_status`: command client_status missing required key "
            "clientDir");
}

}  // namespace
}  // namespace quorvane::commands
