/*
 * Tests the check_launcher_update and install_launcher_update commands end to end against a local
 * ContentServer, with a MinisignSigner providing the trusted key and the signatures. Each test
 * gives the App a SelfUpdater, sends the command through command_handler and waits on the answer
 * slot. The updater's installer callback only records the kind and bytes it was handed, then fails
 * with installed_here, so an install that got through download and verification answers
 * `installed`. A check leaves its result in app.pending_launcher_update and an install takes it
 * from there; remember() seeds it directly so install cases need no check first.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_test.h"
#include "commands/command_handler.h"
#include "support/test_http_client.h"
#include "support/content_server.h"
#include "support/fake_shell.h"
#include "support/minisign_signer.h"
#include "support/temp_folder.h"

namespace quorvane::commands {
namespace {

using namespace std::string_literals;
using selfupdate::LauncherUpdate;
using testing::Answer;
using testing::base64;
using testing::ContentServer;
using testing::MinisignSigner;
using testing::Reply;

// The path the updater's description URL points at; publish_release and the scripted check replies
// both target it.
const std::string releases_path = "/launcher/releases/stable.json";
const std::string installer_path = "/launcher/releases/quorvane-launcher-0.3.4";
// Large enough to arrive in several chunks.
const std::string new_launcher = "\x7F" "ELF\x02\x01\x01"s + std::string(3 * 1024 * 1024, 'q');

// The user-facing messages the error answers carry beside their code; answers are compared byte
// for byte, so these must match the command layer's text exactly.
constexpr const char* network_message = "Connexion au service de mise à jour du launcher interrompue.";
constexpr const char* security_message = "La mise à jour du launcher n’a pas pu être authentifiée.";
constexpr const char* failed_message = "La mise à jour du launcher a échoué.";

// Builds an expected error answer with its keys in the fixed order code, detail, message,
// retryable; fmt prints the bool as true or false, e.g. ("network", "a\"b", m, true) gives
// {"code":"network","detail":"a\"b","message":"…","retryable":true}.
std::string error_json(const char* code, const std::string& detail, const char* message, bool retryable) {
  std::string escaped;
  // Only a quote and a tab in the detail are escaped; backslashes, other control characters and
  // the message pass through unchanged.
  for (const char c : detail) escaped += c == '"' ? "\\\""s : c == '\t' ? "\\t"s : std::string(1, c);
  return fmt::format(R"({{"code":"{}","detail":"{}","message":"{}","retryable":{}}})", code, escaped, message,
                     retryable);
}

// The answer to a description the check does not accept as a status or a redirect, as in the 404,
// 500 and 302 cases.
const std::string unavailable = error_json("network", "Could not fetch a valid release JSON from the remote",
                                           network_message, true);
// What the tests' installation answers once it has been handed the installer.
const std::string installed_here = "the tests' installation ends here";
// The installer callback in updater() always fails with installed_here as an `other` failure, so
// this launcher_update error is what a fully verified install answers; anything else means the
// callback was never reached.
const std::string installed = error_json("launcher_update", installed_here, failed_message, true);

// One `launcher-self-update-progress` payload.
struct Progress {
  std::uint64_t downloaded;
  // Empty when the payload's total is null, that is when no usable length was announced.
  std::optional<std::uint64_t> total;
};

// Accepts only the exact compact form with no spaces and throws otherwise, which fails the calling
// test; {"downloaded":1234,"total":null} gives {1234, nullopt}.
Progress progress_of(const std::string& payload) {
  static const std::regex form(R"(\{"downloaded":(\d+),"total":(\d+|null)\})");
  std::smatch match;
  if (!std::regex_match(payload, match, form)) throw std::runtime_error("not a progress payload: " + payload);
  // Both groups are digit runs checked by the regex, so stoull only throws on a value past 64
  // bits.
  return {std::stoull(match[1]), match[2] == "null" ? std::nullopt : std::optional(std::stoull(match[2]))};
}

// Members are built in declaration order, so server, signer, overrides and shell exist before the
// lambdas and app that use them.
class LauncherUpdateCommands : public ::testing::Test {
 protected:
  ContentServer server;
  MinisignSigner signer{4};
  // Read on every connection by the connect lambda, so a test can change stall_limit before
  // sending a command and it applies.
  testing::TestOverrides overrides;
  std::mutex installs_mutex;
  // Each installer handed over by the updater, in order; appends go through installs_mutex.
  std::vector<std::pair<selfupdate::InstallerKind, std::string>> installs;
  testing::FakeShell shell;
  App app{shell};

  // An empty key means the signer's public key file, base64-encoded; the version is dereferenced
  // after parsing, so it must be a valid semantic version.
  selfupdate::SelfUpdater updater(std::string current_version = "0.3.3", std::string key = {}) {
    return {ContentServer::url(releases_path),
            key.empty() ? base64(signer.public_key_file()) : key,
            *selfupdate::parse_semantic_version(current_version),
            selfupdate::InstallTarget::linux_elf,
            [this] { return testing::test_http_client(server, overrides); },
            [this](const selfupdate::ChosenInstaller& installer) {
              // The bytes are copied before the lock is taken, so the lock covers only the append.
              const auto bytes = installer.bytes();
              std::lock_guard lock(installs_mutex);
              installs.emplace_back(installer.kind, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
              // Failing here keeps the test from replacing anything; installed_here becomes the
              // answer's detail.
              return selfupdate::UpdaterFailure{selfupdate::UpdaterFailure::Kind::other, installed_here};
            }};
  }

  // Sends the command through the dispatcher with the updater the launcher holds; the answer lands in the slot.
  std::shared_ptr<testing::AnswerSlot> send(std::string name) {
    auto [call, slot] = testing::make_call(std::move(name), "{}");
    // command_handler returns false for a name it does not know, so this also checks the command
    // name is registered.
    EXPECT_TRUE(command_handler(app, call));
    return slot;
  }

  Answer check(std::string current_version = "0.3.3") {
    // A new updater per call lets each case choose its current version; value() throws if wait()
    // gave no answer, failing the test.
    app.self_updater = updater(std::move(current_version));
    return send("check_launcher_update")->wait().value();
  }

  Answer install(std::string key = {}) {
    // The current version is fixed at 0.3.3; only the trusted key may vary.
    app.self_updater = updater("0.3.3", std::move(key));
    return send("install_launcher_update")->wait().value();
  }

  // A non-empty extra is spliced in before "platforms" and must end with a comma; the signature is
  // over new_launcher, so installer_path must serve new_launcher for verification to pass.
  void publish_release(std::string_view version, std::string_view extra = {}) {
    server.publish(releases_path, fmt::format(R"({{"version":"{}",{}"platforms":{{"linux-x86_64-elf":{{"url":"{}","signature":"{}"}}}}}})",
                                              version, extra, ContentServer::url(installer_path),
                                              base64(signer.signature_file(new_launcher))));
  }

  void remember(LauncherUpdate update) {
    // Writes the pending release directly; the comma expression returns true because with() needs
    // a result.
    app.pending_launcher_update.with([&](auto& pending) { return pending = std::move(update), true; });
  }
  LauncherUpdate release_of(std::string signature, std::string path = installer_path) {
    // A release from 0.3.3 to 0.3.4 without notes or date, whose signature is base64-encoded as a
    // release description carries it.
    return {"0.3.3", "0.3.4", std::nullopt, std::nullopt, ContentServer::url(path), base64(signature)};
  }
  // The version remembered, "<empty>", or "<poisoned>".
  std::string pending_version() {
    // with() yields nothing on a poisoned state, hence the fallback.
    return app.pending_launcher_update.with([](auto& pending) { return pending ? pending->version : "<empty>"s; })
        .value_or("<poisoned>");
  }
  std::vector<testing::RecordedEvent> events(std::size_t since = 0) {
    auto all = shell.events();
    // Drops the events recorded before `since`, which must not exceed how many there are.
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(since));
    return all;
  }
};

TEST_F(LauncherUpdateCommands, CheckRemembersWhatItFindsAndKeepsTheEarlierReleaseWhenItFails) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;  // before the published description
    std::string current_version;
    bool resolved;
    std::string reply;
    std::string pending_after;  // "0.9.9" is the release remembered before the check
  };
  const std::string offered = R"({"current_version":"0.3.3","version":"0.3.4","notes":null})";
  // A pre-release of 0.3.4 counts as older than 0.3.4, so the release is offered; a 204 resolves
  // with null and clears the remembered release, like an equal or older version.
  const std::vector<Case> cases{
      {"newer", {}, "0.3.3", true, offered, "0.3.4"},
      {"equal", {}, "0.3.4", true, "null", "<empty>"},
      {"older", {}, "0.3.5", true, "null", "<empty>"},
      {"pre-release of the same version", {}, "0.3.4-beta", true,
       R"({"current_version":"0.3.4-beta","version":"0.3.4","notes":null})", "0.3.4"},
      {"204", {testing::status_reply(204)}, "0.3.3", true, "null", "<empty>"},
      {"404", {testing::status_reply(404)}, "0.3.3", false, unavailable, "0.9.9"},
      {"500", {testing::status_reply(500)}, "0.3.3", false, unavailable, "0.9.9"},
      {"redirect, not followed",
       {Reply{302, {{"Location", ContentServer::url(releases_path)}}, {}, Reply::Delivery::whole, 0, true}},
       "0.3.3", false, unavailable, "0.9.9"},
      {"description of another platform only",
       {testing::body_reply(R"({"version":"0.3.1","platforms":{"windows-x86_64":{"url":"https://h.example/w","signature":"s"}}})")},
       "0.3.3", false,
       error_json("launcher_update",
                  R"(None of the fallback platforms `["linux-x86_64-elf", "linux-x86_64"]` were found in the response `platforms` object)",
                  failed_message, true),
       "0.9.9"},
      {"description without its version",
       {testing::body_reply(R"({"url":"https://h.example/x","signature":"s"})")}, "0.3.3", false,
       error_json("launcher_update", "missing field `version` at line 1 column 45", failed_message, true), "0.9.9"},
      {"connection dropped", {testing::dropped_reply()}, "0.3.3", false, "", "0.9.9"},
  };
  // Published with a leading v; the offered answers show the version as 0.3.4.
  publish_release("v0.3.4");
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Reseeded each round so every case starts from 0.9.9 and a replacement or clearing by the
    // check can be seen.
    remember({"0.3.3", "0.9.9", std::nullopt, std::nullopt, "https://h.example/earlier", "c2ln"});
    // The scripted replies answer first; with none, the published description answers.
    server.script(releases_path, test.replies);
    const Answer answer = check(test.current_version);
    EXPECT_EQ(answer.resolved, test.resolved);
    if (test.reply.empty()) {
      EXPECT_TRUE(answer.json.starts_with(R"({"code":"network",)")) << answer.json;
    } else {
      EXPECT_EQ(answer.json, test.reply);
    }
    // A check that resolves replaces or clears the remembered release; one that fails leaves the
    // earlier one.
    EXPECT_EQ(pending_version(), test.pending_after);
  }
  // The check sends no shell events and leaves Busy free.
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(app.busy.held());
}

TEST_F(LauncherUpdateCommands, CheckAsksForJsonAndGivesTheNotes) {
  // pub_date is sent but does not appear in the answer, while the escaped quotes of the notes come
  // back as sent.
  publish_release("0.3.4", R"("notes":"Des \"corrections\" et un nouveau thème","pub_date":"2024-05-01T12:00:00+02:00",)");
  const Answer answer = check();
  EXPECT_EQ(answer.json,
            R"({"current_version":"0.3.3","version":"0.3.4","notes":"Des \"corrections\" et un nouveau thème"})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, releases_path);
  EXPECT_EQ(requests[0].accept, "application/json");
  // The user agent carries the current version passed to the updater.
  EXPECT_EQ(requests[0].user_agent, "VelkLauncher/0.3.3");
}

TEST_F(LauncherUpdateCommands, CheckRefusesADescriptionPastOneMebibyteAndAServerThatStalls) {
  overrides.stall_limit = std::chrono::seconds(1);
  const std::string too_large =
      error_json("network", "the release description is larger than 1 MiB", network_message, true);
  // The body never ends, so only the 1 MiB limit stops the read.
  server.script(releases_path, {testing::endless_reply(std::string(64 * 1024, ' '))});
  EXPECT_EQ(check().json, too_large);
  // A finite body just over 1 MiB (1024 × 1024 bytes of notes plus its wrapper) gets the same
  // refusal, before any JSON is read.
  server.script(releases_path, {testing::body_reply("{\"notes\":\"" + std::string(1024 * 1024, 'n') + "\"}")});
  EXPECT_EQ(check().json, too_large);
  server.script(releases_path, {testing::stall_reply(R"({"version":"0.3.4"})", 5)});
  // With stall_limit at 1 second, a reply that stops sending gives this detail.
  EXPECT_EQ(check().json, error_json("network", "No data received for 1 seconds", network_message, true));
}

TEST_F(LauncherUpdateCommands, CheckOfAServerThatCannotBeReachedIsANetworkFailure) {
  // The port of a server that has stopped answers nothing.
  std::uint16_t closed_port = 0;
  {
    const ContentServer gone;
    // The server is destroyed at the end of the block, so nothing listens on this port any more.
    closed_port = gone.port();
  }
  auto unreachable = updater();
  // Replacing connect after building the updater bypasses the fixture's server and overrides.
  unreachable.connect = [closed_port] {
    testing::TestOverrides direct;
    direct.content_port = closed_port;
    return testing::build_test_http_client(direct);
  };
  app.self_updater = std::move(unreachable);
  const Answer answer = send("check_launcher_update")->wait().value();
  EXPECT_FALSE(answer.resolved);
  EXPECT_TRUE(answer.json.starts_with(R"({"code":"network",)")) << answer.json;
  EXPECT_TRUE(answer.json.ends_with(R"("retryable":true})")) << answer.json;
}

TEST_F(LauncherUpdateCommands, InstallDownloadsWithProgressThenInstallsTheVerifiedLauncher) {
  server.publish(installer_path, new_launcher);
  publish_release("0.3.4");
  // The check fills the pending release the install then takes.
  ASSERT_TRUE(check().resolved);
  const Answer answer = install();
  EXPECT_FALSE(app.busy.held());
  EXPECT_EQ(answer.json, installed);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].first, selfupdate::InstallerKind::elf_executable);
  EXPECT_TRUE(installs[0].second == new_launcher);
  // The remembered release is taken even though the installer callback failed.
  EXPECT_EQ(pending_version(), "<empty>");

  const auto recorded = events();
  // At least two progress events and the final downloaded event, since the 3 MiB body arrives in
  // chunks.
  ASSERT_GE(recorded.size(), 3u);
  EXPECT_EQ(recorded.back().name, "launcher-self-update-downloaded");
  EXPECT_EQ(recorded.back().payload, "null");
  std::uint64_t last = 0;
  // Every event but the last is progress, each with a larger count and the full size as total; the
  // last count must equal the size.
  for (std::size_t index = 0; index + 1 < recorded.size(); ++index) {
    EXPECT_EQ(recorded[index].name, "launcher-self-update-progress");
    const Progress progress = progress_of(recorded[index].payload);
    EXPECT_GT(progress.downloaded, last);
    EXPECT_EQ(progress.total, new_launcher.size());
    last = progress.downloaded;
  }
  EXPECT_EQ(last, new_launcher.size());
  const auto requests = server.requests();
  EXPECT_EQ(requests.back().path, installer_path);
  EXPECT_EQ(requests.back().accept, "application/octet-stream");
}

TEST_F(LauncherUpdateCommands, InstallReportsTheAnnouncedLengthOnlyWhenItReadsAsOne) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::uint64_t> total;
  };
  // Four bytes of prefix and 1230 bytes make 1234, the same length the "+1234" header announces.
  const std::string small = "\x7F" "ELF"s + std::string(1230, 'e');
  Reply unannounced = testing::body_reply(small);
  unannounced.true_length = false;
  const std::vector<Case> cases{
      {"no Content-Length", unannounced, std::nullopt},
      {"leading plus", testing::with_content_length(testing::body_reply(small), "+1234"), 1234},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    server.script(installer_path, {test.reply});
    remember(release_of(signer.signature_file(small)));
    const std::size_t earlier = shell.events().size();
    EXPECT_EQ(install().json, installed);
    const auto recorded = events(earlier);
    ASSERT_GE(recorded.size(), 2u);
    // The event before the final downloaded one carries the full count.
    const Progress last = progress_of(recorded[recorded.size() - 2].payload);
    EXPECT_EQ(last.downloaded, small.size());
    for (std::size_t index = 0; index + 1 < recorded.size(); ++index) {
      EXPECT_EQ(progress_of(recorded[index].payload).total, test.total);
    }
  }
}

TEST_F(LauncherUpdateCommands, InstallRefusesWhatDoesNotArriveWholeOrDoesNotVerify) {
  const MinisignSigner stranger(5);
  const std::string text_file = "untrusted comment: read me\nthis file is no launcher\n";
  // Turns the last letter of "file:launcher", 13 characters, into R inside the trusted comment;
  // the signature file must contain that text, or replace throws.
  const auto tampered_comment = [&] {
    std::string file = signer.signature_file(new_launcher);
    const auto at = file.find("file:launcher");
    return file.replace(at, 13, "file:launcheR");
  }();
  struct Case {
    const char* name;
    Reply reply;
    std::string signature;
    std::string reply_json;
    bool downloaded_event;
    bool progress_events;
  };
  // Security failures are never retryable.
  const auto security = [](const std::string& detail) { return error_json("security", detail, security_message, false); };
  const std::vector<Case> cases{
      {"404", testing::status_reply(404), signer.signature_file(new_launcher),
       error_json("network", "`Download request failed with status: 404 Not Found`", network_message, true), false, false},
      {"body cut off", testing::cut_reply(new_launcher, 100000), signer.signature_file(new_launcher), "", false, true},
      {"another key", testing::body_reply(new_launcher), stranger.signature_file(new_launcher),
       security("the signature was made with another key: key 0C0B0A0908070605 instead of 0B0A090807060504"), true,
       true},
      {"tampered file", testing::body_reply(new_launcher.substr(0, new_launcher.size() - 1) + "Q"),
       signer.signature_file(new_launcher), security("the signature does not match the downloaded file"), true, true},
      {"tampered trusted comment", testing::body_reply(new_launcher), tampered_comment,
       security("the signature's trusted comment does not match its global signature"), true, true},
      {"empty body", testing::body_reply(""), signer.signature_file(new_launcher),
       security("the signature does not match the downloaded file"), true, false},
      {"signed text file", testing::body_reply(text_file), signer.signature_file(text_file),
       security("invalid updater binary format"), true, true},
      {"signed Windows installer", testing::body_reply("MZ\x90"s), signer.signature_file("MZ\x90"s),
       security("invalid updater binary format"), true, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    server.script(installer_path, {test.reply});
    remember(release_of(test.signature));
    const std::size_t earlier = shell.events().size();
    const Answer answer = install();
    EXPECT_FALSE(answer.resolved);
    // A body cut off has no fixed detail, so only its network code is checked.
    if (test.reply_json.empty()) {
      EXPECT_TRUE(answer.json.starts_with(R"({"code":"network",)")) << answer.json;
    } else {
      EXPECT_EQ(answer.json, test.reply_json);
    }
    EXPECT_FALSE(app.busy.held());
    // Every failure, even a 404 before any byte arrives, leaves nothing remembered.
    EXPECT_EQ(pending_version(), "<empty>");
    const auto recorded = events(earlier);
    const bool downloaded = !recorded.empty() && recorded.back().name == "launcher-self-update-downloaded";
    EXPECT_EQ(downloaded, test.downloaded_event);
    // Progress events are whatever was recorded besides the final downloaded event.
    EXPECT_EQ(recorded.size() > (downloaded ? 1u : 0u), test.progress_events);
  }
  // No case reached the installer callback.
  EXPECT_TRUE(installs.empty());
}

TEST_F(LauncherUpdateCommands, InstallAcceptsBothKindsOfSignatureOfTheMinisignTool) {
  const testing::TempFolder folder;
  const std::string tool = "minisign -G -W -p " + folder / "tool.pub" + " -s " + folder / "tool.key";
  // Needs the minisign tool on the path; -W makes a key with no password so signing needs no
  // input.
  ASSERT_EQ(std::system((tool + " >/dev/null").c_str()), 0);
  folder.write_file("launcher", new_launcher);
  server.publish(installer_path, new_launcher);
  for (const char* legacy : {"", " -l"}) {
    // The empty option makes the tool's default signature, " -l" its legacy one.
    SCOPED_TRACE(*legacy ? "legacy" : "prehashed");
    const std::string sign = "minisign -S -s " + folder / "tool.key" + " -m " + folder / "launcher" + " -x " +
                             folder / "launcher.minisig" + legacy + " >/dev/null";
    ASSERT_EQ(std::system(sign.c_str()), 0);
    remember(release_of(folder.read_file("launcher.minisig")));
    // The tool's own public key replaces the signer's as the trusted key.
    EXPECT_EQ(install(base64(folder.read_file("tool.pub"))).json, installed);
  }
  ASSERT_EQ(installs.size(), 2u);
  EXPECT_TRUE(installs[1].second == new_launcher);
}

TEST_F(LauncherUpdateCommands, InstallHoldsBusyAndNeedsARememberedRelease) {
  const std::string busy_json = error_json("unknown", "Une opération est déjà en cours.",
                                           "Le launcher a rencontré une erreur.", false);
  // Nothing remembered.
  EXPECT_EQ(install().json, error_json("launcher_update", "La vérification doit être relancée.",
                                       "Aucune mise à jour du launcher n’est prête.", true));
  EXPECT_FALSE(app.busy.held());

  // Another long operation holds Busy: refused, the remembered release left for later.
  remember(release_of(signer.signature_file(new_launcher)));
  // Holding this hold keeps Busy taken until the reset below.
  auto other = app.busy.try_take();
  EXPECT_EQ(install().json, busy_json);
  // The refused install leaves Busy with the other holder and keeps the remembered release.
  EXPECT_TRUE(app.busy.held());
  EXPECT_EQ(pending_version(), "0.3.4");
  other.reset();

  // A second call while the first downloads: refused; the first goes on until the stalled server is given up.
  overrides.stall_limit = std::chrono::seconds(1);
  // The reply sends part of the body and then stops, so the first install stays downloading until
  // the 1-second stall limit.
  server.script(installer_path, {testing::stall_reply(new_launcher, 200000)});
  app.self_updater = updater();
  const auto first = send("install_launcher_update");
  // A first event shows the first install is downloading and holds Busy.
  ASSERT_TRUE(eventually([&] { return !events().empty(); }));
  EXPECT_EQ(install().json, busy_json);
  // The refusal of the second call does not end the first.
  EXPECT_FALSE(first->answered());
  EXPECT_EQ(first->wait().value().json,
            error_json("network", "No data received for 1 seconds", network_message, true));
  EXPECT_FALSE(app.busy.held());
}

TEST_F(LauncherUpdateCommands, APoisonedStateRefusesBothCommands) {
  remember(release_of(signer.signature_file(new_launcher)));
  try {
    // A holder leaving with() by an exception poisons the pending state for good.
    app.pending_launcher_update.with([](auto&) -> bool { throw std::runtime_error("a holder failed"); });
  } catch (const std::runtime_error&) {
  }
  publish_release("0.3.4");
  const std::string poisoned = error_json("launcher_update", "poisoned lock: another task failed inside",
                                          "L’état de mise à jour du launcher est indisponible.", true);
  EXPECT_EQ(check().json, poisoned);
  EXPECT_EQ(install().json, poisoned);
  EXPECT_FALSE(app.busy.held());
  // Neither command got as far as a request for the installer or a shell event.
  EXPECT_EQ(server.request_count(installer_path), 0u);
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace quorvane::commands
