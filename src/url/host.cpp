#include "url/host.h"

#include "url/code_points.h"
#include "url/host_code_points.h"
#include "url/ip_address.h"
#include "url/percent_encoding.h"

namespace quorvane::url {
namespace {

Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected("invalid domain character");
    }
  }
  std::string host;
  append_percent_encoded(host, input, EncodeSet::c0_control);
  return host;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::unexpected("invalid IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected("invalid IPv6 address");
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) on "[" + std::string in optimised builds.
    std::string host = "[";
    host += serialize_ipv6(*address);
    host += ']';
    return host;
  }
  if (is_opaque) return parse_opaque_host(input);

  // Percent-decoding may produce bytes that are not UTF-8; they become U+FFFD, which IDNA refuses.
  const std::string domain = encode_utf8(decode_utf8(percent_decode(input)));
  auto ascii_domain = domain_to_ascii(domain, false);
  if (!ascii_domain) return ascii_domain;
  if (ends_in_a_number(*ascii_domain)) {
    const auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::unexpected("invalid IPv4 address");
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

}  // namespace quorvane::url
