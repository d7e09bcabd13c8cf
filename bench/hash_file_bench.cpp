// hash_file on a 1 GiB file held in the page cache, beside OpenSSL's EVP SHA-256 of the same bytes read with
// the same 8 MiB reads, measured in the same run: the machines are shared, so only the ratio means something.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "support/temp_folder.h"
#include "updater/file_digest.h"

namespace {

constexpr std::size_t file_size = std::size_t{1} << 30;
constexpr std::size_t read_size = 8 * 1024 * 1024;

std::string bench_file;

// Varied bytes so that nothing along the way can take a short cut on a page of zeros.
std::string write_bench_file(const quorvane::testing::TempFolder& folder) {
  std::vector<char> chunk(read_size);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string path = folder / "bench.bin";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return {};
  bool written = true;
  for (std::size_t offset = 0; offset < file_size && written; offset += chunk.size()) {
    chunk[0] = static_cast<char>(offset >> 23);
    written = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
  }
  return std::fclose(out) == 0 && written ? path : std::string{};
}

void BM_hash_file(benchmark::State& state) {
  for (auto _ : state) {
    auto digest = quorvane::updater::hash_file(bench_file);
    if (!digest) {
      state.SkipWithError(digest.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

// What hash_file adds to (file checks, the change rule, the hexadecimal text) shows against this.
void BM_evp_reference(benchmark::State& state) {
  std::vector<unsigned char> block(read_size);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  for (auto _ : state) {
    const int fd = open(bench_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
      if (fd >= 0) close(fd);
      state.SkipWithError("reference setup failed");
      return;
    }
    ssize_t n = 0;
    while ((n = read(fd, block.data(), block.size())) > 0) EVP_DigestUpdate(context.get(), block.data(), n);
    close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    if (n < 0) {
      state.SkipWithError("reference read failed");
      return;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}

// Repetitions of the two run in random order (see main), so a burst of load from a neighbour on the shared
// machine falls on both sides alike; the ratio compares their medians.
BENCHMARK(BM_hash_file)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_evp_reference)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // Interleaving is on by default here; a later --benchmark_enable_random_interleaving=false still wins.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  const quorvane::testing::TempFolder folder;
  bench_file = write_bench_file(folder);
  if (bench_file.empty()) {
    std::fprintf(stderr, "cannot write the 1 GiB file in %s\n", folder.path().c_str());
    return 1;
  }
  // One full read first, so both sides hash from the page cache.
  if (!quorvane::updater::hash_file(bench_file)) {
    std::fprintf(stderr, "cannot read %s\n", bench_file.c_str());
    return 1;
  }
  std::printf("file: %zu bytes in the page cache, read in %zu-byte blocks\n", file_size, read_size);
  quorvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Same bytes on both sides, so the throughput ratio is the inverse of the time ratio.
  if (const auto ratio = reporter.time_ratio("BM_evp_reference", "BM_hash_file")) {
    std::printf("hash_file throughput / OpenSSL EVP reference throughput: %.3f (target >= 0.95)\n", *ratio);
  }
  benchmark::Shutdown();
  return 0;
}
