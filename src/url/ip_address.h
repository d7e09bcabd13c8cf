#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last dot-separated label (ignoring one trailing empty label) is decimal digits or
// "0x" + hex digits: such a host must then be a valid IPv4 address, so "1.2.3.4.5" fails while
// "1.2.3.a" is a domain.
bool ends_in_a_number(std::string_view ascii_domain);

// The forms of the URL Standard: one to four parts, each decimal, octal ("0" prefix) or hex ("0x"),
// the last one filling the remaining bytes ("127.1", "0x7f000001").
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// The text between the brackets, e.g. "::ffff:1.2.3.4".
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Lower-case hex, longest run of two or more zero pieces compressed, without brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace quorvane::url
