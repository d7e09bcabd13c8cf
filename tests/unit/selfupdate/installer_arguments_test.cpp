/*
 * Checks how arguments for a Windows installer are quoted and joined into one command line, and
 * which switches the NSIS and msiexec forms put around the launcher's arguments.
 */
#include "selfupdate/installer_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::selfupdate {
namespace {

TEST(InstallerArguments, QuotesOnlyWhatTheWindowsParserWouldSplitOrStrip) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  // Quotes are added only for an empty argument or one holding a blank, tab or quote. Inside
  // quotes, backslashes are doubled only before a quote or the closing quote, so a\b c keeps its
  // single backslash.
  const std::vector<Case> cases{
      {"/P", "/P"},
      {"--minimized", "--minimized"},
      {"C:\\no\\blank\\", "C:\\no\\blank\\"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Program Files\\Quorvane\\", "\"C:\\Program Files\\Quorvane\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"a\\b c", "\"a\\b c\""},
      {"Éléonore 日本語", "\"Éléonore 日本語\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.argument);
    EXPECT_EQ(quote_windows_argument<char>(test.argument), test.quoted);
  }
}

TEST(InstallerArguments, PassiveInstallersGetTheirSwitchesThenTheLaunchersArguments) {
  const std::vector<std::string> launcher{"--minimized", "two words"};
  EXPECT_EQ(join_command_line<char>(nsis_arguments<char>(launcher)), "/P /R /UPDATE /ARGS --minimized \"two words\"");
  // /ARGS is still given when the launcher has no arguments to pass.
  EXPECT_EQ(join_command_line<char>(nsis_arguments<char>({})), "/P /R /UPDATE /ARGS");
  // The package path is quoted only when it holds a blank; non-ASCII letters alone get no quotes.
  EXPECT_EQ(join_command_line<char>(msiexec_arguments<char>("C:\\Users\\Zoë\\Temp\\q\\quorvane-setup.msi")),
            "/i C:\\Users\\Zoë\\Temp\\q\\quorvane-setup.msi /passive");
  EXPECT_EQ(join_command_line<char>(msiexec_arguments<char>("C:\\Documents and Settings\\q.msi")),
            "/i \"C:\\Documents and Settings\\q.msi\" /passive");
}

}  // namespace
}  // namespace quorvane::selfupdate
