/*
 * Tests the updater's object download against a local content server. Each test publishes content
 * or scripts the server's replies, then runs download_object through the fixture. It then checks
 * the returned status text, the client folder, the Range header of each request, and the reports
 * and pauses, which are recorded instead of shown or waited for. The fixture's client is built for
 * that server and a 40-byte object is published as Data/common.MPQ; its partial file is the target
 * path followed by ".velk.part." and the digest. An optional hook runs after each report, so a
 * test can change the folder between two steps of one download. The last tests check
 * object_request, partial_path and check_content_range on their own.
 */
#include "support/test_http_client.h"
#include "updater/object_download.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "support/content_server.h"
#include "support/failing_system_call.h"
#include "support/failure_text.h"
#include "support/file_rights.h"
#include "support/publisher.h"
#include "support/temp_folder.h"
#include "updater/sha256.h"

namespace quorvane::updater {

namespace {

// One call of the report operation, as the synchronisation would turn it into an event.
struct Report {
  // The text passed to the report operation, compared verbatim, accents included.
  std::string message;
  // In the expectations below, this is the number of bytes the partial holds when the report is
  // made: for example 10 before resuming a 10-byte partial, 40 once the object is complete.
  std::uint64_t bytes;
  // Defaulted equality lets EXPECT_EQ compare whole vectors of reports in one step.
  bool operator==(const Report&) const = default;
};

// GoogleTest finds PrintTo in the type's namespace, so a failed comparison shows each report as
// {"message", bytes} rather than as raw memory.
void PrintTo(const Report& report, std::ostream* out) {
  *out << "{\"" << report.message << "\", " << report.bytes << "}";
}

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::ContentServer;
using testing::failure_text;
using testing::no_failure;
using testing::Reply;
using testing::TempFolder;

// Forty distinct bytes: a piece in the wrong place never passes for the right one.
const std::string content = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
// The base URL handed to download_object. Requests for the fixture's object arrive at
// testing::object_path(entry.sha256), which is the path ranges() and request_count filter on.
const std::string object_base_url = ContentServer::url("/objects/");

// Builds the manifest entry the download checks against: target path, exact byte count and hex
// SHA-256. For "" the size is 0, which the empty-object test relies on.
FileEntry entry_for(std::string path, std::string_view bytes) {
  return FileEntry{std::move(path), bytes.size(), sha256_hex(bytes)};
}

// The report expected for a fetch step. bytes is the partial's size at that moment, so the same
// helper describes the start, a resume and the end.
Report downloading(std::string_view path, std::uint64_t bytes) {
  return {"Téléchargement de " + std::string(path), bytes};
}

// The report expected before a pause. next_of_four names the coming attempt and its wait, as in
// "2/4 dans 0.5 s", and bytes is what the partial then holds.
Report pausing(std::string_view next_of_four, std::uint64_t bytes) {
  return {"Connexion interrompue — nouvelle tentative " + std::string(next_of_four), bytes};
}

// A reply whose head is a 206 for the given range, with only part of its body sent before the connection drops.
Reply cut_partial_reply(std::string body, std::string content_range, std::size_t sent) {
  // Starts from a normal 206 for the given range, then changes only how it is delivered.
  Reply reply = testing::partial_reply(std::move(body), std::move(content_range));
  reply.delivery = Reply::Delivery::cut;
  // Only `sent` bytes of the body go out. With the 30-byte rest and 15, a partial of 10 grows to
  // 25 before the drop.
  reply.sent_bytes = sent;
  return reply;
}

// Clears true_length. It is used by the cases named "without a length", where the download can
// bound the body only by the object's size and not by an announced length.
Reply without_length(Reply reply) {
  reply.true_length = false;
  return reply;
}

// A content server, a client folder, and a download whose reports and pauses are noted instead of shown
// and waited for.
class DownloadObject : public ::testing::Test {
 protected:
  // The local server. publish and script decide what it answers, and requests() and request_count
  // report what reached it.
  ContentServer server;
  // A temporary client folder under which the download writes both the target and its partial.
  TempFolder client_dir;
  // Members are built in declaration order, so server exists before make_client and publish use
  // it. Tests reassign client for a fresh connection or a shorter stall limit.
  http::HttpClient client = make_client();
  // The 40-byte content, published when the fixture is built. StreamsALargeObject replaces it with
  // a larger entry.
  FileEntry entry = publish("Data/common.MPQ", content);
  // Every report in the order it was made, appended by the callback in download().
  std::vector<Report> reports;
  // Each pause the download asked for between attempts. It is only recorded, so retry tests never
  // sleep.
  std::vector<milliseconds> pauses;
  // Runs after each report is noted: lets a test change the folder between two steps of a download.
  std::function<void(const Report&)> after_report;

  // Throws with the builder's error text, so a setup failure ends the test instead of leaving an
  // unusable client.
  http::HttpClient make_client(testing::TestOverrides overrides = {}) {
    auto built = testing::test_http_client(server, std::move(overrides));
    if (!built) throw std::runtime_error(built.error());
    return std::move(*built);
  }
  // Stores the bytes at the server path derived from their digest and returns the matching entry.
  // Different bytes therefore land at another path unless a test publishes at object_path()
  // directly.
  FileEntry publish(std::string path, std::string_view bytes) {
    server.publish(testing::object_path(sha256_hex(bytes)), std::string(bytes));
    return entry_for(std::move(path), bytes);
  }
  // Runs the real download with the fixture's client, folder and base URL. The report callback
  // records each report and then calls after_report, and the pause callback only records the wait.
  Status download(const FileEntry& object) {
    const DownloadReport note = [this](std::string_view message, std::uint64_t bytes) {
      reports.push_back({std::string(message), bytes});
      // The hook sees the report just appended, so reports.size() tells which report it is: 1
      // means the first.
      if (after_report) after_report(reports.back());
    };
    return download_object(client, client_dir.path(), object_base_url, object, note,
                           [this](milliseconds pause) { pauses.push_back(pause); });
  }
  Status download() { return download(entry); }
  // Must agree with partial_path in the code under test, whose naming PartialPath checks at the
  // end of the file.
  std::string partial_of(const FileEntry& object) const {
    return client_dir / (object.path + ".velk.part." + std::string(object.sha256));
  }
  std::string partial() const { return partial_of(entry); }
  // The write, read and exists helpers take paths relative to client_dir, so each one rebuilds the
  // same relative partial name for entry.
  void write_partial(std::string_view bytes) const {
    client_dir.write_file(entry.path + ".velk.part." + std::string(entry.sha256), bytes);
  }
  std::string read_partial() const {
    return client_dir.read_file(entry.path + ".velk.part." + std::string(entry.sha256));
  }
  bool partial_exists() const { return client_dir.exists(entry.path + ".velk.part." + std::string(entry.sha256)); }
  // The server path at which entry is requested, used to pick its requests out of all those
  // received.
  std::string object_path() const { return testing::object_path(entry.sha256); }
  // The Range header of each request for the object, in order.
  std::vector<std::optional<std::string>> ranges() const {
    std::vector<std::optional<std::string>> sent;
    for (const auto& request : server.requests()) {
      // Requests for other paths are skipped. std::nullopt stands for a request sent without a
      // Range header.
      if (request.path == object_path()) sent.push_back(request.range);
    }
    return sent;
  }
  // A successful download leaves exactly the object's bytes at the target and no partial behind.
  void expect_installed() const {
    EXPECT_EQ(client_dir.read_file(entry.path), content);
    EXPECT_FALSE(partial_exists());
  }
};

// Stalls end after a second instead of a minute.
testing::TestOverrides one_second_stall() {
  testing::TestOverrides overrides;
  // Shortens the stall limit, which ObjectRequest shows is 60 seconds by default, so stall tests
  // finish in about a second.
  overrides.stall_limit = seconds(1);
  return overrides;
}

// The waits between four attempts. Each one doubles the one before: 0.5 s, 1 s, 2 s.
const std::vector<milliseconds> three_pauses{milliseconds(500), milliseconds(1000), milliseconds(2000)};

// --- a download that goes well ---

TEST_F(DownloadObject, FetchesANewObjectInOneRequestAndInstallsIt) {
  // no_failure is the text failure_text gives for a successful status.
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, object_path());
  // A fresh download sends no Range and asks for identity encoding, so the received bytes are the
  // ones the size and digest describe.
  EXPECT_EQ(received[0].range, std::nullopt);
  EXPECT_EQ(received[0].accept_encoding, "identity");
  // One report before the request, at 0 bytes, and one at the end, at 40.
  EXPECT_EQ(reports, (std::vector<Report>{downloading(entry.path, 0), downloading(entry.path, 40)}));
  EXPECT_TRUE(pauses.empty());
}

TEST_F(DownloadObject, ReplacesAnExistingTargetOnlyOnceTheObjectIsVerified) {
  // The older file is overwritten only after verification; here verification succeeds, so the new
  // content ends up at the target.
  client_dir.write_file(entry.path, "an older version of the file");
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
}

TEST_F(DownloadObject, ResumesAPartialWithARangeFromItsSize) {
  write_partial(content.substr(0, 10));
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  // The 10 bytes already held set the range start: bytes=10-.
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{"bytes=10-"}));
  EXPECT_EQ(server.requests().at(0).accept_encoding, "identity");
  EXPECT_EQ(reports, (std::vector<Report>{downloading(entry.path, 10), downloading(entry.path, 40)}));
}

TEST_F(DownloadObject, InstallsACompletePartialWithoutAnyRequest) {
  // A partial of the full size is verified and installed without asking the server. Its only
  // report is at 40.
  write_partial(content);
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(reports, (std::vector<Report>{downloading(entry.path, 40)}));
}

TEST_F(DownloadObject, EmptiesAnOverLongPartialAndFetchesFromTheFirstByte) {
  // A partial longer than the object (40 + 29 bytes) cannot be a prefix of it. It is emptied, and
  // the request carries no Range.
  write_partial(content + "left over from something else");
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(reports.front(), downloading(entry.path, 0));
}

TEST_F(DownloadObject, Writes200ToARangeRequestFromTheStart) {
  write_partial("XXXXXXXXXX");
  // The server ignores the range and answers 200 with the whole object. The ten X's are replaced
  // from the first byte rather than appended to.
  server.script(object_path(), {testing::body_reply(content)});
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{"bytes=10-"}));
  EXPECT_EQ(reports, (std::vector<Report>{downloading(entry.path, 10), downloading(entry.path, 40)}));
}

// The partial fills up between the first look and the request, so the server finds nothing left to send.
TEST_F(DownloadObject, Takes416AsCompletionWhenThePartialHoldsTheWholeObject) {
  write_partial(content.substr(0, 10));
  // The hook fills the partial right after the first report. The request then asks for bytes=40-,
  // which shows the range is taken from the partial's size after that report.
  after_report = [&](const Report&) {
    if (reports.size() == 1) write_partial(content);
  };
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{"bytes=40-"}));
  // A download finished by a 416 makes no closing report at 40.
  EXPECT_EQ(reports, (std::vector<Report>{downloading(entry.path, 10)}));
}

// Without a partial an empty object would never be complete: it is made here and needs no request.
TEST_F(DownloadObject, InstallsAnEmptyObjectWithoutAnyRequest) {
  const FileEntry empty = entry_for("Interface/empty.txt", "");
  client_dir.write_file("Interface/empty.txt", "the old content");
  // The second pass also leaves an empty partial behind. Both passes must give an empty target, no
  // partial and a single report at 0.
  for (const bool partial_left : {false, true}) {
    if (partial_left) client_dir.write_file("Interface/empty.txt.velk.part." + std::string(empty.sha256), "");
    reports.clear();
    ASSERT_EQ(failure_text(download(empty)), no_failure) << partial_left;
    EXPECT_EQ(client_dir.read_file("Interface/empty.txt"), "");
    EXPECT_FALSE(client_dir.exists("Interface/empty.txt.velk.part." + std::string(empty.sha256)));
    EXPECT_EQ(reports, (std::vector<Report>{downloading(empty.path, 0)}));
  }
  // Neither pass contacts the server.
  EXPECT_TRUE(server.requests().empty());
}

// --- what the server answers ---

// Each answer comes to a download whose partial holds the first 10 bytes; none of them is worth a retry.
TEST_F(DownloadObject, EndsAtOnceOnAnAnswerThatARetryCannotCure) {
  struct Case {
    const char* name;
    Reply reply;
    std::string failure;
    std::string partial_after;
  };
  const std::string rest = content.substr(10);
  const std::string kept = content.substr(0, 10);
  const auto status = [](int code) { return testing::status_reply(code); };
  // Each case is answered once with its reply to a 10-byte partial. Covered are malformed or
  // mismatched Content-Range headers, refusing statuses (including a redirect that is not
  // followed), announced lengths beyond what remains (41 > 40, 31 > 30, "+31" read as 31) and
  // bodies that overrun. partial_after is "" where a 200 emptied the partial. For the endless body
  // it is 40 bytes: four copies of the 10-byte pattern, stopped at the object's size.
  const Case cases[] = {
      {"206 from another start", testing::partial_reply(content, "bytes 0-39/40"), "Content-Range incohérent.", kept},
      {"206 with an asterisk for the length", testing::partial_reply(rest, "bytes 10-39/*"),
       "Content-Range incohérent.", kept},
      {"206 with another complete length", testing::partial_reply(rest, "bytes 10-39/41"), "Content-Range incohérent.",
       kept},
      {"206 without Content-Range", Reply{206, {}, rest, Reply::Delivery::whole, 0, true},
       "Réponse partielle sans Content-Range.", kept},
      {"206 with another unit", testing::partial_reply(rest, "items 10-39/40"), "Content-Range invalide.", kept},
      {"416 while the partial is not complete", status(416),
       "Téléchargement refusé par le serveur (416 Range Not Satisfiable).", kept},
      {"404", status(404), "Téléchargement refusé par le serveur (404 Not Found).", kept},
      {"a redirect, never followed",
       Reply{301, {{"Location", ContentServer::url("/elsewhere")}}, {}, Reply::Delivery::whole, 0, true},
       "Téléchargement refusé par le serveur (301 Moved Permanently).", kept},
      {"a status without a phrase", status(499), "Téléchargement refusé par le serveur (499 <unknown status code>).",
       kept},
      {"200 announcing more than the object", testing::with_content_length(testing::body_reply(content), "41"),
       "Le serveur annonce un objet trop volumineux.", kept},
      {"206 announcing more than the rest",
       testing::with_content_length(testing::partial_reply(rest, "bytes 10-39/40"), "31"),
       "Le serveur annonce un objet trop volumineux.", kept},
      {"a Content-Length with a plus sign is read",
       testing::with_content_length(testing::partial_reply(rest, "bytes 10-39/40"), "+31"),
       "Le serveur annonce un objet trop volumineux.", kept},
      // The chunk that would pass the size is not written: the 200 emptied the partial and nothing followed.
      {"200 sending more than the object, without a length", without_length(testing::body_reply(content + "!")),
       "Le serveur a envoyé trop de données.", ""},
      {"206 sending more than the rest, without a length",
       without_length(testing::partial_reply(rest + "!", "bytes 10-39/40")), "Le serveur a envoyé trop de données.",
       kept},
      {"a body without end", testing::endless_reply("0123456789"), "Le serveur a envoyé trop de données.",
       "0123456789012345678901234567890123456789"},
  };
  for (const auto& c : cases) {
    server.script(object_path(), {c.reply});
    // Restores the 10-byte partial, since an earlier case may have emptied or filled it.
    write_partial(kept);
    // Requests pile up across cases on the same server, so the count is checked relative to this
    // one.
    const std::size_t requests_before = server.request_count(object_path());

    const auto outcome = download();
    EXPECT_EQ(failure_text(outcome), c.failure) << c.name;
    // Exactly one request and no pause show these failures are never retried.
    EXPECT_EQ(server.request_count(object_path()), requests_before + 1) << c.name;
    EXPECT_TRUE(pauses.empty()) << c.name;
    EXPECT_EQ(read_partial(), c.partial_after) << c.name;
    EXPECT_FALSE(client_dir.exists(entry.path)) << c.name;
  }
}

// A length the engine cannot read is no reason to refuse; the object's size still bounds what is written.
TEST_F(DownloadObject, ReadsAContentLengthOnlyAsAnUnsignedDecimalNumber) {
  struct Case {
    const char* value;
    std::string body;
    std::string failure;
  };
  // Cases: "+40" with a plus sign, 40 followed by non-ASCII bytes, and a value too large for 64
  // bits. Each passes with the right 40-byte body. The oversized value with a 41-byte body still
  // fails once the body outgrows the object.
  const Case cases[] = {
      {"+40", content, no_failure},
      {"40\xC3\xA9", content, no_failure},
      {"99999999999999999999999", content, no_failure},
      {"99999999999999999999999", content + "!", "Le serveur a envoyé trop de données."},
  };
  for (const auto& c : cases) {
    server.script(object_path(), {testing::with_content_length(testing::body_reply(c.body), c.value)});
    const std::size_t requests_before = server.request_count(object_path());
    EXPECT_EQ(failure_text(download()), c.failure) << c.value;
    EXPECT_EQ(server.request_count(object_path()), requests_before + 1) << c.value;
    if (c.failure == no_failure) expect_installed();
    // Removes the installed target so the next case's installation is checked from scratch.
    std::filesystem::remove(client_dir / entry.path);
  }
}

// --- retries ---

TEST_F(DownloadObject, TriesFourTimesWithGrowingPausesThenGivesTheLastFailure) {
  // Four identical replies, one for each attempt the download makes.
  const auto four = [](const Reply& reply) { return std::vector<Reply>(4, reply); };
  std::vector<Report> expected_reports;
  // Each attempt but the last is followed by a pause report naming the next attempt out of four
  // and its wait. Nothing arrives, so all of them report 0 bytes.
  for (const char* next : {"2/4 dans 0.5 s", "3/4 dans 1 s", "4/4 dans 2 s"}) {
    expected_reports.push_back(downloading(entry.path, 0));
    expected_reports.push_back(pausing(next, 0));
  }
  expected_reports.push_back(downloading(entry.path, 0));
  server.script(object_path(), four(testing::status_reply(503)));

  EXPECT_EQ(failure_text(download()), "Téléchargement refusé par le serveur (503 Service Unavailable).");
  // All four requests go without Range because the partial never gains a byte.
  EXPECT_EQ(ranges(), std::vector<std::optional<std::string>>(4, std::nullopt));
  EXPECT_EQ(pauses, three_pauses);
  EXPECT_EQ(reports, expected_reports);
  // Giving up leaves no target.
  EXPECT_FALSE(client_dir.exists(entry.path));
}

TEST_F(DownloadObject, RetriesWhatMayPassAndKeepsWhatArrived) {
  struct Case {
    const char* name;
    Reply fault;
    std::string failure;  // when every attempt meets the fault
    std::string partial;  // what the partial holds then
  };
  const std::string prefix = content.substr(0, 15);
  const auto status = [](int code) { return testing::status_reply(code); };
  // Faults a later attempt may get past: 408, 429, 5xx statuses, a connection dropped before any
  // answer, a body cut short, and a body that ends cleanly but short. Only the last two deliver
  // bytes, the 15-byte prefix, which stays in the partial.
  const Case cases[] = {
      {"408", status(408), "Téléchargement refusé par le serveur (408 Request Timeout).", ""},
      {"429", status(429), "Téléchargement refusé par le serveur (429 Too Many Requests).", ""},
      {"500", status(500), "Téléchargement refusé par le serveur (500 Internal Server Error).", ""},
      {"599", status(599), "Téléchargement refusé par le serveur (599 <unknown status code>).", ""},
      {"a connection dropped before any answer", testing::dropped_reply(),
       "Connexion interrompue : Empty reply from server", ""},
      {"a body cut short", testing::cut_reply(content, 15),
       "Lecture réseau interrompue : transfer closed with 25 bytes remaining to read", prefix},
      {"a short body that ends cleanly", testing::body_reply(prefix), "Objet incomplet (15/40 octets).", prefix},
  };
  for (const auto& c : cases) {
    // A fresh connection each time: libcurl sends a request again by itself when a connection it reused
    // turns out to be closed.
    client = make_client();
    // Each case starts with no partial, so its expected partial depends on that case alone.
    std::filesystem::remove(partial());
    pauses.clear();
    const std::size_t requests_before = server.request_count(object_path());

    server.script(object_path(), std::vector<Reply>(4, c.fault));
    EXPECT_EQ(failure_text(download()), c.failure) << c.name;
    // All four attempts are used up, with the three growing pauses between them.
    EXPECT_EQ(server.request_count(object_path()), requests_before + 4) << c.name;
    EXPECT_EQ(pauses, three_pauses) << c.name;
    // A failure made only of statuses may leave no partial at all, so absence is compared as "".
    EXPECT_EQ(partial_exists() ? read_partial() : "", c.partial) << c.name;
    EXPECT_FALSE(client_dir.exists(entry.path)) << c.name;

    // Only the first attempt meets the fault. The next one gets the server's ordinary answer and
    // completes.
    server.script(object_path(), {c.fault});
    EXPECT_EQ(failure_text(download()), no_failure) << c.name;
    expect_installed();
    std::filesystem::remove(client_dir / entry.path);
  }
}

// The whole story of a resumed download, as the synchronisation turns it into events.
TEST_F(DownloadObject, ResumesAfterABodyThatEndedEarlyFromThePartialsNewSize) {
  write_partial(content.substr(0, 10));
  // 15 of the 30 remaining bytes arrive, then the connection drops. The partial grows from 10 to
  // 25, and the retry asks for bytes=25-.
  server.script(object_path(), {cut_partial_reply(content.substr(10), "bytes 10-39/40", 15)});

  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{"bytes=10-", "bytes=25-"}));
  EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(500)});
  // The cut attempt reports at 25 when it ends. The pause before attempt 2 carries 25 as well,
  // then the retry runs from 25 to 40.
  EXPECT_EQ(reports, (std::vector<Report>{
                         downloading(entry.path, 10),
                         downloading(entry.path, 25),
                         pausing("2/4 dans 0.5 s", 25),
                         downloading(entry.path, 25),
                         downloading(entry.path, 40),
                     }));
}

// A partial answer may also come to a request without a range; what it brought is kept and resumed.
TEST_F(DownloadObject, AppendsAPartialAnswerAndAsksForTheRest) {
  // The server sends bytes 0-14 of 40 as a 206 to a request without a range. They are appended and
  // the rest is asked for after a 0.5 s pause.
  server.script(object_path(), {testing::partial_reply(content.substr(0, 15), "bytes 0-14/40")});
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=15-"}));
  EXPECT_EQ(reports,
            (std::vector<Report>{downloading(entry.path, 0), downloading(entry.path, 15), pausing("2/4 dans 0.5 s", 15),
                                 downloading(entry.path, 15), downloading(entry.path, 40)}));
}

TEST_F(DownloadObject, CutsOffATransferThatStallsAndResumesIt) {
  client = make_client(one_second_stall());
  // The first reply sends 12 bytes and then stalls. The second, scripted as silent, adds nothing,
  // since the third request still asks for bytes=12-. The third gets the ordinary answer.
  server.script(object_path(), {testing::stall_reply(content, 12), testing::silent_reply()});

  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=12-", "bytes=12-"}));
  // Two cut-off attempts mean two pauses before the third succeeds.
  EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000)}));
}

TEST_F(DownloadObject, NamesTheStallInItsFailure) {
  client = make_client(one_second_stall());
  const Reply busy = testing::status_reply(503);
  // The first three attempts are refused with 503. The fourth and last stalls after 12 bytes, so
  // its failure is the one returned.
  server.script(object_path(), {busy, busy, busy, testing::stall_reply(content, 12)});
  EXPECT_EQ(failure_text(download()), "Lecture réseau interrompue : No data received for 1 seconds");
  // The 12 bytes of the last attempt stay in the partial for the next run.
  EXPECT_EQ(read_partial(), content.substr(0, 12));
}

// Memory stays at one block whatever the object's size: the small pieces the TLS layer hands over are gathered
// and written a whole block at a time, and each block is reported once.
TEST_F(DownloadObject, StreamsALargeObjectInBlocksOfOneMebibyte) {
  constexpr std::uint64_t block = 1024 * 1024;
  // Three whole mebibytes plus 5 bytes, so the last block is a short one.
  std::string large(3 * block + 5, '\0');
  // Fills the object with bytes that change with position, unlike a constant fill.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
  entry = publish("Data/patch-c.MPQ", large);

  ASSERT_EQ(failure_text(download()), no_failure);
  EXPECT_EQ(client_dir.read_file(entry.path), large);
  // One report at the start, one after each full mebibyte, and one at the final size, 3 MiB + 5.
  EXPECT_EQ(reports, (std::vector<Report>{downloading(entry.path, 0), downloading(entry.path, block),
                                          downloading(entry.path, 2 * block), downloading(entry.path, 3 * block),
                                          downloading(entry.path, large.size())}));
}

// --- the digest ---

TEST_F(DownloadObject, RemovesAPartialWhoseDigestIsWrongAndStartsOverNextTime) {
  client_dir.write_file(entry.path, "the installed version");
  std::string wrong = content;
  // Same size, last byte changed, so only the digest can tell this apart from the real object.
  wrong[39] = '!';
  server.publish(object_path(), wrong);

  EXPECT_EQ(failure_text(download()), "SHA-256 incorrect pour Data/common.MPQ.");
  EXPECT_FALSE(partial_exists());
  // The installed file is untouched when verification fails.
  EXPECT_EQ(client_dir.read_file(entry.path), "the installed version");

  // Republished at the same path. The second download starts with no Range because the corrupt
  // partial was removed.
  server.publish(object_path(), content);
  ASSERT_EQ(failure_text(download()), no_failure);
  expect_installed();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

TEST_F(DownloadObject, SaysWhenACorruptPartialCannotBeRemoved) {
  // The text is exactly 40 bytes long, so it counts as complete and goes straight to verification,
  // which fails.
  write_partial("a complete partial with forty wrong byte");
  // Removing the write right on Data makes deleting the corrupt partial fail with EACCES.
  ASSERT_EQ(::chmod((client_dir / "Data").c_str(), 0555), 0);
  Status outcome;
  ASSERT_TRUE(testing::without_permission_override([&] { outcome = download(); }));
  // Write access is restored before the checks, so the partial can be read and the folder cleaned
  // up afterwards.
  ASSERT_EQ(::chmod((client_dir / "Data").c_str(), 0755), 0);
  EXPECT_EQ(failure_text(outcome), "Objet corrompu et suppression du partiel impossible (Data/common.MPQ): " +
                                       platform::os_error_text(EACCES));
  EXPECT_TRUE(partial_exists());
  EXPECT_TRUE(server.requests().empty());
}

// --- the client folder ---

TEST_F(DownloadObject, NeverWritesThroughAFolderOrALinkAtThePartialsPlace) {
  // A file outside Data that a link at the partial's place points to. Its content must survive.
  const std::string elsewhere = client_dir.write_file("elsewhere", "not to be touched");
  const std::vector<std::function<void()>> unsafe_partials = {
      [&] { client_dir.make_folder(entry.path + ".velk.part." + std::string(entry.sha256)); },
      [&] { client_dir.make_symlink(entry.path + ".velk.part." + std::string(entry.sha256), elsewhere); },
  };
  for (const auto& make_unsafe : unsafe_partials) {
    // Each case rebuilds Data, so only this case's folder or link sits at the partial's place.
    std::filesystem::remove_all(client_dir / "Data");
    client_dir.make_folder("Data");
    make_unsafe();
    // Both cases fail before any request and leave no target.
    EXPECT_EQ(failure_text(download()), "Fichier partiel non sûr : " + partial());
    EXPECT_FALSE(client_dir.exists(entry.path));
  }
  EXPECT_EQ(client_dir.read_file("elsewhere"), "not to be touched");
  EXPECT_TRUE(server.requests().empty());
}

// Changes made to the folder while a download runs (here between its first look and its request) end it with
// the text of the step that meets them.
TEST_F(DownloadObject, PassesOnTheFailuresOfTheFolderOperations) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> after_first_report;
    std::string failure;
  };
  // Cases: Data is a file from the start; the partial becomes a folder after the first report; the
  // target becomes a non-empty folder while a complete partial awaits installation, so the final
  // replacement fails with EISDIR; the complete partial is cut to 5 bytes after the first report.
  const Case cases[] = {
      {"a file where a folder belongs", [&] { client_dir.write_file("Data", "a file"); }, [] {},
       "Dossier client non sûr : " + client_dir / "Data"},
      {"the partial turned into a folder", [] {},
       [&] { client_dir.make_folder(entry.path + ".velk.part." + std::string(entry.sha256)); },
       "Chemin local non sûr : " + partial()},
      {"the target turned into a folder", [&] { write_partial(content); },
       [&] { client_dir.write_file(entry.path + "/inside", "x"); },
       "Remplacement atomique impossible : " + platform::os_error_text(EISDIR)},
      {"the complete partial cut short", [&] { write_partial(content); }, [&] { write_partial(content.substr(0, 5)); },
       "Téléchargement incomplet : Data/common.MPQ"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(client_dir / "Data");
    c.prepare();
    reports.clear();
    // The hook acts only on the first report. Each case captures its own c, which stays alive
    // while download() runs.
    after_report = [&](const Report&) {
      if (reports.size() == 1) c.after_first_report();
    };
    EXPECT_EQ(failure_text(download()), c.failure) << c.name;
  }
  // In every case the server is never contacted.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloadObject, EndsOnAPartialThatCannotBeOpenedEmptiedOrVerified) {
  struct Case {
    const char* name;
    std::string partial;
    std::string failure;
    std::size_t requests;
  };
  // An over-long partial must be emptied, a 10-byte one reopened to append, and a complete one
  // read for verification. Each step fails with EACCES on a file with mode 0. The request count
  // shows that only the resumed case contacts the server before failing.
  const Case cases[] = {
      {"over-long", content + "!", "Réinitialisation impossible : " + platform::os_error_text(EACCES), 0},
      {"to be resumed", content.substr(0, 10),
       "Ouverture du fichier partiel impossible : " + platform::os_error_text(EACCES), 1},
      {"complete, to be verified", content,
       "Lecture de " + partial() + " impossible : " + platform::os_error_text(EACCES), 0},
  };
  for (const auto& c : cases) {
    write_partial(c.partial);
    ASSERT_EQ(::chmod(partial().c_str(), 0), 0);
    const std::size_t requests_before = server.request_count(object_path());
    Status outcome;
    ASSERT_TRUE(testing::without_permission_override([&] { outcome = download(); }));
    EXPECT_EQ(failure_text(outcome), c.failure) << c.name;
    EXPECT_EQ(server.request_count(object_path()), requests_before + c.requests) << c.name;
    // Access is restored so the partial can be read back. It must be unchanged in every case.
    ASSERT_EQ(::chmod(partial().c_str(), 0644), 0);
    EXPECT_EQ(read_partial(), c.partial) << c.name;
    EXPECT_FALSE(client_dir.exists(entry.path)) << c.name;
  }
}

TEST_F(DownloadObject, EndsOnAFlushThatFails) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    FileEntry object;
    std::string failure;
  };
  // Cases in which an fsync fails with EIO: while emptying an over-long partial, at the end of the
  // body, and when making an empty object.
  const Case cases[] = {
      {"emptying an over-long partial", [&] { write_partial(content + "!"); }, entry,
       "Synchronisation impossible : " + platform::os_error_text(EIO)},
      {"the end of the body", [] {}, entry, "Synchronisation du client impossible : " + platform::os_error_text(EIO)},
      {"an empty object", [] {}, entry_for("empty", ""),
       "Synchronisation du client impossible : " + platform::os_error_text(EIO)},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(client_dir / "Data");
    c.prepare();
    Status outcome;
    const std::string refusal =
        testing::run_with_failing_system_call(__NR_fsync, EIO, [&] { outcome = download(c.object); });
    // If the helper cannot make fsync fail here, it returns the reason and the test is skipped.
    // The remaining cases are skipped with it.
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    EXPECT_EQ(failure_text(outcome), c.failure) << c.name;
    // A failed flush must leave no target.
    EXPECT_FALSE(client_dir.exists(c.object.path)) << c.name;
  }
}

TEST_F(DownloadObject, EndsOnAWriteThatFails) {
  // A file size limit makes the partial refuse bytes past its 20th; the signal it raises is ignored for the
  // test so that write fails with EFBIG instead.
  const auto former_handler = std::signal(SIGXFSZ, SIG_IGN);
  // The current limit is saved so it can be put back right after the download.
  rlimit former_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &former_limit), 0);
  rlimit small = former_limit;
  small.rlim_cur = 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status outcome = download();
  ::setrlimit(RLIMIT_FSIZE, &former_limit);
  std::signal(SIGXFSZ, former_handler);

  EXPECT_EQ(failure_text(outcome), "Écriture du client impossible : " + platform::os_error_text(EFBIG));
  // The partial keeps the 20 bytes that fit.
  EXPECT_EQ(read_partial(), content.substr(0, 20));
  // A single request: a write failure is not retried.
  EXPECT_EQ(server.request_count(object_path()), 1u);
}

TEST_F(DownloadObject, RefusesAnObjectAddressThatDoesNotParse) {
  const DownloadReport ignore = [](std::string_view, std::uint64_t) {};
  // Calls download_object directly with no pause callback. The malformed IPv6 host is refused
  // before any request.
  EXPECT_EQ(failure_text(download_object(client, client_dir.path(), "https://[::1/objects/", entry, ignore)),
            "URL d’objet invalide : invalid IPv6 address");
  EXPECT_TRUE(server.requests().empty());
}

// --- the pieces ---

TEST(ObjectRequest, AsksForIdentityAndARangeOnlyPastTheFirstByte) {
  // The URL ends in 64 hex characters, the length of a SHA-256 digest in hex.
  const std::string url = object_base_url + std::string(64, 'a');
  const http::Request first = object_request(url, 0);
  EXPECT_EQ(first.url, url);
  EXPECT_EQ(first.headers, (std::vector<std::pair<std::string, std::string>>{{"Accept-Encoding", "identity"}}));
  // No overall timeout is set, only a stall limit of 60 seconds.
  EXPECT_EQ(first.timeout, std::nullopt);
  EXPECT_EQ(first.stall_limit, seconds(60));
  const std::pair<std::uint64_t, std::string> resumed[] = {{1, "bytes=1-"},
                                                           {18446744073709551615u, "bytes=18446744073709551615-"}};
  for (const auto& [offset, range] : resumed) {
    EXPECT_EQ(object_request(url, offset).headers,
              (std::vector<std::pair<std::string, std::string>>{{"Accept-Encoding", "identity"}, {"Range", range}}));
  }
}

TEST(PartialPath, AppendsTheDigestToTheTargetsName) {
  // The partial sits next to its target, named after it and the object's digest.
  EXPECT_EQ(partial_path("/games/client/Data/common.MPQ", "ab12"), "/games/client/Data/common.MPQ.velk.part.ab12");
}

// A resumed download at offset 10 of an object of 40 bytes.
TEST(CheckContentRange, AcceptsOnlyTheRangeThatContinuesThePartial) {
  // Accepted: the exact continuation, a shorter end, plus signs and a leading zero. A missing
  // header, or one holding a control byte or non-ASCII bytes, is treated as absent. A wrong unit
  // or shape is invalid. A wrong start, total or end, or a trailing extra, is incoherent.
  // 18446744073709551656 is 2^64 + 40, so a total read modulo 2^64 would look like 40; the case
  // expects a refusal.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"bytes 10-39/40", no_failure},
      {"bytes 10-20/40", no_failure},
      {"bytes +10-+39/+40", no_failure},
      {"bytes 010-39/40", no_failure},
      {std::nullopt, "Réponse partielle sans Content-Range."},
      {"bytes 10-39/40\x01", "Réponse partielle sans Content-Range."},
      {"bytes 10-39/40\x1F", "Réponse partielle sans Content-Range."},
      {"bytes 10-39/40\x7F", "Réponse partielle sans Content-Range."},
      {"bytes 10-39/40\xC3\xA9", "Réponse partielle sans Content-Range."},
      {"bytes", "Content-Range invalide."},
      {"Bytes 10-39/40", "Content-Range invalide."},
      {"bytes=10-39/40", "Content-Range invalide."},
      {"bytes 10-39", "Content-Range invalide."},
      {"bytes 10/40", "Content-Range invalide."},
      {"bytes 10/40-39", "Content-Range invalide."},
      {"bytes 11-39/40", "Content-Range incohérent."},
      {"bytes 9-39/40", "Content-Range incohérent."},
      {"bytes -39/40", "Content-Range incohérent."},
      {"bytes  10-39/40", "Content-Range incohérent."},
      {"bytes 10-39/*", "Content-Range incohérent."},
      {"bytes 10-39/41", "Content-Range incohérent."},
      {"bytes 10-39/40/40", "Content-Range incohérent."},
      // The last visible byte passes the first test and fails only as part of a number.
      {"bytes 10-39/40~", "Content-Range incohérent."},
      {"bytes 10-39/18446744073709551656", "Content-Range incohérent."},
      {"bytes 10-40/40", "Content-Range incohérent."},
      {"bytes 10-9/40", "Content-Range incohérent."},
      {"bytes 10-*/40", "Content-Range incohérent."},
      {"bytes 10--39/40", "Content-Range incohérent."},
  };
  for (const auto& [value, failure] : cases) {
    // An unrelated Content-Type field is always present, so check_content_range must look up the
    // right field.
    std::vector<std::string> fields{"Content-Type: application/octet-stream"};
    if (value) fields.push_back("Content-Range: " + *value);
    const http::ResponseHead head(206, fields);
    // Every case uses offset 10 and size 40. value_or labels the case without a header.
    EXPECT_EQ(failure_text(check_content_range(head, 10, 40)), failure) << value.value_or("<none>");
  }
}

}  // namespace
}  // namespace quorvane::updater
