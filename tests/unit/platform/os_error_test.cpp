/*
 * Checks how an errno value becomes a Windows error code and a message for the player. The message
 * is the trimmed system text followed by " (os error N)", and it depends on the locale variables.
 * The locale tests use a fixture that saves LC_ALL, LANGUAGE and LOCPATH before each test and puts
 * them back after it. A test can therefore change them with setenv, which is process-wide, without
 * affecting later tests.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvane::platform {
namespace {

// Pairs an errno with the Windows code expected for it; several errno values share one code, as
// EMFILE and ENFILE do.
struct CodeCase {
  int posix_errno;
  int windows_code;
};

TEST(WindowsErrorCode, MapsEachConditionToItsWindowsCode) {
  const CodeCase cases[] = {
      {ENOENT, 2},      {ENOTDIR, 3},   {EMFILE, 4},       {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},
      {EROFS, 5},       {EISDIR, 5},    {EBADF, 6},        {ENOMEM, 8},   {EXDEV, 17},  {EBUSY, 32},
      {ETXTBSY, 32},    {EINVAL, 87},   {ENOSPC, 112},     {EDQUOT, 112}, {EEXIST, 183},
      {ENOTEMPTY, 145}, {EFBIG, 223},   {ENAMETOOLONG, 206}, {EIO, 1117}, {ELOOP, 1921},
      // Everything else is a general failure, values that no system uses included.
      {EAGAIN, 31},     {ECONNRESET, 31}, {EINTR, 31},     {0, 31},       {-1, 31},     {100000, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_error_code(c.posix_errno), c.windows_code) << "errno " << c.posix_errno;
  }
}

TEST(OsErrorText, IsTheTrimmedSystemMessageThenOneSpaceAndTheWindowsCode) {
  const CodeCase cases[] = {{ENOSPC, 112}, {EBUSY, 32}, {EACCES, 5}, {EPERM, 5}, {ENOENT, 2}, {EAGAIN, 31}};
  for (const auto& c : cases) {
    // Built from the expected code, so a wrong code fails the ends_with check before the message
    // is looked at.
    const std::string suffix = " (os error " + std::to_string(c.windows_code) + ")";
    const std::string text = os_error_text(c.posix_errno);
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    // What remains after cutting the suffix is the system's own sentence, for example "No space
    // left on device" for ENOSPC.
    const std::string_view message = std::string_view{text}.substr(0, text.size() - suffix.size());
    ASSERT_FALSE(message.empty()) << text;
    // A trailing blank, tab or newline here would show that the system text was not trimmed before
    // the suffix was added.
    EXPECT_EQ(std::string_view{" \t\n\v\f\r"}.find(message.back()), std::string_view::npos) << text;
  }
}

TEST(OsErrorText, NamesTheErrnoItselfNotOnlyItsWindowsCode) {
  // Both are code 5, but the player and the support need to know which of the two it was.
  EXPECT_NE(os_error_text(EACCES), os_error_text(EPERM));
}

// Sets the locale variables for one test and puts the caller's back afterwards.
class OsErrorTextLanguage : public testing::Test {
 protected:
  void SetUp() override {
    // Records only the variables that are present; an absent one keeps an empty optional, so
    // TearDown unsets it instead of setting it to an empty string.
    for (auto& saved : saved_) {
      if (const char* value = std::getenv(saved.name)) {
        saved.value = value;
      }
    }
    // LANGUAGE can override the language that LC_ALL picks for messages, and LOCPATH moves where
    // locales are looked up, so both are cleared to leave LC_ALL as the input.
    unsetenv("LANGUAGE");
    unsetenv("LOCPATH");
  }

  void TearDown() override {
    for (const auto& saved : saved_) {
      if (saved.value) {
        setenv(saved.name, saved.value->c_str(), 1);
      } else {
        unsetenv(saved.name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  // The three variables that SetUp clears or that the tests set; each value starts empty and is
  // filled only if the variable was set when the test began.
  Saved saved_[3] = {{"LC_ALL", {}}, {"LANGUAGE", {}}, {"LOCPATH", {}}};
};

TEST_F(OsErrorTextLanguage, UsesTheMessagesOfTheEnvironmentsLocale) {
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(os_error_text(ENOSPC), "No space left on device (os error 112)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 5)");
  // A number with no system message gets the C library's generic text and the general-failure
  // code.
  EXPECT_EQ(os_error_text(100000), "Unknown error 100000 (os error 31)");
}

TEST_F(OsErrorTextLanguage, FallsBackToTheCLocaleWhenTheEnvironmentNamesNoUsableOne) {
  // A locale that cannot be loaded must not empty or garble the text; the C locale's English
  // message is expected instead.
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_EQ(os_error_text(ENOSPC), "No space left on device (os error 112)");
}

// A French system in a Latin-1 locale: the sentence must be French and still reach the page as UTF-8.
TEST_F(OsErrorTextLanguage, GivesTheUsersLanguageEncodedAsUtf8) {
  const std::filesystem::path french_messages = "/usr/share/locale/fr/LC_MESSAGES/libc.mo";
  const std::filesystem::path locales = std::filesystem::path{testing::TempDir()} /
                                        ("quorvane-os-error-locales-" + std::to_string(getpid()));
  // Compiles a Latin-1 French locale into a private folder named after the process id, so separate
  // runs do not share it; the output is discarded because only the exit status is checked.
  const std::string compile = "localedef -i fr_FR -f ISO-8859-1 '" + (locales / "fr_FR.ISO-8859-1").string() +
                              "' >/dev/null 2>&1";
  std::filesystem::create_directories(locales);
  // Without the French catalogue or a compiled locale the expected sentence cannot appear, so the
  // test removes its folder and skips.
  if (!std::filesystem::exists(french_messages) || std::system(compile.c_str()) != 0) {
    std::filesystem::remove_all(locales);
    GTEST_SKIP() << "needs localedef, the fr_FR locale source (locales) and libc's French messages (libc-l10n)";
  }
  // Points the C library at the locale compiled just above, which LC_ALL then names.
  setenv("LOCPATH", locales.c_str(), 1);
  setenv("LC_ALL", "fr_FR.ISO-8859-1", 1);
  const std::string text = os_error_text(ENOSPC);
  // Removed before the expectation so that the folder is gone even when the check fails.
  std::filesystem::remove_all(locales);
  // The é arrives as UTF-8 although the locale encodes it in Latin-1, so the text has to be
  // converted from the locale's encoding.
  EXPECT_EQ(text, "Aucun espace disponible sur le périphérique (os error 112)");
}

}  // namespace
}  // namespace quorvane::platform
