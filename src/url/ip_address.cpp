/*
 * Parses and serialises the IPv4 and IPv6 host forms of the URL Standard. IPv4 text is split on
 * dots, each part is read by parse_ipv4_number in its own radix with clamping, and the parts are
 * then packed into 32 bits. ends_in_a_number uses the same split and number reader to decide
 * whether a domain must be taken as IPv4. parse_ipv6 walks the text with one pointer, filling
 * eight 16-bit pieces and remembering where "::" stood, and serialize_ipv6 picks the zero run to
 * compress again on output.
 */
#include "url/ip_address.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "url/code_points.h"

namespace quorvane::url {
namespace {

// Always returns at least one part: "" gives one empty part, and "a." gives "a" and an empty part.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = input.find('.');
    parts.push_back(input.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    input.remove_prefix(dot + 1);
  }
}

// Called with 8, 10 or 16; 16 falls to the default case.
bool is_radix_digit(char c, unsigned radix) {
  switch (radix) {
    case 8: return c >= '0' && c <= '7';
    case 10: return is_ascii_digit(c);
    default: return is_ascii_hex_digit(c);
  }
}

// Any part at or above 2^32 makes the address invalid, so larger values are clamped there: a part of
// a thousand digits can neither overflow nor pass.
constexpr std::uint64_t number_ceiling = std::uint64_t{1} << 32;

// An empty part is no number, but "0x" alone is 0, because the loop over the empty rest leaves
// value at zero. A lone "0" stays decimal since the octal prefix needs two characters, so "010" is
// 8 and "09" fails.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && (input.starts_with("0x") || input.starts_with("0X"))) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input.starts_with('0')) {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    if (!is_radix_digit(c, radix)) return std::nullopt;
    // hex_digit_value serves all three radixes because octal and decimal digits are hex digits
    // too. The clamp keeps value at or below 2^32, so value * 16 + 15 stays far inside 64 bits.
    value = std::min(value * radix + hex_digit_value(c), number_ceiling);
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view ascii_domain) {
  auto parts = split_on_dots(ascii_domain);
  // A lone empty label is no number, and one trailing dot is ignored, so "1.2.3.4." counts as
  // ending in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // The all-digit test stands apart from the number parse, so "1.09" counts as ending in a number
  // even though "09" is no valid octal part; parse_ipv4 then fails on it.
  if (!last.empty() && std::ranges::all_of(last, [](char c) { return is_ascii_digit(c); })) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  // One trailing dot is dropped; a second one leaves an empty part, which fails below.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // split_on_dots never returns an empty vector, so numbers holds at least one value when
  // numbers.back() is read.
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  const std::uint64_t last = numbers.back();
  numbers.pop_back();
  if (std::ranges::any_of(numbers, [](std::uint64_t n) { return n > 255; })) return std::nullopt;
  // The last part fills every byte the others left: 4 bytes alone, 1 byte after three others.
  if (last >= std::uint64_t{1} << (8 * (4 - numbers.size()))) return std::nullopt;
  // For "127.1", 127 shifts into the top byte and 1 fills the low three bytes, giving 0x7F000001.
  std::uint64_t address = last;
  for (std::size_t i = 0; i < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output += '.';
  }
  return output;
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  // The code point at the pointer, '\0' standing for the end: '\0' matches none of the tests below.
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    // A leading "::" sets compress to 1; a third colon then meets the compress check inside the
    // loop and fails.
    compress = ++piece_index;
  }
  while (pointer < input.size()) {
    if (piece_index == 8) return std::nullopt;
    // This is reached only right after one ':' was consumed, so it is the second colon of "::".
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // A piece takes at most four hex digits; a fifth is neither '.' nor ':' and fails in the
    // checks below.
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + hex_digit_value(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read were the first IPv4 number, so the pointer goes back to read them
      // again as decimal.
      pointer -= length;
      // The four bytes need two free pieces, at indexes 6 and 7 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (pointer < input.size()) {
        if (numbers_seen > 0) {
          if (at(pointer) != '.' || numbers_seen >= 4) return std::nullopt;
          ++pointer;
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        std::optional<unsigned> ipv4_piece;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single trailing ':' such as "1::2:" is refused.
      if (pointer == input.size()) return std::nullopt;
    } else if (pointer < input.size()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Move the pieces after "::" to the end; the zeros they leave behind are the compressed run.
    std::size_t swaps = piece_index - *compress;
    // For "1::2", piece 1 sits at index 0, compress is 2 and piece_index is 3. One swap moves the
    // 2 from index 2 to index 7, giving 1:0:0:0:0:0:0:2.
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of at least two zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // longest starts at 1, so a lone zero piece is never compressed, and '>' keeps the first of
  // equal runs: 1:0:0:2:0:0:3:4 gives "1::2:0:0:3:4".
  std::size_t longest = 1;
  for (std::size_t i = 0; i < address.size();) {
    std::size_t run = 0;
    while (i + run < address.size() && address[i + run] == 0) ++run;
    if (run > longest) {
      longest = run;
      compress = i;
    }
    i += std::max<std::size_t>(run, 1);
  }
  std::string output;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (compress && i == *compress) {
      // The piece before the run has already written its ':', so one more is enough unless the run
      // starts at index 0. An all-zero address gives "::".
      output += i == 0 ? "::" : ":";
      i += longest - 1;
      continue;
    }
    // Four hex digits hold any 16-bit piece; to_chars writes lower-case letters without leading
    // zeros.
    char digits[4];
    const auto end = std::to_chars(digits, digits + sizeof digits, address[i], 16).ptr;
    output.append(digits, end);
    if (i != 7) output += ':';
  }
  return output;
}

}  // namespace quorvane::url
