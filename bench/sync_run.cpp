#include "sync_run.h"

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "built_in_settings.h"
#include "http/test_overrides.h"
#include "support/test_signer.h"
#include "updater/synchronisation.h"

namespace quorvane::bench {

namespace {

class DiscardingSink final : public updater::EventSink {
 public:
  void emit(std::string_view, std::string_view) noexcept override {}
};

std::string read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int fail(std::string_view text) {
  std::fprintf(stderr, "run-sync: %.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

}  // namespace

int run_sync(int argc, char** argv) {
  if (argc != 6) return fail("usage: run-sync <client> <manifest> <port> <authority> <repair> <result>");
  const std::string_view port_text = argv[2];
  std::uint16_t port = 0;
  if (std::from_chars(port_text.data(), port_text.data() + port_text.size(), port).ec != std::errc{}) {
    return fail("bad port");
  }
  auto manifest = updater::verify_manifest(read_whole(argv[1]), testing::TestSigner{}.public_key());
  if (!manifest) return fail(manifest.error());
  auto client = http::build_test_http_client({read_whole(argv[3]), port, {}, {}});
  if (!client) return fail(client.error());
  DiscardingSink events;

  const long rss_before = peak_rss_kib();
  const auto started = std::chrono::steady_clock::now();
  const auto summary = updater::sync_client(*client, argv[0], std::move(*manifest), settings::REALM_ADDRESS,
                                            std::string_view(argv[4]) == "1", events);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (!summary) return fail(summary.error());
  std::ofstream result(argv[5], std::ios::trunc);
  result << elapsed.count() << ' ' << rss_before << ' ' << peak_rss_kib() << ' ' << summary->changed_files << '\n';
  return result.flush() ? 0 : fail("cannot write the result");
}

}  // namespace quorvane::bench
