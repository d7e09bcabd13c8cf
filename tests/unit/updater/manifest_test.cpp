/*
 * Checks verify_manifest, which takes a signed envelope and a public key. It refuses oversized
 * input, passes envelope and signature failures up unchanged, reads the payload strictly as JSON
 * and then applies its rules, reporting only the first one that fails. The VerifyManifest fixture
 * signs any payload text with a TestSigner. This lets tests feed verify_manifest text the JSON
 * writer would never produce. Most tests take a fresh copy of valid_manifest per case, change one
 * or a few members, and compare the failure text. A last test covers manifest_path_set, which
 * gathers lower-cased paths.
 */
#include "updater/manifest.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "built_in_settings.h"
#include "json/writer.h"
#include "support/failure_text.h"
#include "support/test_manifest.h"
#include "support/test_signer.h"
#include "updater/sha256.h"

namespace quorvane::updater {
namespace {

// Digest used for the extra entries that tests append; the file bytes are never checked here.
const std::string digest = sha256_hex("content");
const std::string object_base = fmt::format("https://{}/objects/", settings::CONTENT_HOST);

// The shared valid manifest, with one more file and sizes that differ from file to file.
Manifest valid_manifest() {
  Manifest m = testing::valid_manifest();
  testing::add_file(m, "Data/frFR/realmlist.wtf");
  m.total_size = 0;
  // The inner assignment yields the size just stored, which is then added to total_size, so the
  // total always matches the entries.
  for (std::size_t i = 0; i < m.files.size(); ++i) m.total_size += m.files[i].size = i;
  return m;
}

class VerifyManifest : public ::testing::Test {
 protected:
  testing::TestSigner signer;

  // Signs the text exactly as given, so a test controls every byte of the payload, spacing
  // included.
  Result<VerifiedManifest> verify_payload(std::string_view payload) const {
    return verify_manifest(signer.envelope(payload), signer.public_key());
  }
  Result<VerifiedManifest> verify(const Manifest& m) const { return verify_payload(json::write_compact(m)); }
};

// Uses the pretty writer on purpose. The digest must match the exact signed text, not a compact
// rewrite of it.
TEST_F(VerifyManifest, KeepsEveryMemberAndHashesThePayload) {
  const Manifest m = valid_manifest();
  const std::string payload = json::write_pretty(m);
  auto verified = verify_payload(payload);
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->manifest().sequence, 42u);
  EXPECT_EQ(verified->manifest().client_version, "3.3.5a-12");
  EXPECT_EQ(verified->manifest().object_base_url, object_base);
  ASSERT_EQ(verified->manifest().files.size(), m.files.size());
  EXPECT_EQ(verified->manifest().files[3].path, "Extensions/Quorvane/Quorvane.dll");
  EXPECT_EQ(verified->manifest_sha256(), sha256_hex(payload));
}

TEST_F(VerifyManifest, DigestCoversThePayloadTextNotItsEscapingOrEnvelope) {
  const std::string payload = json::write_compact(valid_manifest());
  const auto direct = verify_payload(payload);
  // Same payload text, with the envelope's string spelled with escapes and its members reordered.
  std::string escaped;
  for (char c : payload) escaped += c == '"' ? std::string("\\u0022") : std::string(1, c);
  const auto respelled = verify_manifest(
      fmt::format(R"({{"signature":"{}","schema_version":1,"payload":"{}"}})", signer.signature_hex(payload), escaped),
      signer.public_key());
  const auto pretty = verify_payload(json::write_pretty(valid_manifest()));
  ASSERT_TRUE(direct && respelled && pretty);
  EXPECT_EQ(direct->manifest_sha256(), respelled->manifest_sha256());
  EXPECT_NE(direct->manifest_sha256(), pretty->manifest_sha256());
}

// Each case sits exactly on a limit that passes: a 64-byte version, tabs, other controls and 0x7F
// inside the version, zero sizes, a size sum of exactly UINT64_MAX, and the largest sequence.
TEST_F(VerifyManifest, AcceptsTheEdgesOfEachRule) {
  struct Case {
    const char* name;
    std::function<void(Manifest&)> change;
  };
  const Case cases[] = {
      {"64-byte version", [](Manifest& m) { m.client_version = std::string(64, 'v'); }},
      {"control characters in the version", [](Manifest& m) { m.client_version = "3.3.5a\t\x01 beta"; }},
      {"the last byte below 0x80 in the version", [](Manifest& m) { m.client_version = "3.3.5a\x7F"; }},
      {"files of size 0",
       [](Manifest& m) {
         for (auto& f : m.files) f.size = 0;
         m.total_size = 0;
       }},
      {"sizes summing to the top of the range",
       [](Manifest& m) {
         for (auto& f : m.files) f.size = 0;
         // UINT64_MAX - 1 plus 1 reaches the top without wrapping, so the overflow check must
         // allow equality.
         m.files[0].size = UINT64_MAX - 1;
         m.files[1].size = 1;
         m.total_size = UINT64_MAX;
       }},
      {"sequence at the top of the range", [](Manifest& m) { m.sequence = UINT64_MAX; }},
  };
  for (const auto& c : cases) {
    Manifest m = valid_manifest();
    c.change(m);
    auto verified = verify(m);
    EXPECT_TRUE(verified) << c.name << ": " << verified.error();
  }
}

// Every case breaks one rule, or several rules in a known order, and expects the first check to
// win. Schema version comes first, then sequence, version, file count, count agreement and base
// URL. Then each entry in turn has its path, duplicate, digest and running size sum checked,
// followed by the total and the required files.
TEST_F(VerifyManifest, RefusesWithTheFirstFailingCheck) {
  struct Case {
    const char* name;
    std::function<void(Manifest&)> change;
    std::string failure;
  };
  const Case cases[] = {
      {"schema version 2", [](Manifest& m) { m.schema_version = 2; }, "Version de manifeste non prise en charge."},
      {"sequence 0, and every later check broken too",
       [](Manifest& m) {
         // Sequence 0 wins even though the version and file list are broken too, so sequence comes
         // before both.
         m.sequence = 0;
         m.client_version.clear();
         m.files.clear();
       },
       "La séquence du manifeste doit être positive."},
      {"empty version", [](Manifest& m) { m.client_version.clear(); }, "Version client invalide dans le manifeste."},
      {"65-byte version", [](Manifest& m) { m.client_version = std::string(65, 'v'); },
       "Version client invalide dans le manifeste."},
      {"accented version", [](Manifest& m) { m.client_version = "été"; }, "Version client invalide dans le manifeste."},
      // A payload is valid UTF-8, so the smallest character past ASCII is the nearest a version comes to 0x80.
      {"version holding U+0080", [](Manifest& m) { m.client_version = "3.3.5a\xC2\x80"; },
       "Version client invalide dans le manifeste."},
      {"no files, count 0",
       [](Manifest& m) {
         // No files with a matching count of 0 fails the count range, which is a different message
         // from a count that disagrees with the list.
         m.files.clear();
         m.file_count = 0;
       },
       "Nombre de fichiers invalide dans le manifeste."},
      {"count one above, base address broken too",
       [](Manifest& m) {
         // A count that disagrees with the list is reported before the bad base URL.
         m.file_count += 1;
         m.object_base_url = "http://elsewhere/";
       },
       "Le compteur de fichiers du manifeste est incohérent."},
      {"base address without its final slash", [](Manifest& m) { m.object_base_url.pop_back(); },
       "Le manifeste doit utiliser l’URL HTTPS officielle."},
      {"base address not parsable", [](Manifest& m) { m.object_base_url = "objects/"; },
       "URL HTTPS invalide : relative URL without a base"},
      {"unsafe path, digest bad too",
       [](Manifest& m) {
         // Within one entry the path is checked before its digest, so the unsafe path is reported.
         m.files[4].path = "../outside.dll";
         m.files[4].sha256 = "nothex";
       },
       "Chemin client non sûr : ../outside.dll"},
      {"path repeated in another case", [](Manifest& m) { m.files[7].path = "data/Common.mpq"; },
       "Chemin dupliqué sans tenir compte de la casse : data/Common.mpq"},
      {"upper-case digest",
       [](Manifest& m) { m.files[2].sha256 = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"; },
       "SHA-256 invalide pour Ostrelix.dll."},
      {"63-digit digest", [](Manifest& m) { m.files[2].sha256 = m.files[2].sha256.view().substr(0, 63); },
       "SHA-256 invalide pour Ostrelix.dll."},
      {"65-digit digest", [](Manifest& m) { m.files[2].sha256 = std::string(m.files[2].sha256) + "0"; },
       "SHA-256 invalide pour Ostrelix.dll."},
      {"sum overflows before a later bad entry",
       [](Manifest& m) {
         // UINT64_MAX plus 1 overflows on entry 2, before entry 5 and its absolute path are
         // reached, so entries are checked in order.
         m.files[1].size = UINT64_MAX;
         m.files[2].size = 1;
         m.files[5].path = "/absolute";
       },
       "La taille totale du manifeste déborde."},
      {"repeated path before an unsafe one",
       [](Manifest& m) {
         // The duplicate at entry 7 comes before the absolute path at entry 9.
         m.files[7].path = "data/Common.mpq";
         m.files[9].path = "/absolute";
       },
       "Chemin dupliqué sans tenir compte de la casse : data/Common.mpq"},
      {"repeated path with a bad digest",
       [](Manifest& m) {
         // In a single entry the duplicate test runs before its digest is read.
         m.files[7].path = "data/Common.mpq";
         m.files[7].sha256 = "nothex";
       },
       "Chemin dupliqué sans tenir compte de la casse : data/Common.mpq"},
      {"bad digest before a repeated path",
       [](Manifest& m) {
         // Entry 2's digest fails before entry 7's duplicate path is seen.
         m.files[2].sha256 = "nothex";
         m.files[7].path = "data/Common.mpq";
       },
       "SHA-256 invalide pour Ostrelix.dll."},
      {"sum overflowing at a repeated path",
       [](Manifest& m) {
         // At one entry the duplicate is reported before that entry's size is added to the sum.
         m.files[7].path = "data/Common.mpq";
         m.files[7].size = UINT64_MAX;
       },
       "Chemin dupliqué sans tenir compte de la casse : data/Common.mpq"},
      {"sum overflowing before a repeated path",
       [](Manifest& m) {
         // The sum overflows at entry 2, well before the duplicate at entry 7.
         m.files[1].size = UINT64_MAX;
         m.files[2].size = 1;
         m.files[7].path = "data/Common.mpq";
       },
       "La taille totale du manifeste déborde."},
      {"total one off", [](Manifest& m) { m.total_size += 1; }, "La taille totale du manifeste est incohérente."},
      {"no wow.exe nor d3d9.dll",
       [](Manifest& m) {
         // Both wow.exe and d3d9.dll are gone, and wow.exe is named. The next case shows a
         // required path reported in lower case.
         m.files[0].path = "Launcher.exe";
         m.files[1].path = "d3d8.dll";
       },
       "Fichier client obligatoire absent : wow.exe"},
      {"no locale archive", [](Manifest& m) { m.files[11].path = "Data/enUS/locale-enUS.MPQ"; },
       "Fichier client obligatoire absent : data/frfr/locale-frfr.mpq"},
  };
  for (const auto& c : cases) {
    Manifest m = valid_manifest();
    c.change(m);
    EXPECT_EQ(testing::failure_text(verify(m)), c.failure) << c.name;
  }
}

// max_manifest_files is inclusive. One entry past it gets the same message as an empty list.
TEST_F(VerifyManifest, FileCountLimits) {
  Manifest m = valid_manifest();
  while (m.files.size() < max_manifest_files) {
    // Zero-size entries keep total_size valid without recomputing it. Only file_count must follow
    // the list.
    m.files.push_back({fmt::format("Data/Extra/{}.bin", m.files.size()), 0, digest});
  }
  m.file_count = m.files.size();
  auto at_limit = verify(m);
  EXPECT_TRUE(at_limit) << at_limit.error();

  m.files.push_back({"Data/Extra/one-more.bin", 0, digest});
  m.file_count = m.files.size();
  EXPECT_EQ(testing::failure_text(verify(m)), "Nombre de fichiers invalide dans le manifeste.");
}

// max_signed_manifest_size is inclusive: one extra space is refused with the size message, before
// the envelope is read.
TEST_F(VerifyManifest, SizeLimitComesBeforeAnyParsing) {
  // Padding with white space keeps the envelope valid, so only the size decides.
  const std::string envelope = signer.envelope(json::write_compact(valid_manifest()));
  // Pads the valid envelope with spaces, which the JSON reader allows after the value, up to
  // exactly the limit.
  const std::string at_limit = envelope + std::string(max_signed_manifest_size - envelope.size(), ' ');
  auto accepted = verify_manifest(at_limit, signer.public_key());
  EXPECT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(testing::failure_text(verify_manifest(at_limit + " ", signer.public_key())),
            "Le manifeste signé est trop volumineux.");
}

// Signature and envelope errors come back with their own wording, not wrapped in a manifest
// message.
TEST_F(VerifyManifest, EnvelopeFailuresPassUnchanged) {
  const testing::TestSigner other(9);
  EXPECT_EQ(testing::failure_text(
                verify_manifest(other.envelope(json::write_compact(valid_manifest())), signer.public_key())),
            "Signature du document invalide.");
  EXPECT_EQ(testing::failure_text(verify_manifest("{}", signer.public_key())),
            "Enveloppe signée invalide : missing field `schema_version` at line 1 column 2");
}

// The payload may be written as an object or as a seven-element array, with entries as
// three-element arrays. Trailing white space is allowed. Trailing text, unknown, duplicate or
// missing members, wrong lengths and out-of-range integers are refused.
TEST_F(VerifyManifest, StrictReadingOfThePayload) {
  const std::string files =
      fmt::format(R"([["Wow.exe",1,"{0}"],["d3d9.dll",0,"{0}"],["ostrelix.dll",0,"{0}"],)"
                  R"(["extensions/quorvane/quorvane.dll",0,"{0}"],["extensions/pellimark/pellimark.dll",0,"{0}"],)"
                  R"(["extensions/qoz-modern-m2/qoz-modern-m2.dll",0,"{0}"],["data/common.mpq",0,"{0}"],)"
                  R"(["data/patch-c.mpq",0,"{0}"],["data/patch-e.mpq",0,"{0}"],["data/patch-p.mpq",0,"{0}"],)"
                  R"(["data/patch-z.mpq",0,"{0}"],["data/frfr/locale-frfr.mpq",0,"{0}"]])",
                  digest);
  // Array order: schema_version, sequence, client_version, object_base_url, file_count,
  // total_size, files. There are 12 entries, and total_size is 1 because only Wow.exe has size 1.
  const std::string array_form = fmt::format(R"([1,5,"3.3.5a","{}",12,1,{}])", object_base, files);
  auto accepted = verify_payload(array_form);
  ASSERT_TRUE(accepted) << accepted.error();
  // The path keeps its original case in the result. Lower-casing is used only for comparing paths.
  EXPECT_EQ(accepted->manifest().files[0].path, "Wow.exe");
  EXPECT_TRUE(verify_payload(array_form + " \n"));

  struct Case {
    std::string payload;
    std::string failure;
  };
  const std::string head = fmt::format(R"({{"schema_version":1,"sequence":5,"client_version":"3.3.5a",)"
                                       R"("object_base_url":"{}","file_count":12,"total_size":1,)",
                                       object_base);
  const std::string entry = fmt::format(R"({{"path":"Wow.exe","size":1,"sha256":"{}"}})", digest);
  const Case cases[] = {
      {array_form + "x", "Manifeste JSON invalide : trailing characters at line 1 column 1206"},
      {head + R"("files":[],"extra":1})",
       "Manifeste JSON invalide : unknown field `extra`, expected one of `schema_version`, `sequence`, "
       "`client_version`, `object_base_url`, `file_count`, `total_size`, `files` at line 1 column 183"},
      {head + R"("files":[{"path":"Wow.exe","size":1,"sha256":"x","mode":1}]})",
       "Manifeste JSON invalide : unknown field `mode`, expected one of `path`, `size`, `sha256` at line 1 column 220"},
      {head + R"("sequence":6,"files":[]})",
       "Manifeste JSON invalide : duplicate field `sequence` at line 1 column 175"},
      {fmt::format(R"({{"schema_version":1,"files":[{}]}})", entry),
       "Manifeste JSON invalide : missing field `sequence` at line 1 column 134"},
      {head + R"("files":[{"path":"Wow.exe","sha256":"x"}]})",
       "Manifeste JSON invalide : missing field `size` at line 1 column 205"},
      {R"([1,5,"3.3.5a"])",
       "Manifeste JSON invalide : invalid length 3, expected struct Manifest with 7 elements at line 1 column 14"},
      {head + R"("files":[["Wow.exe",1]]})",
       "Manifeste JSON invalide : invalid length 2, expected struct FileEntry with 3 elements at line 1 column 187"},
      {head + R"("files":["Wow.exe"]})",
       "Manifeste JSON invalide : invalid type: string \"Wow.exe\", expected struct FileEntry at line 1 column 183"},
      {R"({"schema_version":4294967296})",
       "Manifeste JSON invalide : invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"schema_version":2,"sequence":18446744073709551616})",
       "Manifeste JSON invalide : invalid value: integer `18446744073709551616`, expected u64 at line 1 column 51"},
      {"null", "Manifeste JSON invalide : invalid type: null, expected struct Manifest at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::failure_text(verify_payload(c.payload)), c.failure) << c.payload;
}

// Paths that differ only in case collapse to one lower-cased member, so three entries give two
// paths.
TEST(ManifestPathSet, HoldsLowerCasedPaths) {
  std::unordered_set<std::string> paths;
  // The set is an output argument filled in place.
  paths.reserve(3);
  manifest_path_set({{"Data/Patch-4.MPQ", 1, digest}, {"data/common.mpq", 2, digest}, {"DATA/COMMON.MPQ", 3, digest}},
                    paths);
  EXPECT_EQ(paths, (std::unordered_set<std::string>{"data/patch-4.mpq", "data/common.mpq"}));
}

}  // namespace
}  // namespace quorvane::updater
