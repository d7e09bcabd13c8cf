/*
 * Checks that fetch_manifest downloads a signed manifest from a scripted local HTTPS content
 * server, verifies it with the publisher's key, and retries only failures that may pass. The
 * fixture publishes a manifest with sequence 7 and builds a client aimed at that server. It passes
 * a Sleeper that records each requested pause instead of waiting, so the retry timing can be
 * compared exactly and at no cost. Each test scripts replies for a path, then compares the failure
 * text, the number of requests the server saw and the recorded pauses. Table tests build a fresh
 * server, publisher and client for every case, so one case's script cannot reach the next.
 */
#include "support/test_http_client.h"
#include "updater/manifest_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "built_in_settings.h"
#include "json/writer.h"
#include "support/content_server.h"
#include "support/failure_text.h"
#include "support/publisher.h"
#include "updater/sha256.h"

namespace quorvane::updater {
namespace {

using std::chrono::milliseconds;
using testing::ContentServer;
using testing::Reply;

const std::string manifest_path(testing::manifest_path);
// 16 MiB is 16,777,216 bytes. The size cases send exactly this many bytes, and one more
// (16777217), to show the limit is inclusive.
constexpr std::size_t max_size = 16 * 1024 * 1024;

// A content server with a published client, a client for it, and a sleeper that notes the pauses.
class FetchManifest : public ::testing::Test {
 protected:
  ContentServer server;
  testing::Publisher publisher{server};
  // In-class initialisers run in declaration order, so server must come before publisher,
  // publisher before published, and server before client. Reordering these members would use an
  // object that is not yet built.
  Manifest published = publisher.publish(testing::required_client_files(), 7);
  http::HttpClient client = make_client(server);
  std::vector<milliseconds> pauses;
  // Records each pause without sleeping, so a test sees the exact sequence of durations
  // fetch_manifest asked for.
  Sleeper note_pause = [this](milliseconds pause) { pauses.push_back(pause); };

  // Throws instead of returning the Result, because it runs inside member initialisers where no
  // assertion can be written. The exception still fails the test that builds the fixture.
  static http::HttpClient make_client(const ContentServer& server, testing::TestOverrides overrides = {}) {
    auto built = testing::test_http_client(server, std::move(overrides));
    if (!built) throw std::runtime_error(built.error());
    return std::move(*built);
  }
  // An empty address stands for the test server's manifest URL. An address given here is passed on
  // unchanged, which lets the official-address test try hostile URLs.
  Result<VerifiedManifest> fetch(std::string_view address = {}) {
    return fetch_manifest(client, address.empty() ? ContentServer::url(manifest_path) : std::string(address),
                          publisher.key(), note_pause);
  }
  // Produces a valid envelope for the published manifest, for tests that serve it at another path
  // or pad it to a chosen size.
  std::string signed_manifest() const {
    return publisher.signer().envelope(json::write_compact(published));
  }
};

// The happy path takes a single GET with identity encoding and no Range header, and records no
// pause.
TEST_F(FetchManifest, DownloadsAndVerifiesThePublishedManifestInOneRequest) {
  auto fetched = fetch();
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->manifest().sequence, 7u);
  EXPECT_EQ(fetched->manifest().files.size(), published.files.size());
  // The digest is taken over the payload text, here the compact JSON the publisher signed, not
  // over the envelope.
  EXPECT_EQ(fetched->manifest_sha256(), sha256_hex(json::write_compact(published)));
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, manifest_path);
  EXPECT_EQ(received[0].accept_encoding, "identity");
  EXPECT_EQ(received[0].user_agent, "VelkLauncher/0.3.3");
  EXPECT_EQ(received[0].range, std::nullopt);
  EXPECT_TRUE(pauses.empty());
}

// Statuses 408, 429 and 5xx, a dropped connection and a cut body are retried. There are at most
// four attempts in all, with pauses doubling from 500 ms. Any other status ends the call after its
// first request. A 416 following a 503 therefore costs two requests and one pause.
TEST_F(FetchManifest, RetriesOnlyWhatMayPassWithGrowingPauses) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;  // before the published manifest
    std::string failure;         // empty when the manifest is expected
    std::size_t requests;
    std::vector<milliseconds> pauses;
  };
  // Three pauses mean four attempts: 500 ms after the first failure, 1000 ms after the second and
  // 2000 ms after the third.
  const std::vector<milliseconds> three_pauses{milliseconds(500), milliseconds(1000), milliseconds(2000)};
  const auto statuses = [](std::initializer_list<int> codes) {
    std::vector<Reply> replies;
    for (int code : codes) replies.push_back(testing::status_reply(code));
    return replies;
  };
  const Case cases[] = {
      {"three 503, then the manifest", statuses({503, 503, 503}), "", 4, three_pauses},
      {"four 503", statuses({503, 503, 503, 503}), "Manifeste indisponible (503 Service Unavailable).", 4,
       three_pauses},
      {"408, 429, 500", statuses({408, 429, 500}), "", 4, three_pauses},
      {"599", statuses({599}), "", 2, {milliseconds(500)}},
      {"a connection dropped without an answer", {testing::dropped_reply()}, "", 2, {milliseconds(500)}},
      {"a body cut short", {testing::cut_reply(std::string(100, ' '), 10)}, "", 2, {milliseconds(500)}},
      {"404", statuses({404}), "Manifeste indisponible (404 Not Found).", 1, {}},
      {"301", statuses({301}), "Manifeste indisponible (301 Moved Permanently).", 1, {}},
      {"400", statuses({400}), "Manifeste indisponible (400 Bad Request).", 1, {}},
      {"403", statuses({403}), "Manifeste indisponible (403 Forbidden).", 1, {}},
      {"499", statuses({499}), "Manifeste indisponible (499 <unknown status code>).", 1, {}},
      {"416 after a 503", statuses({503, 416}), "Manifeste indisponible (416 Range Not Satisfiable).", 2,
       {milliseconds(500)}},
  };
  // A fresh server and client per case keep scripted replies from one case out of the next. The
  // shared pause list is cleared instead.
  for (const auto& c : cases) {
    ContentServer server;
    testing::Publisher publisher{server};
    publisher.publish(testing::required_client_files());
    // The scripted replies are served first, in order. Once they run out, the published manifest
    // answers.
    server.script(manifest_path, c.replies);
    http::HttpClient client = make_client(server);
    pauses.clear();

    // Calls fetch_manifest directly, because the fixture's fetch helper uses the fixture's client,
    // not this case's.
    const auto fetched = fetch_manifest(client, ContentServer::url(manifest_path), publisher.key(), note_pause);
    EXPECT_EQ(testing::failure_text(fetched), c.failure.empty() ? testing::no_failure : c.failure) << c.name;
    EXPECT_EQ(server.request_count(manifest_path), c.requests) << c.name;
    EXPECT_EQ(pauses, c.pauses) << c.name;
  }
}

// After four failed attempts the text reported is that of the last one. That is a 100-byte body
// cut after 10 bytes, so 90 bytes remain.
TEST_F(FetchManifest, GivesTheLastTextWhenEveryAttemptFailed) {
  server.script(manifest_path, {testing::cut_reply(std::string(100, ' '), 10), testing::status_reply(502),
                                testing::dropped_reply(), testing::cut_reply(std::string(100, ' '), 10)});
  EXPECT_EQ(testing::failure_text(fetch()),
            "Lecture du manifeste impossible : transfer closed with 90 bytes remaining to read");
  EXPECT_EQ(server.request_count(manifest_path), 4u);
  EXPECT_EQ(pauses.size(), 3u);
}

// The client trusts only the first server's authority but connects to the impostor's port. The TLS
// check fails before any HTTP request, and this failure is retried like a transfer error, hence
// three pauses.
TEST_F(FetchManifest, RefusesAServerThatNoTrustedRootVouchesFor) {
  ContentServer impostor;
  testing::Publisher(impostor).publish(testing::required_client_files());
  auto misled = testing::build_test_http_client({server.authority_pem(), impostor.port(), {}, {}});
  ASSERT_TRUE(misled) << misled.error();

  const auto fetched = fetch_manifest(*misled, ContentServer::url(manifest_path), publisher.key(), note_pause);
  EXPECT_EQ(testing::failure_text(fetched),
            "Téléchargement du manifeste impossible : SSL certificate problem: unable to get local issuer certificate");
  EXPECT_EQ(impostor.request_count(manifest_path), 0u);
  EXPECT_EQ(pauses.size(), 3u);
}

// The 302 points at a valid signed manifest, yet the fetch reports the status and never requests
// the new location.
TEST_F(FetchManifest, DoesNotFollowARedirect) {
  Reply redirect = testing::status_reply(302);
  redirect.headers = {{"Location", ContentServer::url("/moved.json")}};
  server.script(manifest_path, {redirect});
  server.publish("/moved.json", signed_manifest());

  EXPECT_EQ(testing::failure_text(fetch()), "Manifeste indisponible (302 Found).");
  EXPECT_EQ(server.request_count("/moved.json"), 0u);
}

// The limit holds in two places. A Content-Length above 16 MiB is refused at once, and a body with
// no length is refused as soon as it grows past 16 MiB. Each case uses one request, so a size
// refusal is not retried.
TEST_F(FetchManifest, BoundsTheManifestsSizeBeforeAndWhileReading) {
  // A valid envelope padded with white space, which the JSON reader allows after the value.
  const auto padded = [this](std::size_t size) {
    std::string text = signed_manifest();
    text.resize(size, ' ');
    return text;
  };
  // Marks the reply as sent without a true length, so only the byte count read so far can stop an
  // oversized body.
  const auto without_length = [](Reply reply) {
    reply.true_length = false;
    return reply;
  };
  const std::string too_large = "Le manifeste distant est trop volumineux.";
  struct Case {
    const char* name;
    Reply reply;
    std::string failure;
  };
  const Case cases[] = {
      {"16 MiB announced and sent", testing::body_reply(padded(max_size)), ""},
      {"16 MiB sent without a length", without_length(testing::body_reply(padded(max_size))), ""},
      {"16 MiB + 1 announced", testing::with_content_length(testing::body_reply(signed_manifest()), "16777217"),
       too_large},
      {"16 MiB + 1 sent without a length", without_length(testing::body_reply(padded(max_size + 1))), too_large},
      {"a body without a length that never ends", testing::endless_reply(std::string(65536, ' ')), too_large},
  };
  // Each case gets its own server. The fixture's publisher key still verifies, because the padded
  // bodies were signed by that publisher.
  for (const auto& c : cases) {
    ContentServer server;
    server.script(manifest_path, {c.reply});
    http::HttpClient client = make_client(server);
    pauses.clear();

    const auto fetched = fetch_manifest(client, ContentServer::url(manifest_path), publisher.key(), note_pause);
    EXPECT_EQ(testing::failure_text(fetched), c.failure.empty() ? testing::no_failure : c.failure) << c.name;
    EXPECT_EQ(server.request_count(manifest_path), 1u) << c.name;
  }
}

// Each verification failure ends the call after one request with no pause: another signing key, a
// manifest rule broken (sequence 0), or an empty body.
TEST_F(FetchManifest, EndsAtOnceOnAManifestThatDoesNotVerify) {
  // A second publisher on the same server with a different key seed, so its manifest carries a
  // signature the fixture's key refuses.
  testing::Publisher stranger(server, 1);
  Manifest no_sequence = published;
  no_sequence.sequence = 0;
  struct Case {
    const char* name;
    std::function<void()> publish;
    std::string failure;
  };
  const Case cases[] = {
      {"signed with another key", [&] { stranger.publish(testing::required_client_files()); },
       "Signature du document invalide."},
      {"breaking a manifest rule", [&] { publisher.publish_manifest(no_sequence); },
       "La séquence du manifeste doit être positive."},
      {"an empty body", [&] { server.publish(manifest_path, ""); },
       "Enveloppe signée invalide : The document is empty. at line 1 column 1"},
  };
  for (const auto& c : cases) {
    c.publish();
    // The fixture server keeps counting across cases, so each case measures its own requests as a
    // difference.
    const std::size_t before = server.request_count(manifest_path);
    EXPECT_EQ(testing::failure_text(fetch()), c.failure) << c.name;
    EXPECT_EQ(server.request_count(manifest_path) - before, 1u) << c.name;
  }
  EXPECT_TRUE(pauses.empty());
}

// The address is checked before any request. Scheme, host, port, query, fragment and user info
// must all match the official URL, and a relative URL fails earlier, when it is parsed.
TEST_F(FetchManifest, RefusesAnUnofficialAddressWithoutARequest) {
  const std::string host(settings::CONTENT_HOST);
  const std::pair<std::string, std::string> cases[] = {
      {"https://other.example/client/manifests/stable.json", "Le manifeste doit utiliser l’URL HTTPS officielle."},
      {"http://" + host + manifest_path, "Le manifeste doit utiliser l’URL HTTPS officielle."},
      {"https://" + host + ":8443" + manifest_path, "Le manifeste doit utiliser l’URL HTTPS officielle."},
      {"https://" + host + manifest_path + "?v=2", "Le manifeste doit utiliser l’URL HTTPS officielle."},
      {"https://" + host + manifest_path + "#top", "Le manifeste doit utiliser l’URL HTTPS officielle."},
      {"https://user@" + host + manifest_path, "Le manifeste doit utiliser l’URL HTTPS officielle."},
      {"client/manifests/stable.json", "URL HTTPS invalide : relative URL without a base"},
  };
  for (const auto& [address, failure] : cases) {
    EXPECT_EQ(testing::failure_text(fetch(address)), failure) << address;
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(pauses.empty());
}

// Without a Sleeper argument the default one really waits the 500 ms pause between the 503 and the
// second, successful request.
TEST_F(FetchManifest, PausesForRealByDefault) {
  server.script(manifest_path, {testing::status_reply(503)});
  const auto fetched = fetch_manifest(client, ContentServer::url(manifest_path), publisher.key());
  EXPECT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(server.request_count(manifest_path), 2u);
}

}  // namespace
}  // namespace quorvane::updater
