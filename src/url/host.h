#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::url {

// The URL Standard's host parser, on the UTF-8 text between the authority's '@' and its port or path.
// Returns the serialised host: a lower-case ASCII domain, a dotted IPv4 address, a bracketed IPv6
// address, or for a non-special URL (is_opaque) the percent-encoded opaque host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

// The URL Standard's "domain to ASCII": UTS #46 ToASCII through ICU, then the forbidden domain code
// point check. be_strict turns on the DNS rules (hyphens, STD3 characters, label and name lengths).
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

}  // namespace quorvane::url
