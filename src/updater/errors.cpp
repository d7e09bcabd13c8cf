#include "updater/errors.h"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

namespace quorvane::updater {
namespace {

struct Rule {
  std::string_view code;
  std::string_view message;
  bool retryable;
  // Lower-case words, any one of which selects the rule. Unused slots stay empty.
  std::array<std::string_view, 5> words;
};

// How a failure text gets its code. Every failure of the engine, of the folder choice and of the commands with a
// blocking job is one French sentence, passed up unchanged; the page's record of it is made here alone, from the
// words its lower-cased text holds, never from where it was raised. A new failure text therefore takes its code
// from its wording: word it with a word of the rule it belongs to (a network failure says "connexion", a refused
// document "signature"; a system failure ends with the system's " (os error N)"), or, for a new class of failure,
// add its words to a rule, or a rule of its own before every rule whose words it may also hold. Each new text gets
// its case in the classification's tests. A text that holds no word of any rule is `unknown`, not retryable. The
// launcher's own update is the one exception: its failures carry a kind, which map_updater_error (src/commands)
// makes the record of.
//
// Tried in order: when a text holds words of several rules, the earlier rule wins (a network failure that
// ran out of disk space is about the disk).
constexpr std::array rules{
    Rule{"disk_full",
         "L’espace disque disponible est insuffisant.",
         false,
         {"os error 112", "espace disque", "not enough space"}},
    Rule{"client_running",
         "Ferme le jeu, puis relance la mise à jour.",
         true,
         {"os error 32", "utilisé par un autre processus", "being used by another process"}},
    Rule{"permission", "Le launcher ne peut pas écrire dans ce dossier.", false, {"os error 5", "permission denied"}},
    Rule{"update_required",
         "Une nouvelle mise à jour est obligatoire avant de jouer.",
         true,
         {"mise à jour obligatoire"}},
    Rule{"network",
         "Connexion au serveur de mise à jour interrompue.",
         true,
         {"connexion", "lecture réseau", "manifeste indisponible", "téléchargement du manifeste",
          "initialisation réseau"}},
    Rule{"corrupt_download", "Le fichier téléchargé est corrompu et doit être repris.", true, {"sha-256 incorrect"}},
    Rule{"security",
         "La mise à jour n’a pas pu être authentifiée.",
         false,
         {"signature", "séquence", "manifeste json invalide", "url https officielle"}},
};

constexpr Rule unknown_rule{"unknown", "Le launcher a rencontré une erreur.", false, {}};

bool is_ascii_digit(char byte) { return byte >= '0' && byte <= '9'; }

// A word ending in a number ("os error 5") names exactly that number, so it must not run on into further
// digits ("os error 53"). An earlier occurrence that does run on does not hide a later one that does not.
bool contains_word(std::string_view text, std::string_view word) {
  if (word.empty()) {
    return false;
  }
  const bool ends_in_number = is_ascii_digit(word.back());
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const auto after = at + word.size();
    if (!ends_in_number || after == text.size() || !is_ascii_digit(text[after])) {
      return true;
    }
  }
  return false;
}

const Rule& matching_rule(std::string_view lowered) {
  for (const auto& rule : rules) {
    for (const auto word : rule.words) {
      if (contains_word(lowered, word)) {
        return rule;
      }
    }
  }
  return unknown_rule;
}

}  // namespace

// Not ASCII only: the texts are French and may carry system messages in any language.
std::string unicode_lowercase(std::string_view text) {
  // ICU counts in 32 bits; no failure text comes near that, and only the classification would see less.
  const auto length = std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max());
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece{text.data(), static_cast<std::int32_t>(length)})
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered;
}

CommandError classify_error(std::string failure_text) {
  const Rule& rule = matching_rule(unicode_lowercase(failure_text));
  return CommandError{
      .code = std::string{rule.code},
      .message = std::string{rule.message},
      .detail = std::move(failure_text),
      .retryable = rule.retryable,
  };
}

}  // namespace quorvane::updater
