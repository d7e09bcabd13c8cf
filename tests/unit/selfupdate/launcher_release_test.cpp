#include "selfupdate/launcher_release.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "selfupdate/install_target.h"

namespace quorvane::selfupdate {
namespace {

using Kind = UpdaterFailure::Kind;

std::string failure_of(const UpdaterResult<LauncherRelease>& release) {
  if (release) return "<read>";
  return (release.error().kind == Kind::http_client ? "http_client: " : "invalid_release: ") + release.error().text;
}

const PlatformTable& table_of(const LauncherRelease& release) { return std::get<PlatformTable>(release.installers); }

TEST(LauncherRelease, ReadsWhatPublishersWrite) {
  struct Case {
    const char* name;
    std::string json;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    PlatformTable platforms;  // empty: the top-level entry below
    ReleasePlatform everywhere;
  };
  const std::vector<Case> cases{
      {"platforms, notes and date",
       R"({"version":"0.3.4","notes":"Corrections","pub_date":"2024-05-01T12:00:00Z","platforms":{
           "linux-x86_64-elf":{"url":"https://h.example/l","signature":"c2ln"},
           "windows-x86_64":{"url":"https://h.example/w","signature":"d2lu"}}})",
       "0.3.4", "Corrections", "2024-05-01T12:00:00Z",
       {{"linux-x86_64-elf", {"https://h.example/l", "c2ln"}}, {"windows-x86_64", {"https://h.example/w", "d2lu"}}},
       {}},
      {"leading v characters dropped", R"({"version":"vvv1.0.0-rc.1+7","url":"https://h.example/x","signature":"s"})",
       "1.0.0-rc.1+7", std::nullopt, std::nullopt, {}, {"https://h.example/x", "s"}},
      {"version called name", R"({"name":"0.4.0","url":"https://h.example/x","signature":"s"})", "0.4.0",
       std::nullopt, std::nullopt, {}, {"https://h.example/x", "s"}},
      {"unknown members ignored however deep",
       R"({"extra":{"deep":[1,{"version":null}],"more":"x"},"version":"0.4.0","platforms":{
           "linux-x86_64":{"size":12,"url":"https://h.example/l","signature":"s","notes":[]}},"flag":true})",
       "0.4.0", std::nullopt, std::nullopt, {{"linux-x86_64", {"https://h.example/l", "s"}}}, {}},
      {"null notes and date count as none",
       R"({"version":"0.4.0","notes":null,"pub_date":null,"url":"https://h.example/x","signature":"s"})", "0.4.0",
       std::nullopt, std::nullopt, {}, {"https://h.example/x", "s"}},
      {"top-level entry unused beside platforms",
       R"({"version":"0.4.0","url":"https://h.example/top","platforms":{
           "linux-x86_64":{"url":"https://h.example/l","signature":"s"}}})",
       "0.4.0", std::nullopt, std::nullopt, {{"linux-x86_64", {"https://h.example/l", "s"}}}, {}},
      {"addresses written as the URL parser writes them",
       R"({"version":"0.4.0","url":"HTTPS://H.Example:443/a b/../c","signature":"s"})", "0.4.0", std::nullopt,
       std::nullopt, {}, {"https://h.example/c", "s"}},
      {"empty platforms", R"({"version":"0.4.0","platforms":{}})", "0.4.0", std::nullopt, std::nullopt, {}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto release = read_launcher_release(test.json);
    ASSERT_TRUE(release) << release.error().text;
    EXPECT_EQ(to_string(release->version), test.version);
    EXPECT_EQ(release->notes, test.notes);
    EXPECT_EQ(release->pub_date, test.pub_date);
    if (const auto* everywhere = std::get_if<ReleasePlatform>(&release->installers)) {
      EXPECT_TRUE(test.platforms.empty());
      EXPECT_EQ(everywhere->url, test.everywhere.url);
      EXPECT_EQ(everywhere->signature, test.everywhere.signature);
      continue;
    }
    const auto& table = table_of(*release);
    ASSERT_EQ(table.size(), test.platforms.size());
    for (const auto& [key, entry] : test.platforms) {
      ASSERT_TRUE(table.contains(key)) << key;
      EXPECT_EQ(table.at(key).url, entry.url);
      EXPECT_EQ(table.at(key).signature, entry.signature);
    }
  }
}

// A member nobody reads may nest as deep as the body allows: a parser that took a stack frame per bracket would
// run off the end of its stack here.
TEST(LauncherRelease, SkipsAMemberNestedAMillionLevelsDeep) {
  const std::string json = R"({"extra":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') +
                           R"(,"version":"0.4.0","url":"https://h.example/x","signature":"s"})";
  const auto release = read_launcher_release(json);
  ASSERT_TRUE(release) << release.error().text;
  EXPECT_EQ(to_string(release->version), "0.4.0");
}

TEST(LauncherRelease, RefusesWhatDoesNotReadAsADescription) {
  struct Case {
    std::string json;
    std::string failure;
  };
  const std::vector<Case> cases{
      // Not JSON: the transfer's failure.
      {R"({"version":"0.4.0")", "http_client: "},
      {"<html>Bad gateway</html>", "http_client: "},
      {"{\"version\":\"0.4.0\",\"notes\":\"\xC3\x28\"}", "http_client: "},
      {R"({"version":"0.4.0","url":"https://h.example/x","signature":"s"} {})", "http_client: "},
      // JSON, but no description.
      {"[]", "invalid_release: invalid type: sequence, expected struct LauncherRelease at line 1 column 1"},
      {R"({"url":"https://h.example/x","signature":"s"})", "invalid_release: missing field `version` at line 1 column 45"},
      {R"({"version":"0.4.0","name":"0.4.0"})", "invalid_release: duplicate field `version` at line 1 column 25"},
      {R"({"version":"0.4.0","notes":"a","notes":"b"})", "invalid_release: duplicate field `notes` at line 1 column 38"},
      {R"({"version":4})", "invalid_release: invalid type: integer `4`, expected a string at line 1 column 12"},
      {R"({"version":"0.4"})", "invalid_release: invalid semantic version: expected major.minor.patch at line 1 column 16"},
      {R"({"version":"V0.4.0"})", "invalid_release: invalid semantic version: expected major.minor.patch at line 1 column 19"},
      {R"({"version":"0.4.0","notes":7})", "invalid_release: invalid type: integer `7`, expected a string at line 1 column 28"},
      {R"({"version":"0.4.0","platforms":[]})",
       "invalid_release: invalid type: sequence, expected a map at line 1 column 32"},
      {R"({"version":"0.4.0","platforms":{"linux-x86_64":"https://h.example/l"}})",
       "invalid_release: invalid type: string \"https://h.example/l\", expected struct ReleasePlatform at line 1 column 68"},
      {R"({"version":"0.4.0","platforms":{"a":{"url":"https://h.example/a","signature":"s"},"a":{"url":"https://h.example/b","signature":"t"}}})",
       "invalid_release: duplicate field `a` at line 1 column 85"},
      {R"({"version":"0.4.0","platforms":{"linux-x86_64":{"url":"https://h.example/l","signature":"s"},"darwin-aarch64":{"url":"https://h.example/d"}}})",
       "invalid_release: missing field `signature` at line 1 column 139"},
      {R"({"version":"0.4.0","platforms":{"linux-x86_64":{"url":"https://h.example/l","url":"https://h.example/m","signature":"s"}}})",
       "invalid_release: duplicate field `url` at line 1 column 81"},
      {R"({"version":"0.4.0","platforms":{"linux-x86_64":{"url":"/relative","signature":"s"}}})",
       "invalid_release: invalid value for `url`: relative URL without a base at line 1 column 65"},
      {R"({"version":"0.4.0","url":"https://h.example:99999/x","signature":"s"})",
       "invalid_release: invalid value for `url`: invalid port number at line 1 column 52"},
      {R"({"version":"0.4.0","signature":"s"})", "invalid_release: the `url` field was not set on the updater response"},
      {R"({"version":"0.4.0","url":"https://h.example/x"})",
       "invalid_release: the `signature` field was not set on the updater response"},
      {R"({"version":"0.4.0","pub_date":"2024-13-01T00:00:00Z","url":"https://h.example/x","signature":"s"})",
       "invalid_release: invalid value for `pub_date`: the month is out of range"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.json);
    const std::string failure = failure_of(read_launcher_release(test.json));
    if (test.failure == "http_client: ") {
      EXPECT_TRUE(failure.starts_with(test.failure)) << failure;
    } else {
      EXPECT_EQ(failure, test.failure);
    }
  }
}

TEST(LauncherRelease, ChoosesTheFirstPlatformKeyPresentOrNamesTheKeysTried) {
  const auto release = read_launcher_release(R"({"version":"0.4.0","platforms":{
      "linux-x86_64":{"url":"https://h.example/generic","signature":"g"},
      "linux-x86_64-elf":{"url":"https://h.example/elf","signature":"e"},
      "windows-x86_64":{"url":"https://h.example/windows","signature":"w"},
      "darwin-aarch64":{"url":"https://h.example/mac","signature":"m"}}})");
  ASSERT_TRUE(release);
  const auto only = [&](std::initializer_list<const char*> keys) {
    LauncherRelease copy = *release;
    auto& table = std::get<PlatformTable>(copy.installers);
    std::erase_if(table, [&](const auto& entry) { return std::find(keys.begin(), keys.end(), entry.first) == keys.end(); });
    return copy;
  };
  struct Case {
    const char* name;
    LauncherRelease release;
    InstallTarget target;
    std::string url_or_failure;
  };
  const std::vector<Case> cases{
      {"Linux, both keys", *release, InstallTarget::linux_elf, "https://h.example/elf"},
      {"Linux, generic key only", only({"linux-x86_64"}), InstallTarget::linux_elf, "https://h.example/generic"},
      {"Windows, generic key only", only({"windows-x86_64", "darwin-aarch64"}), InstallTarget::windows_nsis,
       "https://h.example/windows"},
      {"Linux, another system only", only({"windows-x86_64", "darwin-aarch64"}), InstallTarget::linux_elf,
       "None of the fallback platforms `[\"linux-x86_64-elf\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"Windows, another system only", only({"linux-x86_64"}), InstallTarget::windows_nsis,
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"top-level entry", LauncherRelease{{}, {}, {}, ReleasePlatform{"https://h.example/any", "a"}},
       InstallTarget::windows_nsis, "https://h.example/any"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto entry = platform_entry(test.release, platform_keys(test.target));
    if (entry) {
      EXPECT_EQ(entry->url, test.url_or_failure);
    } else {
      EXPECT_EQ(entry.error().kind, Kind::no_platform_entry);
      EXPECT_EQ(entry.error().text, test.url_or_failure);
    }
  }
}

}  // namespace
}  // namespace quorvane::selfupdate
