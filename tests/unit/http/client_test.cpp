/*
 * Drives HttpClient over HTTPS against a local ContentServer, sometimes through a ConnectProxy,
 * and records what reaches a ResponseHandler. Each test scripts replies on the server and builds a
 * client that trusts its authority through the fixture helpers. It sends a Request and checks the
 * SendOutcome kind and error text, what the Recorder got, and what the server or proxy saw. The
 * kinds tell a failure before any head (no_response) from one inside the body (body_failed), and a
 * handler's stop from a finished transfer.
 */
#include "http/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "built_in_settings.h"
#include "support/connect_proxy.h"
#include "support/content_server.h"
#include "support/test_http_client.h"

namespace quorvane::http {
namespace {

using testing::ConnectProxy;
using testing::ContentServer;
using testing::Reply;
using testing::TestOverrides;
using Kind = SendOutcome::Kind;

// Keeps what it receives; stops where a test asks it to.
class Recorder final : public ResponseHandler {
 public:
  std::optional<ResponseHead> head;
  std::string body;
  std::size_t largest_chunk = 0;
  // Becomes true if any body bytes arrive while no head is stored, and stays true, so one early
  // chunk is enough to fail the ordering check.
  bool body_before_head = false;
  bool stop_at_head = false;
  // Asks for a stop on the first chunk that brings the body to at least this many bytes, so the
  // body may hold more than the limit.
  std::optional<std::size_t> stop_after_bytes;

  Flow on_head(const ResponseHead& received) override {
    head = received;
    return stop_at_head ? Flow::stop : Flow::proceed;
  }
  Flow on_body(std::span<const std::byte> bytes) override {
    body_before_head = body_before_head || !head;
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Lets a test check that no single call hands over more than the receive buffer.
    largest_chunk = std::max(largest_chunk, bytes.size());
    return stop_after_bytes && body.size() >= *stop_after_bytes ? Flow::stop : Flow::proceed;
  }
};

class HttpClientTest : public ::testing::Test {
 protected:
  ContentServer server;

  // Throws the builder's error text, so a test fails where the client is built rather than sending
  // without one.
  static HttpClient client_for(const ContentServer& server, TestOverrides overrides = {}) {
    auto client = testing::test_http_client(server, std::move(overrides));
    if (!client) throw std::runtime_error(client.error());
    return std::move(*client);
  }
  // Only the URL is given; the request's other members start empty.
  static Request get(std::string_view path) { return Request{ContentServer::url(path), {}, {}, {}}; }
  // The proxy's URL goes in through the overrides, so every request goes through the proxy, which
  // forwards to this server.
  static HttpClient client_through(const ConnectProxy& proxy, const ContentServer& server) {
    TestOverrides overrides;
    overrides.proxy = proxy.url();
    return client_for(server, std::move(overrides));
  }
  // The CONNECT target a tunnelling client should ask for: the built-in content host on port 443.
  static std::string content_host_tunnel() { return std::string(settings::CONTENT_HOST) + ":443"; }
};

TEST_F(HttpClientTest, HandsOverTheHeadThenTheBodyAsSent) {
  Reply reply = testing::body_reply("hello, world");
  // A UTF-8 header value shows that the head keeps the raw bytes.
  reply.headers = {{"X-Greeting", "caf\xc3\xa9"}};
  server.script("/a", {reply});
  HttpClient client = client_for(server);
  Recorder recorder;
  Request request = get("/a");
  request.headers = {{"Accept-Encoding", "identity"}, {"Range", "bytes=3-"}};

  const SendOutcome outcome = client.send(request, recorder);

  EXPECT_EQ(outcome.kind, Kind::completed) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  ASSERT_TRUE(recorder.head);
  EXPECT_EQ(recorder.head->status(), 200);
  EXPECT_EQ(recorder.head->content_length(), 12u);
  // The reply sent X-Greeting but the lookup uses lower case, so matching ignores case, while
  // field_lines keep the line as sent.
  EXPECT_EQ(recorder.head->header("x-greeting"), "caf\xc3\xa9");
  EXPECT_NE(std::ranges::find(recorder.head->field_lines(), std::string("X-Greeting: caf\xc3\xa9")),
            recorder.head->field_lines().end());
  EXPECT_EQ(recorder.body, "hello, world");
  EXPECT_FALSE(recorder.body_before_head);
  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].path, "/a");
  // The client adds its own User-Agent, and the caller's Accept-Encoding and Range headers reach
  // the server unchanged.
  EXPECT_EQ(received[0].user_agent, "VelkLauncher/0.3.3");
  EXPECT_EQ(received[0].accept_encoding, "identity");
  EXPECT_EQ(received[0].range, "bytes=3-");
}

TEST_F(HttpClientTest, AsksForNoEncodingAndPassesAnEncodedBodyThroughUntouched) {
  Reply reply = testing::body_reply("not really gzip");
  reply.headers = {{"Content-Encoding", "gzip"}};
  server.script("/a", {reply});
  HttpClient client = client_for(server);
  Recorder recorder;

  EXPECT_EQ(client.send(get("/a"), recorder).kind, Kind::completed);
  EXPECT_EQ(recorder.body, "not really gzip");
  // The client sends no Accept-Encoding of its own, so the gzip-labelled body comes through
  // undecoded.
  EXPECT_EQ(server.requests().at(0).accept_encoding, std::nullopt);
}

TEST_F(HttpClientTest, HandsOverALargeBodyInChunksNoLargerThanTheReceiveBuffer) {
  // Three buffers and 17 bytes need at least four chunks, the last of them partial. The pattern
  // i*7 mod 251 does not repeat at the buffer's size, so a lost or repeated chunk would show.
  std::string content(3 * receive_buffer_size + 17, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  server.publish("/large", content);
  HttpClient client = client_for(server);
  Recorder recorder;

  EXPECT_EQ(client.send(get("/large"), recorder).kind, Kind::completed);
  EXPECT_TRUE(recorder.body == content);
  EXPECT_LE(recorder.largest_chunk, receive_buffer_size);
}

TEST_F(HttpClientTest, ReusesOneConnectionWithinAClientAndNeverAcrossClients) {
  server.publish("/a", "a");
  HttpClient first = client_for(server);
  HttpClient second = client_for(server);
  Recorder r1, r2, r3;
  ASSERT_EQ(first.send(get("/a"), r1).kind, Kind::completed);
  ASSERT_EQ(first.send(get("/a"), r2).kind, Kind::completed);
  ASSERT_EQ(second.send(get("/a"), r3).kind, Kind::completed);

  const auto received = server.requests();
  ASSERT_EQ(received.size(), 3u);
  // An equal client port means the second request reused the first one's connection. A different
  // port for the second client shows that clients do not share connections.
  EXPECT_EQ(received[0].client_port, received[1].client_port);
  EXPECT_NE(received[0].client_port, received[2].client_port);
}

TEST_F(HttpClientTest, TellsAFailureBeforeTheHeadFromAFailureInTheBody) {
  struct Case {
    const char* name;
    Reply reply;
    Kind kind;
    std::string body;
  };
  // Each case gives the outcome kind and the body bytes that must still reach the recorder. A body
  // shorter than its Content-Length is a body failure. A body that only the connection's close
  // ends, as in the last case, counts as completed.
  const Case cases[] = {
      {"connection dropped without an answer", testing::dropped_reply(), Kind::no_response, ""},
      {"body cut after 4 bytes", testing::cut_reply("0123456789", 4), Kind::body_failed, "0123"},
      {"Content-Length larger than the body",
       testing::with_content_length(testing::body_reply("0123"), "10"), Kind::body_failed, "0123"},
      {"body ended by the connection's close", [] {
         Reply r = testing::body_reply("0123");
         r.true_length = false;
         return r;
       }(),
       Kind::completed, "0123"},
  };
  for (const auto& c : cases) {
    // A client per case: a failed connection is not the next case's concern.
    HttpClient client = client_for(server);
    server.script("/fault", {c.reply});
    Recorder recorder;
    const SendOutcome outcome = client.send(get("/fault"), recorder);
    EXPECT_EQ(outcome.kind, c.kind) << c.name << ": " << outcome.error;
    // A head exists for every kind but no_response, and the error text is empty exactly when the
    // transfer completed.
    EXPECT_EQ(recorder.head.has_value(), c.kind != Kind::no_response) << c.name;
    EXPECT_EQ(recorder.body, c.body) << c.name;
    EXPECT_EQ(outcome.error.empty(), c.kind == Kind::completed) << c.name << ": " << outcome.error;
  }
}

TEST_F(HttpClientTest, StopsWhenTheHandlerSaysSo) {
  server.script("/a", {testing::body_reply("unread")});
  server.script("/endless", {testing::endless_reply(std::string(4096, 'x'))});
  HttpClient client = client_for(server);

  Recorder at_head;
  at_head.stop_at_head = true;
  // Stopping at the head gives stopped and no body bytes, though the server had a body ready.
  EXPECT_EQ(client.send(get("/a"), at_head).kind, Kind::stopped);
  EXPECT_EQ(at_head.body, "");

  Recorder in_body;
  in_body.stop_after_bytes = 100'000;
  // The reply never ends, so only the handler's stop ends this send, and stopped carries no error
  // text.
  const SendOutcome outcome = client.send(get("/endless"), in_body);
  EXPECT_EQ(outcome.kind, Kind::stopped);
  EXPECT_EQ(outcome.error, "");
  EXPECT_GE(in_body.body.size(), 100'000u);
}

TEST_F(HttpClientTest, HandsOverARedirectAsTheFinalResponse) {
  Reply reply = testing::status_reply(302);
  reply.headers = {{"Location", ContentServer::url("/elsewhere")}};
  server.script("/a", {reply});
  server.publish("/elsewhere", "moved here");
  HttpClient client = client_for(server);
  Recorder recorder;

  // Redirects are not followed: the 302 head reaches the handler as the final response, and the
  // Location target is never requested.
  EXPECT_EQ(client.send(get("/a"), recorder).kind, Kind::completed);
  EXPECT_EQ(recorder.head->status(), 302);
  EXPECT_EQ(server.request_count("/elsewhere"), 0u);
}

TEST_F(HttpClientTest, EndsAStalledTransferAsABodyFailureOrAsNoResponse) {
  server.script("/stalled-body", {testing::stall_reply("0123456789", 3)});
  server.script("/silent", {testing::silent_reply()});
  HttpClient client = client_for(server);

  Request stalled_body = get("/stalled-body");
  // The reply sends 3 bytes and then stalls. Against a one-second limit this gives body_failed,
  // with the 3 bytes kept and the limit named in the error.
  stalled_body.stall_limit = std::chrono::seconds(1);
  Recorder in_body;
  const SendOutcome body_outcome = client.send(stalled_body, in_body);
  EXPECT_EQ(body_outcome.kind, Kind::body_failed);
  EXPECT_EQ(in_body.body, "012");
  EXPECT_EQ(body_outcome.error, "No data received for 1 seconds");

  Request silent = get("/silent");
  // The server never answers, so the 500 ms timeout ends the send before any head, as no_response.
  silent.timeout = std::chrono::milliseconds(500);
  Recorder before_head;
  const SendOutcome silent_outcome = client.send(silent, before_head);
  EXPECT_EQ(silent_outcome.kind, Kind::no_response);
  EXPECT_FALSE(before_head.head);
  EXPECT_NE(silent_outcome.error, "");
}

TEST_F(HttpClientTest, RefusesAServerWhoseCertificateNoTrustedRootSigned) {
  // The client trusts the first server's authority but is sent to a second one, with an authority of its own.
  ContentServer impostor;
  impostor.publish("/a", "forged");
  // The client is built with the first server's authority but the impostor's port. The handshake
  // fails before any request, and the error mentions the certificate.
  auto client = testing::build_test_http_client({server.authority_pem(), impostor.port(), {}, {}});
  ASSERT_TRUE(client) << client.error();
  Recorder recorder;

  const SendOutcome outcome = client->send(get("/a"), recorder);
  EXPECT_EQ(outcome.kind, Kind::no_response);
  EXPECT_NE(outcome.error.find("certificate"), std::string::npos) << outcome.error;
  EXPECT_EQ(impostor.request_count("/a"), 0u);
}

TEST_F(HttpClientTest, RefusesACertificateMadeForAnotherHost) {
  // This server's certificate is made for another host name, so the client refuses it before any
  // request reaches it.
  ContentServer other_host("other.quorvane.example");
  other_host.publish("/a", "wrong host");
  HttpClient client = client_for(other_host);
  Recorder recorder;

  const SendOutcome outcome = client.send(get("/a"), recorder);
  EXPECT_EQ(outcome.kind, Kind::no_response);
  EXPECT_NE(outcome.error, "");
  EXPECT_EQ(other_host.request_count("/a"), 0u);
}

TEST_F(HttpClientTest, SpeaksOnlyHttps) {
  HttpClient client = client_for(server);
  Recorder recorder;
  Request request = get("/a");
  // Turns the URL's leading https into http. The client refuses it with an error naming the
  // scheme, and no request reaches the server.
  request.url.replace(0, 5, "http");

  const SendOutcome outcome = client.send(request, recorder);
  EXPECT_EQ(outcome.kind, Kind::no_response);
  EXPECT_NE(outcome.error.find("http"), std::string::npos) << outcome.error;
  EXPECT_TRUE(server.requests().empty());
}

// As behind a company proxy named by https_proxy: its answer to CONNECT is not the server's response.
TEST_F(HttpClientTest, HandsOverTheServersResponseThroughATunnellingProxy) {
  server.publish("/a", "through the tunnel");
  // The proxy tunnels to the server's port. The head handed over must be the server's 200 with its
  // length and type, not the proxy's answer to CONNECT.
  ConnectProxy proxy(server.port());
  HttpClient client = client_through(proxy, server);
  Recorder recorder;

  const SendOutcome outcome = client.send(get("/a"), recorder);

  EXPECT_EQ(outcome.kind, Kind::completed) << outcome.error;
  ASSERT_TRUE(recorder.head);
  EXPECT_EQ(recorder.head->status(), 200);
  EXPECT_EQ(recorder.head->content_length(), 18u);
  EXPECT_EQ(recorder.head->header("content-type"), "application/octet-stream");
  EXPECT_EQ(recorder.body, "through the tunnel");
  // Exactly one CONNECT, for the content host on 443.
  EXPECT_EQ(proxy.connect_targets(), std::vector{content_host_tunnel()});
  EXPECT_EQ(server.request_count("/a"), 1u);
}

TEST_F(HttpClientTest, EndsWithoutAResponseWhenTheProxyRefusesTheTunnel) {
  server.publish("/a", "unreachable");
  // The proxy refuses the tunnel: no head reaches the handler and no request reaches the server.
  ConnectProxy proxy(server.port(), ConnectProxy::Answer::refuse);
  HttpClient client = client_through(proxy, server);
  Recorder recorder;

  const SendOutcome outcome = client.send(get("/a"), recorder);

  EXPECT_EQ(outcome.kind, Kind::no_response);
  EXPECT_NE(outcome.error, "");
  EXPECT_FALSE(recorder.head);
  EXPECT_EQ(proxy.connect_targets(), std::vector{content_host_tunnel()});
  EXPECT_TRUE(server.requests().empty());
}

// The stall limit watches the response, not the connection: a connection slower to set up than the limit
// (bounded by the connect time-out instead) still gets its answer.
TEST_F(HttpClientTest, WatchesForAStallOnlyOnceTheRequestIsSent) {
  server.publish("/a", "after a slow start");
  // The proxy waits 1500 ms before tunnelling, longer than the one-second stall limit, yet the
  // send completes.
  ConnectProxy proxy(server.port(), ConnectProxy::Answer::tunnel, std::chrono::milliseconds(1500));
  HttpClient client = client_through(proxy, server);
  Request request = get("/a");
  request.stall_limit = std::chrono::seconds(1);
  Recorder recorder;

  const SendOutcome outcome = client.send(request, recorder);

  EXPECT_EQ(outcome.kind, Kind::completed) << outcome.error;
  EXPECT_EQ(recorder.body, "after a slow start");
}

TEST(BuildHttpClient, BuildsTheLaunchersClient) {
  // Builds the client from the launcher's own settings and checks only that building succeeds.
  auto client = build_http_client();
  EXPECT_TRUE(client) << client.error();
}

}  // namespace
}  // namespace quorvane::http
