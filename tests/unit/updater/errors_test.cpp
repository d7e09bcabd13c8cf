/*
 * Tests classify_error, which maps a failure text from the update engine to a CommandError. The
 * error carries a code, a fixed French message for the user, a retry flag and the untouched text
 * as detail. The tables pin which words and "os error" codes reach each rule, that a code matches
 * only as a whole number, that the earlier rule wins when several match, and that capitals beyond
 * ASCII still match. The tables also pin that the detail keeps the input bytes, even when they are
 * not UTF-8. unicode_lowercase is tested on its own at the end.
 */
#include "updater/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace quorvane::updater {
namespace {

// Compared byte for byte with error.message, so the typographic apostrophes here must stay as they
// are.
constexpr std::string_view disk_full = "L’espace disque disponible est insuffisant.";
constexpr std::string_view client_running = "Ferme le jeu, puis relance la mise à jour.";
constexpr std::string_view permission = "Le launcher ne peut pas écrire dans ce dossier.";
constexpr std::string_view update_required = "Une nouvelle mise à jour est obligatoire avant de jouer.";
constexpr std::string_view network = "Connexion au serveur de mise à jour interrompue.";
constexpr std::string_view corrupt_download = "Le fichier téléchargé est corrompu et doit être repris.";
constexpr std::string_view security = "La mise à jour n’a pas pu être authentifiée.";
constexpr std::string_view unknown = "Le launcher a rencontré une erreur.";

// One row: the input text and the code, message and retry flag it must produce.
struct ClassifyCase {
  std::string text;
  std::string_view code;
  std::string_view message;
  bool retryable;
};

// Every member is checked. The detail must equal the input for every rule, unknown included.
void expect_classified(const ClassifyCase& c) {
  SCOPED_TRACE(c.text);
  const CommandError error = classify_error(c.text);
  EXPECT_EQ(error.code, c.code);
  EXPECT_EQ(error.message, c.message);
  EXPECT_EQ(error.retryable, c.retryable);
  EXPECT_EQ(error.detail, c.text);
}

TEST(ClassifyError, TextsOfTheEngineReachTheirRule) {
  // Throughout these tables the retry flag follows the code: network, client_running,
  // corrupt_download and update_required retry, while the others do not. Near misses fall to
  // unknown: a 403 where a 404 is network, "SHA-256 invalide" where "incorrect" is
  // corrupt_download, and an older manifest where other refusals are security.
  const ClassifyCase cases[] = {
      {"Synchronisation de Data/common.MPQ impossible : No space left on device (os error 112)", "disk_full", disk_full,
       false},
      {"Remplacement atomique impossible : Il n’y a pas assez d’espace sur le disque. (os error 112)", "disk_full",
       disk_full, false},
      {"There is not enough space on the disk.", "disk_full", disk_full, false},
      {"Espace disque épuisé", "disk_full", disk_full, false},
      {"Remplacement atomique impossible : Device or resource busy (os error 32)", "client_running", client_running,
       true},
      {"Le processus ne peut pas accéder au fichier car ce fichier est utilisé par un autre processus.",
       "client_running", client_running, true},
      {"The process cannot access the file because it is being used by another process.", "client_running",
       client_running, true},
      {"Lecture de Wow.exe impossible : Permission denied (os error 5)", "permission", permission, false},
      {"Création du dossier /games/wow/Data impossible : Read-only file system (os error 5)", "permission", permission,
       false},
      {"permission denied", "permission", permission, false},
      {"Mise à jour obligatoire avant de jouer.", "update_required", update_required, true},
      {"Connexion interrompue : Couldn't connect to server", "network", network, true},
      {"Lecture réseau interrompue : Failure when receiving data from the peer", "network", network, true},
      {"Téléchargement du manifeste impossible : Timeout was reached", "network", network, true},
      {"Manifeste indisponible (404 Not Found).", "network", network, true},
      {"Initialisation réseau impossible : Out of memory", "network", network, true},
      {"La récupération des nouveautés a échoué : Échec de la connexion au serveur", "network", network, true},
      {"SHA-256 incorrect pour Data/common.MPQ.", "corrupt_download", corrupt_download, true},
      {"Signature du document invalide.", "security", security, false},
      {"Enveloppe signée invalide : missing field `signature` at line 1 column 2", "security", security, false},
      {"La séquence du manifeste doit être positive.", "security", security, false},
      {"Manifeste JSON invalide : trailing characters at line 3 column 1", "security", security, false},
      {"Mise à jour refusée : cette séquence désigne un autre manifeste.", "security", security, false},
      {"Le manifeste doit utiliser l’URL HTTPS officielle.", "security", security, false},
      {"Le flux doit utiliser l’URL HTTPS officielle.", "security", security, false},
      {"Une opération est déjà en cours.", "unknown", unknown, false},
      {"Objet incomplet (1024/2048 octets).", "unknown", unknown, false},
      {"Téléchargement refusé par le serveur (403 Forbidden).", "unknown", unknown, false},
      {"Mise à jour refusée : manifeste plus ancien que le client.", "unknown", unknown, false},
      {"Le dossier choisi n’est pas un chemin local.", "unknown", unknown, false},
      {"Adresse du realm invalide.", "unknown", unknown, false},
      {"SHA-256 invalide pour Data/common.MPQ.", "unknown", unknown, false},
  };
  for (const auto& c : cases) {
    expect_classified(c);
  }
}

// The code rules name one Windows code each; a longer number that starts with the same digits is another
// condition altogether.
TEST(ClassifyError, CodeRulesMatchOnlyTheirExactNumber) {
  // Codes 53, 50, 500, 321 and 1121 share leading digits with the rule codes 5, 32 and 112 yet
  // give unknown. The exact code later in the same text still matches, and so does "os error 5"
  // without parentheses.
  const ClassifyCase cases[] = {
      {"Lecture de Wow.exe impossible : Chemin réseau introuvable (os error 53)", "unknown", unknown, false},
      {"Lecture de Wow.exe impossible : Requête non prise en charge (os error 50)", "unknown", unknown, false},
      {"Lecture de Wow.exe impossible : Erreur (os error 500)", "unknown", unknown, false},
      {"Lecture de Wow.exe impossible : Erreur (os error 321)", "unknown", unknown, false},
      {"Lecture de Wow.exe impossible : Erreur (os error 1121)", "unknown", unknown, false},
      {"Lecture de Wow.exe impossible : Erreur (os error 53) puis (os error 5)", "permission", permission, false},
      {"Erreur (os error 321) puis (os error 32)", "client_running", client_running, true},
      {"Erreur (os error 1121) puis (os error 112)", "disk_full", disk_full, false},
      {"Refusé : os error 5", "permission", permission, false},
      // Another word of the same text still classifies it.
      {"Connexion interrompue : Chemin réseau introuvable (os error 53)", "network", network, true},
  };
  for (const auto& c : cases) {
    expect_classified(c);
  }
}

// The order these rows reveal: disk_full, client_running and permission come before network, and
// network comes before security. Also, update_required beats network, and corrupt_download beats
// the word "signature".
TEST(ClassifyError, EarlierRuleWinsWhenSeveralMatch) {
  const ClassifyCase cases[] = {
      {"Connexion interrompue : No space left on device (os error 112)", "disk_full", disk_full, false},
      {"Lecture réseau interrompue : Text file busy (os error 32)", "client_running", client_running, true},
      {"Téléchargement du manifeste impossible : Permission denied (os error 5)", "permission", permission, false},
      {"Signature du document invalide : connexion perdue", "network", network, true},
      {"SHA-256 incorrect pour signature.dll.", "corrupt_download", corrupt_download, true},
      {"Mise à jour obligatoire avant de jouer : manifeste indisponible", "update_required", update_required, true},
  };
  for (const auto& c : cases) {
    expect_classified(c);
  }
}

// Accented and Greek capitals must be lowered for the words to match. In the last row the Greek
// words reach no rule, while the mixed-case English still reaches permission.
TEST(ClassifyError, CapitalsAreLowerCasedBeyondAscii) {
  const ClassifyCase cases[] = {
      {"CONNEXION IMPOSSIBLE", "network", network, true},
      {"SÉQUENCE DU MANIFESTE REFUSÉE", "security", security, false},
      {"MISE À JOUR OBLIGATOIRE AVANT DE JOUER.", "update_required", update_required, true},
      {"FICHIER UTILISÉ PAR UN AUTRE PROCESSUS", "client_running", client_running, true},
      {"LECTURE RÉSEAU INTERROMPUE", "network", network, true},
      {"ΣΦΑΛΜΑ ΣΥΝΔΕΣΗΣ : Permission Denied", "permission", permission, false},
  };
  for (const auto& c : cases) {
    expect_classified(c);
  }
}

// No rule matches empty input, so it is unknown and not retryable, and its detail stays empty.
TEST(ClassifyError, EmptyTextIsUnknownWithEmptyDetail) { expect_classified({"", "unknown", unknown, false}); }

TEST(ClassifyError, KeepsTheDetailByteForByteEvenWhenNotUtf8) {
  // A Latin-1 file name and a NUL byte: what a broken system message could hand over.
  const std::string text = std::string{"Lecture de d\xe9j\xe0.txt impossible : "} + '\0' + "(os error 5)";
  expect_classified({text, "permission", permission, false});
}

// A capital sigma ending a word becomes the final form ς. A sigma standing alone, as in "MOT Σ",
// stays σ. Each byte that is not valid UTF-8 becomes the three-byte encoding of U+FFFD.
TEST(UnicodeLowercase, AppliesTheFullMappingWithFinalSigma) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ÉCRITURE À REPRENDRE", "écriture à reprendre"},
      {"ΣΑΣ ΟΔΟΣ", "σας οδος"},
      {"MOT Σ", "mot σ"},
      {"Ça Œuvre", "ça œuvre"},
      {"", ""},
      {"d\xe9j\xe0", "d\xef\xbf\xbdj\xef\xbf\xbd"},
  };
  for (const auto& [text, lowered] : cases) {
    EXPECT_EQ(unicode_lowercase(text), lowered) << text;
  }
}

}  // namespace
}  // namespace quorvane::updater
