// The content server of the window's scan benchmark (bench/window_scan): a client of 100,000 small files written
// into a folder, the signed manifest that lists them, and a release description that offers no newer launcher,
// over HTTPS on loopback until it is interrupted. Nothing is downloaded: the folder already holds every file.
//
// Usage: window_scan_server manifest-key   prints the key, in hexadecimal, that the program must trust
//        window_scan_server <folder>       writes <folder>/client, then <folder>/authority.pem (the authority to
//                                          trust, made for this run) and <folder>/port (the content host's local
//                                          port), and serves until SIGINT or SIGTERM
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "demo/demo_server_setup.h"
#include "demo/launcher_release.h"
#include "generated_client.h"
#include "support/content_server.h"
#include "support/publisher.h"
#include "support/test_signer.h"
#include "updater/hex.h"

namespace {

using namespace quorvane;

constexpr std::string_view program = "window_scan_server";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return demo::fail(program, "usage: window_scan_server manifest-key | window_scan_server <folder>");
  const std::string_view argument = argv[1];
  // The manifest is signed with the test signer's key (bench::signed_manifest).
  if (argument == "manifest-key") {
    std::printf("%s\n", updater::encode_lower_hex(testing::TestSigner{}.public_key()).c_str());
    return 0;
  }
  const sigset_t stop = demo::take_signals({SIGINT, SIGTERM});
  const std::string folder(argument);
  const auto entries = bench::write_client(folder + "/client", bench::hundred_thousand_file_client());

  testing::ContentServer server;
  server.publish(std::string(testing::manifest_path), bench::signed_manifest(entries));
  server.publish(std::string(demo::releases_path), demo::current_release_description());
  if (!demo::announce(server, folder)) return demo::fail(program, "cannot write into " + folder);
  int received = 0;
  sigwait(&stop, &received);
  return 0;
}
