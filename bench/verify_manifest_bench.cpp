// verify_manifest on a signed 100,000-entry manifest, beside a plain RapidJSON parse of the same payload
// measured in the same run: the machines are shared, so only the ratio means something.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "built_in_settings.h"
#include "json/writer.h"
#include "ratio_reporter.h"
#include "support/test_signer.h"
#include "updater/manifest.h"
#include "updater/sha256.h"

namespace {

constexpr std::size_t entry_count = 100'000;

struct Publication {
  quorvane::updater::ManifestKey key{};
  std::string payload;
  std::string signed_text;
};

std::string generated_payload() {
  quorvane::updater::Manifest manifest{
      1, 7, "3.3.5a-bench", fmt::format("https://{}/objects/", quorvane::settings::CONTENT_HOST), entry_count, 0, {}};
  manifest.files.reserve(entry_count);
  for (std::string_view path : quorvane::updater::required_client_files)
    manifest.files.push_back({std::string(path), 0, ""});
  for (std::size_t i = manifest.files.size(); i < entry_count; ++i) {
    manifest.files.push_back({fmt::format("Data/Generated/{:03}/file-{:06}.bin", i % 1000, i), 0, ""});
  }
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    auto& entry = manifest.files[i];
    entry.size = 1000 + i * 37;
    entry.sha256 = quorvane::updater::sha256_hex(entry.path);
    manifest.total_size += entry.size;
  }
  return quorvane::json::write_compact(manifest);
}

const Publication& publication() {
  static const Publication published = [] {
    const quorvane::testing::TestSigner signer;
    Publication p{signer.public_key(), generated_payload(), ""};
    p.signed_text = signer.envelope(p.payload);
    return p;
  }();
  return published;
}

// On both sides, what one round builds is released while the clock is stopped: releasing the result is the
// caller's work, not the reading's, and the two results are released at very different costs (a pool for
// RapidJSON, 200,000 strings for the manifest).
void BM_verify_manifest(benchmark::State& state) {
  const auto& p = publication();
  std::optional<quorvane::Result<quorvane::updater::VerifiedManifest>> verified;
  for (auto _ : state) {
    // verify_manifest takes the text it reads, as fetch_manifest hands over the body it downloaded; the copy
    // made here for each round is not the launcher's work.
    state.PauseTiming();
    verified.reset();
    std::string signed_text = p.signed_text;
    state.ResumeTiming();
    verified = quorvane::updater::verify_manifest(std::move(signed_text), p.key);
    if (!*verified) {
      state.SkipWithError((*verified).error().c_str());
      return;
    }
    benchmark::DoNotOptimize(*verified);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.signed_text.size()));
}

void BM_rapidjson_parse(benchmark::State& state) {
  const auto& p = publication();
  std::optional<rapidjson::Document> document;
  for (auto _ : state) {
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
    document.emplace().Parse(p.payload.data(), p.payload.size());
    if (document->HasParseError()) {
      state.SkipWithError("reference parse failed");
      return;
    }
    benchmark::DoNotOptimize(*document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.payload.size()));
}

// Repeated, the repetitions of the two shuffled together: a load that comes and goes on a shared machine then
// falls on both sides, and the ratio is taken between the medians. Many short repetitions rather than a few long
// ones: the machines change speed for minutes at a time, and a change in the middle of a run then falls on both
// sides alike instead of on the few repetitions of one.
BENCHMARK(BM_verify_manifest)->Unit(benchmark::kMillisecond)->MinTime(0.1)->Repetitions(41)->ReportAggregatesOnly(true);
BENCHMARK(BM_rapidjson_parse)->Unit(benchmark::kMillisecond)->MinTime(0.1)->Repetitions(41)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleaving.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  const auto& p = publication();
  std::printf("signed manifest: %zu entries, %zu bytes (payload %zu bytes)\n", entry_count, p.signed_text.size(),
              p.payload.size());
  quorvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (const auto ratio = reporter.time_ratio("BM_verify_manifest", "BM_rapidjson_parse")) {
    std::printf("verify_manifest / plain RapidJSON parse of the payload: %.2f\n", *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
