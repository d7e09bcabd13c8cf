// One synchronisation as the update_client job runs it, in a process of its own so that the crash test can
// kill it at any instant: fetch and verify the manifest from the test content server, then sync_client.
// Every event goes to standard output as one line ("event " + payload), written at once so that the test sees
// exactly what was emitted before the kill; the summary follows as "done " + its JSON.
//
// Usage: sync_child <content server port> <authority PEM file> <client folder>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "built_in_settings.h"
#include "support/content_server.h"
#include "support/publisher.h"
#include "support/test_http_client.h"
#include "support/test_signer.h"
#include "updater/manifest_download.h"
#include "updater/synchronisation.h"

namespace {

using namespace quorvane;

void write_line(std::string_view tag, std::string_view text) {
  std::string line;
  line.reserve(tag.size() + text.size() + 2);
  line.append(tag).append(" ").append(text).append("\n");
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

class LineSink final : public updater::EventSink {
 public:
  void emit(std::string_view event, std::string_view json_payload) noexcept override {
    if (event == updater::launcher_progress_event.name) write_line("event", json_payload);
  }
};

int fail(std::string_view text) {
  std::fprintf(stderr, "sync_child: %.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: sync_child <port> <authority PEM file> <client folder>");
  const std::string_view port_text = argv[1];
  std::uint16_t port = 0;
  if (std::from_chars(port_text.data(), port_text.data() + port_text.size(), port).ec != std::errc{}) {
    return fail("bad port");
  }
  std::ifstream authority_file(argv[2], std::ios::binary);
  std::ostringstream authority;
  authority << authority_file.rdbuf();
  if (!authority_file) return fail("cannot read the authority file");

  auto client = testing::build_test_http_client({authority.str(), port, {}, {}});
  if (!client) return fail(client.error());
  auto manifest = updater::fetch_manifest(*client, testing::ContentServer::url(testing::manifest_path),
                                          testing::TestSigner{}.public_key());
  if (!manifest) return fail(manifest.error());
  LineSink sink;
  const auto summary =
      updater::sync_client(*client, argv[3], std::move(*manifest), settings::REALM_ADDRESS, false, sink);
  if (!summary) return fail(summary.error());
  write_line("done", updater::serialize_update_summary(*summary));
  return 0;
}
