#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::json {

// A string member held in place, for a record that a large list repeats and whose text has a fixed length when it
// is valid (a digest): no allocation per element. A text longer than Capacity keeps only its first Capacity bytes,
// so a member of this type suits only a text whose valid length is below Capacity, where a text cut to Capacity
// is still told apart from every valid one.
template <std::size_t Capacity>
class BoundedText {
  static_assert(Capacity <= UINT8_MAX);

 public:
  BoundedText() = default;
  BoundedText(std::string_view text) : length_(static_cast<std::uint8_t>(std::min(text.size(), Capacity))) {
    std::copy_n(text.data(), length_, bytes_.data());
  }
  BoundedText(const char* text) : BoundedText(std::string_view(text)) {}
  BoundedText(const std::string& text) : BoundedText(std::string_view(text)) {}

  std::string_view view() const noexcept { return {bytes_.data(), length_}; }
  operator std::string_view() const noexcept { return view(); }

  friend bool operator==(const BoundedText& a, const BoundedText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const BoundedText& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  std::array<char, Capacity> bytes_{};
  std::uint8_t length_ = 0;
};

}  // namespace quorvane::json
