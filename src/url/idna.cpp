// domain_to_ascii, declared in host.h: the only file that talks to ICU.
#include <unicode/uidna.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>

#include "url/host.h"
#include "url/host_code_points.h"

namespace quorvane::url {
namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaHandle = std::unique_ptr<UIDNA, IdnaCloser>;

// The options the URL Standard asks for: CheckBidi and CheckJoiners on, nontransitional processing;
// UseSTD3ASCIIRules only when strict. ICU has no switch for CheckHyphens and VerifyDnsLength: it always
// reports those errors and the caller ignores them when not strict.
IdnaHandle open_uts46(bool be_strict) {
  std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE;
  if (be_strict) options |= UIDNA_USE_STD3_RULES;
  UErrorCode status = U_ZERO_ERROR;
  IdnaHandle idna(uidna_openUTS46(options, &status));
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// Opened once per mode; ICU allows concurrent use of one instance.
const UIDNA* uts46(bool be_strict) {
  static const IdnaHandle lenient = open_uts46(false);
  static const IdnaHandle strict = open_uts46(true);
  return be_strict ? strict.get() : lenient.get();
}

constexpr std::uint32_t hyphen_errors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t dns_length_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

using IcuConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// Runs uidna_nameToASCII_UTF8 or uidna_nameToUnicodeUTF8, growing the output as ICU asks.
std::optional<std::string> convert(IcuConversion conversion, const UIDNA* idna, std::string_view domain,
                                   UIDNAInfo& info) {
  std::string result(domain.size() + 16, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    const int32_t length = conversion(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                      static_cast<int32_t>(result.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      result.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    result.resize(static_cast<std::size_t>(length));
    return result;
  }
}

// Without CheckHyphens, UTS #46 still refuses a label that begins with "xn--" once decoded and mapped
// ("xn--xn---epa"); ICU 72 predates that rule. Such a label always carries ICU's hyphen 3-4 error.
bool has_decoded_label_with_ace_prefix(const UIDNA* idna, std::string_view domain) {
  UIDNAInfo info;
  const auto unicode = convert(uidna_nameToUnicodeUTF8, idna, domain, info);
  if (!unicode) return true;
  std::string_view rest = *unicode;
  for (;;) {
    const auto dot = rest.find('.');
    if (rest.substr(0, dot).starts_with("xn--")) return true;
    if (dot == std::string_view::npos) return false;
    rest.remove_prefix(dot + 1);
  }
}

// UTS #46 ToASCII; nullopt when it reports an error that counts in this mode.
std::optional<std::string> to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr || domain.size() > INT32_MAX) return std::nullopt;
  UIDNAInfo info;
  auto result = convert(uidna_nameToASCII_UTF8, idna, domain, info);
  if (!result) return std::nullopt;
  std::uint32_t errors = info.errors;
  if (!be_strict) {
    if ((errors & UIDNA_ERROR_HYPHEN_3_4) != 0 && has_decoded_label_with_ace_prefix(idna, domain)) {
      return std::nullopt;
    }
    errors &= ~(hyphen_errors | dns_length_errors);
  }
  if (errors != 0) return std::nullopt;
  return result;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  auto result = to_ascii(domain, be_strict);
  if (!result) return std::unexpected("invalid international domain name");
  if (!be_strict) {
    if (result->empty()) return std::unexpected("empty host");
    for (const char c : *result) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
        return std::unexpected("invalid domain character");
      }
    }
  }
  return std::move(*result);
}

}  // namespace quorvane::url
