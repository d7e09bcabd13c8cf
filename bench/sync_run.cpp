#include "support/test_http_client.h"
#include "sync_run.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "built_in_settings.h"
#include "support/test_signer.h"
#include "updater/synchronisation.h"

namespace quorvane::bench {

namespace {

class DiscardingSink final : public updater::EventSink {
 public:
  void emit(std::string_view, std::string_view) noexcept override {}
};

// Read at its exact size, so that the peak of this process is the engine's and not a stream buffer's.
std::string read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return text;
}

// This process's own peak resident memory: the high-water mark of the address space it got at exec.
// getrusage's ru_maxrss would not do: a child started by fork carries its parent's peak across exec.
long own_peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no VmHWM in /proc/self/status");
}

// From here on the peak counts from the memory held now, so that the next reading covers only what follows.
void restart_peak() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  if (!(clear_refs << "5" << std::flush)) throw std::runtime_error("cannot reset the peak in /proc/self/clear_refs");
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
  auto client = testing::build_test_http_client({read_whole(argv[3]), port, {}, {}});
  if (!client) return fail(client.error());
  DiscardingSink events;

  const long verify_peak = own_peak_kib();
  restart_peak();
  const auto started = std::chrono::steady_clock::now();
  const auto summary = updater::sync_client(*client, argv[0], std::move(*manifest), settings::REALM_ADDRESS,
                                            std::string_view(argv[4]) == "1", events);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (!summary) return fail(summary.error());
  std::ofstream result(argv[5], std::ios::trunc);
  result << elapsed.count() << ' ' << verify_peak << ' ' << own_peak_kib() << ' ' << summary->changed_files << '\n';
  return result.flush() ? 0 : fail("cannot write the result");
}

}  // namespace quorvane::bench
