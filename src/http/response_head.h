#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::http {

// The status and header fields of a final response, known before any byte of its body is handled.
class ResponseHead {
 public:
  ResponseHead() = default;
  // field_lines: each header field line as received, without its line ending.
  ResponseHead(int status, std::vector<std::string> field_lines);

  int status() const noexcept { return status_; }
  // The value of the first field of that name (ASCII case ignored), without the blanks around it.
  std::optional<std::string_view> header(std::string_view name) const;
  // The field lines as received, byte for byte, for callers that must refuse what a server should not send.
  std::span<const std::string> field_lines() const noexcept { return field_lines_; }
  // The announced length: a Content-Length of tab or visible ASCII that reads as an unsigned 64-bit decimal
  // number (one optional leading '+', then digits only); nothing when absent or unreadable.
  std::optional<std::uint64_t> content_length() const;

 private:
  int status_ = 0;
  std::vector<std::string> field_lines_;
};

// An unsigned 64-bit decimal number: one optional leading '+', then at least one digit and digits only, no overflow.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// True when every byte is a tab or visible ASCII (0x20 to 0x7E).
bool is_visible_ascii(std::string_view text);

}  // namespace quorvane::http
