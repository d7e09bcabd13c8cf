#include "selfupdate/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/failure_text.h"
#include "support/minisign_signer.h"
#include "support/temp_folder.h"

namespace quorvane::selfupdate {
namespace {

using testing::base64;
using testing::MinisignSigner;

const std::string installer = std::string("MZ\x90\0\x03 an installer of some length ", 34) + std::string(5000, 'x');

std::span<const std::byte> bytes_of(const std::string& text) { return std::as_bytes(std::span(text)); }

std::string replace_line(const std::string& file, std::size_t line, const std::string& replacement) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(file.substr(start, end - start));
  }
  lines.at(line) = replacement;
  std::string joined;
  for (const auto& text : lines) joined += text + "\n";
  return joined;
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The minisign tool is the reference: what it signs verifies here, and what the tests' signer signs verifies there.
TEST(Minisign, AgreesWithTheMinisignTool) {
  const testing::TempFolder folder;
  ASSERT_EQ(run("minisign -G -W -p " + folder / "tool.pub" + " -s " + folder / "tool.key"), 0);
  folder.write_file("installer.exe", installer);
  const std::string sign = "minisign -S -s " + folder / "tool.key" + " -m " + folder / "installer.exe" + " -t 'file:installer.exe'";
  ASSERT_EQ(run(sign + " -x " + folder / "prehashed.minisig"), 0);
  ASSERT_EQ(run(sign + " -l -x " + folder / "legacy.minisig"), 0);
  const std::string key = base64(folder.read_file("tool.pub"));
  for (const char* kind : {"prehashed.minisig", "legacy.minisig"}) {
    SCOPED_TRACE(kind);
    const std::string signature = base64(folder.read_file(kind));
    EXPECT_EQ(testing::failure_text(verify_minisign(key, signature, bytes_of(installer))), testing::no_failure);
    EXPECT_EQ(testing::failure_text(verify_minisign(key, signature, bytes_of(installer + "!"))),
              "the signature does not match the downloaded file");
  }

  const MinisignSigner signer(7);
  folder.write_file("signer.pub", signer.public_key_file());
  folder.write_file("prehashed.sig", signer.signature_file(installer, MinisignSigner::Kind::prehashed));
  folder.write_file("legacy.sig", signer.signature_file(installer, MinisignSigner::Kind::legacy));
  const std::string verify = "minisign -V -p " + folder / "signer.pub" + " -m " + folder / "installer.exe";
  EXPECT_EQ(run(verify + " -x " + folder / "prehashed.sig"), 0);
  EXPECT_EQ(run(verify + " -H -x " + folder / "prehashed.sig"), 0);
  EXPECT_EQ(run(verify + " -x " + folder / "legacy.sig"), 0);
}

TEST(Minisign, RefusesAnythingButTheRightKeysSignatureOfTheseBytes) {
  const MinisignSigner signer(1);
  const MinisignSigner stranger(2);
  const std::string key = base64(signer.public_key_file());
  const std::string prehashed = signer.signature_file(installer);
  const std::string legacy = signer.signature_file(installer, MinisignSigner::Kind::legacy);
  struct Case {
    const char* name;
    std::string key;
    std::string signature;
    std::string data = installer;
    std::string failure = {};
  };
  const std::vector<Case> cases{
      {"prehashed", key, base64(prehashed)},
      {"legacy", key, base64(legacy)},
      {"CR LF line ends", key, base64(replace_line(prehashed, 2, "trusted comment: " + std::string("timestamp:1700000000\tfile:launcher\r")))},
      {"empty file", key, base64(signer.signature_file("")), ""},
      {"another key", key, base64(stranger.signature_file(installer)), installer,
       "the signature was made with another key: key 0908070605040302 instead of 0807060504030201"},
      {"tampered file", key, base64(prehashed), installer.substr(1), "the signature does not match the downloaded file"},
      {"tampered legacy file", key, base64(legacy), installer + " ", "the signature does not match the downloaded file"},
      {"empty body", key, base64(prehashed), "", "the signature does not match the downloaded file"},
      {"tampered trusted comment", key, base64(replace_line(prehashed, 2, "trusted comment: timestamp:1700000000\tfile:other")),
       installer, "the signature's trusted comment does not match its global signature"},
      {"key not base64", "not*base64", base64(prehashed), installer, "the update key is not valid base64"},
      {"signature not base64", key, base64(prehashed) + "\n", installer, "the signature is not valid base64"},
      {"signature not UTF-8", key, base64("untrusted comment: \xFF\n"), installer,
       "the signature cannot be decoded: it is not UTF-8 text"},
      {"key not UTF-8", base64("\xC0\xAF"), base64(prehashed), installer,
       "the update key cannot be decoded: it is not UTF-8 text"},
      {"key line alone", base64(replace_line(signer.public_key_file(), 0, "").substr(1)), base64(prehashed), installer,
       "the update key is not a minisign public key"},
      {"key of another algorithm", base64("untrusted comment: k\n" + base64("Xd" + std::string(40, 'k')) + "\n"),
       base64(prehashed), installer, "the update key is not an Ed25519 key"},
      {"signature without its global signature", key, base64(prehashed.substr(0, prehashed.rfind('\n', prehashed.size() - 2) + 1)),
       installer, "the signature is not a minisign signature"},
      {"signature line too short", key, base64(replace_line(prehashed, 1, base64("ED12345678"))), installer,
       "the signature is not a minisign signature"},
      {"signature of another algorithm", key, base64(replace_line(prehashed, 1, base64("Xx" + std::string(72, 's')))),
       installer, "the signature's algorithm is not supported"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(testing::failure_text(verify_minisign(test.key, test.signature, bytes_of(test.data))),
              test.failure.empty() ? testing::no_failure : test.failure);
  }
}

}  // namespace
}  // namespace quorvane::selfupdate
