// Synchronisation benchmarks against nginx serving the objects over HTTPS on loopback (started by the script
// bench/sync_bench, which passes its port and authority). Each figure is a ratio against a reference measured
// in the same run, alternating with it, because the machines are shared and noisy:
//   (a) a first synchronisation of a 2 GB client, large files alone and then with 5,000 small ones, against
//       one curl command fetching the same objects over one connection;
//   (c) a repair run of that client against `openssl dgst -sha256` over the same files;
//   (b) a repeat run with an unchanged manifest (quick mode) on a 100,000-file client: wall time and peak
//       memory, against one lstat per file.
// Driven by bench/quick_rerun_compare instead, without a server (nothing is downloaded):
//   (d) the repeat run of (b) by this build against the same by a build of an earlier revision, alternating on
//       the same folder, so that a change to the folder engine shows its cost as one ratio.
//
// Usage: sync_bench content-host | sync_bench measure <scratch> <port> <authority PEM>
//        | sync_bench compare-quick <scratch> <reference sync_bench> | sync_bench run-sync ...
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "built_in_settings.h"
#include "generated_client.h"
#include "sync_run.h"
#include "timed_process.h"
#include "updater/local_state.h"

namespace {

using namespace quorvane;
using namespace quorvane::bench;
namespace fs = std::filesystem;

constexpr int repetitions = 3;

struct SyncFigures {
  double seconds = 0;
  // Peak resident memory of the run-sync process itself: while reading and verifying the manifest, then
  // during sync_client.
  long verify_peak_kib = 0;
  long sync_peak_kib = 0;
};

struct Setup {
  std::string scratch;
  std::string port;
  std::string authority;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds_of(const std::function<void()>& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The run-sync of program, which is this one unless another build is measured against it.
SyncFigures run_sync_of(const std::string& program, const Setup& setup, const std::string& client,
                        const std::string& manifest, bool repair) {
  const std::string result = setup.scratch + "/sync-result";
  run_timed({program, "run-sync", client, manifest, setup.port, setup.authority, repair ? "1" : "0", result});
  SyncFigures figures;
  long changed = 0;
  std::ifstream in(result);
  in >> figures.seconds >> figures.verify_peak_kib >> figures.sync_peak_kib >> changed;
  if (!in) throw std::runtime_error("no result from run-sync");
  return figures;
}

SyncFigures run_our_sync(const Setup& setup, const std::string& client, const std::string& manifest, bool repair) {
  return run_sync_of("/proc/self/exe", setup, client, manifest, repair);
}

// curl's config file: one url and one output per object, so that a single command fetches them all.
std::string curl_config(const std::vector<updater::FileEntry>& entries, const std::string& destination) {
  std::string config;
  for (const auto& entry : entries) {
    config += "url = \"https://" + std::string(settings::CONTENT_HOST) + "/objects/" + std::string(entry.sha256);
    config += "\"\n";
    config += "output = \"" + destination + "/" + entry.path + "\"\n";
  }
  return config;
}

double mb_per_second(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

std::uint64_t total_bytes(const std::vector<updater::FileEntry>& entries) {
  std::uint64_t total = 0;
  for (const auto& entry : entries) total += entry.size;
  return total;
}

// (a): our first synchronisation into an empty folder, against curl (and curl followed by sync, which makes
// its bytes as durable as ours, since the launcher flushes every object to disk before installing it).
void first_sync(const Setup& setup, const std::string& label, const std::vector<updater::FileEntry>& entries,
                double target) {
  const std::string manifest = setup.scratch + "/" + label + ".manifest";
  write_text(manifest, signed_manifest(entries));
  const std::string client = setup.scratch + "/client";
  const std::string curl_out = setup.scratch + "/curl-out";
  const std::string config = setup.scratch + "/" + label + ".curl";
  write_text(config, curl_config(entries, curl_out));
  const std::string connect_to = std::string(settings::CONTENT_HOST) + ":443:127.0.0.1:" + setup.port;

  std::vector<double> ours, curl, curl_synced;
  for (int i = 0; i < repetitions; ++i) {
    fs::remove_all(client);
    fs::create_directories(client);
    sync();
    ours.push_back(run_our_sync(setup, client, manifest, false).seconds);

    fs::remove_all(curl_out);
    sync();
    const double fetched = run_timed({"curl", "--http1.1", "--cacert", setup.authority, "--connect-to", connect_to,
                                      "--fail", "--silent", "--show-error", "--create-dirs", "-K", config})
                               .seconds;
    curl.push_back(fetched);
    curl_synced.push_back(fetched + seconds_of([] { sync(); }));
  }
  const std::uint64_t bytes = total_bytes(entries);
  const double our_time = median(ours);
  std::printf("(a) first sync, %s: %zu files, %.1f MB; ours %.2f s (%.0f MB/s), curl %.2f s (%.0f MB/s), "
              "curl + sync %.2f s\n",
              label.c_str(), entries.size(), static_cast<double>(bytes) / 1e6, our_time,
              mb_per_second(bytes, our_time), median(curl), mb_per_second(bytes, median(curl)), median(curl_synced));
  std::printf("(a) %s throughput ratio ours/curl: %.3f (target >= %.1f); ours/(curl + sync): %.3f\n", label.c_str(),
              median(curl) / our_time, target, median(curl_synced) / our_time);
  fs::remove_all(curl_out);
}

// (c): a repair run hashes every file of the installed client; openssl hashes the same files.
void repair_run(const Setup& setup, const std::vector<updater::FileEntry>& entries) {
  const std::string client = setup.scratch + "/client";
  const std::string manifest = setup.scratch + "/all.manifest";
  // The client's files as they lie in the folder, its own state aside: the launcher gives a folder that the
  // manifest spells several ways the spelling it met first, which the manifest's other spellings would miss.
  std::vector<std::string> openssl = {"openssl", "dgst", "-sha256"};
  for (auto file = fs::recursive_directory_iterator(client); file != fs::recursive_directory_iterator(); ++file) {
    if (file->path().filename() == updater::state_folder_name) {
      file.disable_recursion_pending();
    } else if (file->is_regular_file()) {
      openssl.push_back(file->path().string());
    }
  }
  run_timed(openssl);  // the files into the page cache, for both sides alike
  std::vector<double> ours, reference;
  for (int i = 0; i < repetitions; ++i) {
    ours.push_back(run_our_sync(setup, client, manifest, true).seconds);
    reference.push_back(run_timed(openssl).seconds);
  }
  const std::uint64_t bytes = total_bytes(entries);
  std::printf("(c) repair run, %zu files, %.1f MB: ours %.2f s (%.0f MB/s), openssl dgst -sha256 %.2f s (%.0f MB/s)\n",
              entries.size(), static_cast<double>(bytes) / 1e6, median(ours), mb_per_second(bytes, median(ours)),
              median(reference), mb_per_second(bytes, median(reference)));
  std::printf("(c) repair throughput ratio ours/openssl: %.3f (target >= 0.9)\n", median(reference) / median(ours));
}

// (b): a repeat run with the manifest already installed costs one inspection per file; the reference is an
// lstat of each file.
void quick_repeat(const Setup& setup) {
  const std::string client = setup.scratch + "/many";
  const std::string manifest = setup.scratch + "/many.manifest";
  const auto entries = write_client(client, hundred_thousand_file_client());
  const std::string signed_text = signed_manifest(entries);
  write_text(manifest, signed_text);
  const SyncFigures installing = run_our_sync(setup, client, manifest, false);

  std::vector<double> ours, reference;
  SyncFigures last;
  for (int i = 0; i < repetitions; ++i) {
    last = run_our_sync(setup, client, manifest, false);
    ours.push_back(last.seconds);
    reference.push_back(seconds_of([&] {
      struct stat info {};
      for (const auto& entry : entries) {
        if (lstat((client + "/" + entry.path).c_str(), &info) != 0) throw std::runtime_error("lstat " + entry.path);
      }
    }));
  }
  std::printf("(b) repeat run, unchanged manifest, %zu files (signed manifest %.1f MB); first run with state "
              "absent (hashes all): %.2f s\n",
              entries.size(), static_cast<double>(signed_text.size()) / 1e6, installing.seconds);
  std::printf("(b) quick repeat run: %.3f s wall; lstat of every file %.3f s; ratio lstat/ours: %.3f\n",
              median(ours), median(reference), median(reference) / median(ours));
  std::printf("(b) peak memory of the run-sync child process alone (its own VmHWM, not its parent's): %.1f MiB "
              "(target <= 40); reading and verifying the manifest %.1f MiB, sync_client %.1f MiB\n",
              static_cast<double>(std::max(last.verify_peak_kib, last.sync_peak_kib)) / 1024,
              static_cast<double>(last.verify_peak_kib) / 1024, static_cast<double>(last.sync_peak_kib) / 1024);
  fs::remove_all(client);
}

// (d): both builds repeat the run on the same installed client, taking turns at going first.
int compare_quick_repeat(const std::string& scratch, const std::string& reference_program) {
  constexpr int rounds = 15;
  // The port and authority are never used: with the manifest installed nothing is downloaded.
  const Setup setup{scratch, "0", "/dev/null"};
  const std::string client = scratch + "/many";
  const std::string manifest = scratch + "/many.manifest";
  const auto entries = write_client(client, hundred_thousand_file_client());
  write_text(manifest, signed_manifest(entries));
  run_our_sync(setup, client, manifest, false);

  std::vector<double> ours, reference, ratios;
  for (int round = 0; round < rounds; ++round) {
    double our_time = 0;
    double reference_time = 0;
    const auto run_ours = [&] { our_time = run_our_sync(setup, client, manifest, false).seconds; };
    const auto run_reference = [&] {
      reference_time = run_sync_of(reference_program, setup, client, manifest, false).seconds;
    };
    if (round % 2 == 0) {
      run_ours();
      run_reference();
    } else {
      run_reference();
      run_ours();
    }
    ours.push_back(our_time);
    reference.push_back(reference_time);
    ratios.push_back(our_time / reference_time);
  }
  std::printf("(d) quick repeat run, %zu files, %d rounds: this build %.3f s, reference build %.3f s (medians)\n",
              entries.size(), rounds, median(ours), median(reference));
  std::printf("(d) ratio this/reference: %.3f (median of the rounds' ratios %.3f; target <= 1.05)\n",
              median(ours) / median(reference), median(ratios));
  fs::remove_all(client);
  return 0;
}

int measure(const Setup& setup) {
  const std::string objects = setup.scratch + "/www/objects";
  std::printf("generating the 2 GB client's objects in %s\n", objects.c_str());
  std::fflush(stdout);
  const auto all = write_objects(objects, two_gigabyte_client(true));
  // The plan lists the required files, the large ones among them, before the small ones.
  const std::vector<updater::FileEntry> large(all.begin(), all.begin() + 12);
  first_sync(setup, "large", large, 0.9);
  std::fflush(stdout);
  first_sync(setup, "all", all, 0.8);
  std::fflush(stdout);
  repair_run(setup, all);
  std::fflush(stdout);
  fs::remove_all(setup.scratch + "/client");
  fs::remove_all(objects);
  quick_repeat(setup);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "content-host" && argc == 2) {
      std::printf("%.*s\n", static_cast<int>(settings::CONTENT_HOST.size()), settings::CONTENT_HOST.data());
      return 0;
    }
    if (command == "run-sync") return run_sync(argc - 2, argv + 2);
    if (command == "measure" && argc == 5) return measure({argv[2], argv[3], argv[4]});
    if (command == "compare-quick" && argc == 4) return compare_quick_repeat(argv[2], argv[3]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sync_bench: %s\n", failure.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: sync_bench content-host | measure <scratch> <port> <authority PEM>"
               " | compare-quick <scratch> <reference sync_bench>\n");
  return 2;
}
