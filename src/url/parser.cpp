// The basic URL parser of the URL Standard, without state override: one state machine whose states and
// steps keep the standard's names and order, so that each case can be checked against the text.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "url/code_points.h"
#include "url/host.h"
#include "url/path_segments.h"
#include "url/percent_encoding.h"
#include "url/scheme.h"
#include "url/url.h"

namespace quorvane::url {
namespace {

// One value for each state of the standard's basic URL parser; run() dispatches on the current
// state for each code point.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Not a code point: the position just past the last one.
constexpr char32_t eof = 0xFFFFFFFF;

// Leading and trailing C0 controls and spaces go, then every tab and newline wherever it is.
std::u32string preprocess(std::u32string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::u32string out;
  out.reserve(input.size());
  for (const char32_t c : input) {
    if (!is_ascii_tab_or_newline(c)) out += c;
  }
  return out;
}

// Counts the bytes that are not 10xxxxxx continuation bytes, which is the number of code points in
// valid UTF-8. authority_state uses it to step back over a buffer it built with append_utf8.
std::size_t code_point_count(std::string_view utf8) {
  std::size_t count = 0;
  for (const char byte : utf8) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

Status fail(const char* description) { return std::unexpected(description); }

// Holds one whole parse: the input as code points, the URL being built, the current state, one
// byte buffer shared by the states that collect text, and flags that the authority and host states
// keep across calls. run() moves url_ out, so each Parser is run once.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  // Calls one state method per position and then advances pointer_. A state moves the pointer
  // itself: --pointer_ hands the same code point to the next state, ++pointer_ skips one, and -1
  // restarts from the start. The position just past the end is visited once with eof so that
  // states can flush their buffers. The first failing step ends the parse.
  Result<Url> run() {
    for (;; ++pointer_) {
      const char32_t c = current();
      Status step;
      switch (state_) {
        case State::scheme_start: step = scheme_start_state(c); break;
        case State::scheme: step = scheme_state(c); break;
        case State::no_scheme: step = no_scheme_state(c); break;
        case State::special_relative_or_authority: step = special_relative_or_authority_state(c); break;
        case State::path_or_authority: step = path_or_authority_state(c); break;
        case State::relative: step = relative_state(c); break;
        case State::relative_slash: step = relative_slash_state(c); break;
        case State::special_authority_slashes: step = special_authority_slashes_state(c); break;
        case State::special_authority_ignore_slashes: step = special_authority_ignore_slashes_state(c); break;
        case State::authority: step = authority_state(c); break;
        case State::host: step = host_state(c); break;
        case State::port: step = port_state(c); break;
        case State::file: step = file_state(c); break;
        case State::file_slash: step = file_slash_state(c); break;
        case State::file_host: step = file_host_state(c); break;
        case State::path_start: step = path_start_state(c); break;
        case State::path: step = path_state(c); break;
        case State::opaque_path: step = opaque_path_state(c); break;
        case State::query: step = query_state(c); break;
        case State::fragment: step = fragment_state(c); break;
      }
      if (!step) return forward_failure(step);
      // A state may have stepped back (pointer - 1) to hand the same code point to the next state.
      if (pointer_ >= std::ssize(input_)) return std::move(url_);
    }
  }

 private:
  // Any position outside the input reads as eof.
  char32_t current() const { return pointer_ >= 0 && pointer_ < std::ssize(input_) ? input_[pointer_] : eof; }

  // The code points after the current one.
  std::u32string_view remaining() const {
    // Empty when the pointer is on the last code point or past it.
    const std::u32string_view all = input_;
    return pointer_ + 1 < std::ssize(all) ? all.substr(pointer_ + 1) : std::u32string_view{};
  }

  // The current code point and all after it.
  std::u32string_view from_pointer() const {
    const std::u32string_view all = input_;
    return pointer_ < std::ssize(all) ? all.substr(pointer_) : std::u32string_view{};
  }

  // Tests url_.scheme as set so far, so it answers for the URL being built, not for the base.
  bool special() const { return is_special_scheme(url_.scheme); }
  bool base_is_file() const { return base_ != nullptr && base_->scheme == "file"; }

  // The characters that end an authority, a host or a port.
  bool ends_authority(char32_t c) const {
    return c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  // std::get throws std::bad_variant_access if the path has been made opaque.
  PathSegments& segments() { return std::get<PathSegments>(url_.path); }

  void start_query() {
    // An empty but present query keeps "a?" apart from "a".
    url_.query = "";
    state_ = State::query;
  }

  void start_fragment() {
    url_.fragment = "";
    state_ = State::fragment;
  }

  void copy_base_authority() {
    // Only called with a non-null base_: the relative states are reached only after
    // no_scheme_state's null check or from a base with the same scheme.
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  Status scheme_start_state(char32_t c) {
    // "HTTP:" is stored as "http". Any other code point, including eof for empty input, goes
    // unread to no_scheme.
    if (is_ascii_alpha(c)) {
      buffer_ += to_ascii_lower(c);
      state_ = State::scheme;
    } else {
      state_ = State::no_scheme;
      --pointer_;
    }
    return {};
  }

  Status scheme_state(char32_t c) {
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
      buffer_ += to_ascii_lower(c);
    } else if (c == ':') {
      // std::exchange moves the scheme out and leaves buffer_ empty for later states.
      url_.scheme = std::exchange(buffer_, {});
      if (url_.scheme == "file") {
        state_ = State::file;
      } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
        state_ = State::special_relative_or_authority;
      } else if (special()) {
        state_ = State::special_authority_slashes;
      } else if (remaining().starts_with(U'/')) {
        state_ = State::path_or_authority;
        // Skips the '/' so that path_or_authority sees the code point after it.
        ++pointer_;
      } else {
        url_.path = OpaquePath{};
        state_ = State::opaque_path;
      }
    } else {
      // No scheme after all ("a/b", "1:x"): read the whole input again as a relative reference.
      buffer_.clear();
      state_ = State::no_scheme;
      pointer_ = -1;
    }
    return {};
  }

  Status no_scheme_state(char32_t c) {
    if (base_ == nullptr) return fail("relative URL without a base");
    if (has_opaque_path(*base_)) {
      // Only a fragment can be resolved against "mailto:x" or "data:...".
      if (c != '#') return fail("relative URL with a cannot-be-a-base base");
      url_.scheme = base_->scheme;
      url_.path = base_->path;
      url_.query = base_->query;
      start_fragment();
    } else if (base_->scheme != "file") {
      state_ = State::relative;
      --pointer_;
    } else {
      state_ = State::file;
      --pointer_;
    }
    return {};
  }

  Status special_relative_or_authority_state(char32_t c) {
    // Two slashes start an authority that replaces the base's; anything else, one slash included,
    // is a relative reference.
    if (c == '/' && remaining().starts_with(U'/')) {
      state_ = State::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      state_ = State::relative;
      --pointer_;
    }
    return {};
  }

  Status path_or_authority_state(char32_t c) {
    if (c == '/') {
      state_ = State::authority;
    } else {
      state_ = State::path;
      --pointer_;
    }
    return {};
  }

  Status relative_state(char32_t c) {
    // The scheme is copied before special() is asked, so '\\' counts as a slash only for a special
    // base.
    url_.scheme = base_->scheme;
    if (c == '/' || (special() && c == '\\')) {
      state_ = State::relative_slash;
      return {};
    }
    copy_base_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != eof) {
      url_.query.reset();
      shorten_path(url_);
      state_ = State::path;
      --pointer_;
    }
    return {};
  }

  Status relative_slash_state(char32_t c) {
    if (special() && (c == '/' || c == '\\')) {
      state_ = State::special_authority_ignore_slashes;
    } else if (c == '/') {
      state_ = State::authority;
    } else {
      copy_base_authority();
      state_ = State::path;
      --pointer_;
    }
    return {};
  }

  Status special_authority_slashes_state(char32_t c) {
    if (c == '/' && remaining().starts_with(U'/')) {
      state_ = State::special_authority_ignore_slashes;
      ++pointer_;
    } else {
      // Missing slashes are tolerated: "http:host" still goes on to the authority.
      state_ = State::special_authority_ignore_slashes;
      --pointer_;
    }
    return {};
  }

  Status special_authority_ignore_slashes_state(char32_t c) {
    // Any number of '/' and '\' may stand between "http:" and the authority.
    if (c != '/' && c != '\\') {
      state_ = State::authority;
      --pointer_;
    }
    return {};
  }

  Status authority_state(char32_t c) {
    if (c == '@') {
      // Only the last '@' ends the user information; earlier ones belong to it.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      std::string_view userinfo = buffer_;
      if (!password_token_seen_) {
        // The first ':' ever seen separates the user name from the password; later ones are password.
        const auto colon = userinfo.find(':');
        append_percent_encoded(url_.username, userinfo.substr(0, colon), EncodeSet::userinfo);
        userinfo = colon == std::string_view::npos ? std::string_view{} : userinfo.substr(colon + 1);
        password_token_seen_ = colon != std::string_view::npos;
      }
      append_percent_encoded(url_.password, userinfo, EncodeSet::userinfo);
      buffer_.clear();
    } else if (ends_authority(c)) {
      if (at_sign_seen_ && buffer_.empty()) return fail("empty host");
      // Read what followed the last '@' again, this time as host and port.
      pointer_ -= static_cast<std::ptrdiff_t>(code_point_count(buffer_)) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      append_utf8(buffer_, c);
    }
    return {};
  }

  Status host_state(char32_t c) {
    // A ':' inside "[...]" belongs to an IPv6 address, not to the port.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return fail("empty host");
      return take_host(State::port);
    }
    if (ends_authority(c)) {
      --pointer_;
      if (special() && buffer_.empty()) return fail("empty host");
      return take_host(State::path_start);
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    append_utf8(buffer_, c);
    return {};
  }

  Status take_host(State next) {
    // Non-special URLs get opaque hosts, which are percent-encoded rather than mapped through
    // IDNA.
    auto host = parse_host(buffer_, !special());
    if (!host) return forward_failure(host);
    url_.host = std::move(*host);
    buffer_.clear();
    state_ = next;
    return {};
  }

  Status port_state(char32_t c) {
    if (is_ascii_digit(c)) {
      buffer_ += static_cast<char>(c);
      return {};
    }
    if (!ends_authority(c)) return fail("invalid port number");
    if (!buffer_.empty()) {
      std::uint32_t port = 0;
      for (const char digit : buffer_) {
        port = port * 10 + static_cast<std::uint32_t>(digit - '0');
        // The check after each digit stops the 32-bit accumulator long before it could overflow:
        // 65535 passes and 65536 fails.
        if (port > 0xFFFF) return fail("invalid port number");
      }
      if (port == default_port(url_.scheme)) {
        url_.port.reset();
      } else {
        url_.port = static_cast<std::uint16_t>(port);
      }
      buffer_.clear();
    }
    state_ = State::path_start;
    --pointer_;
    return {};
  }

  Status file_state(char32_t c) {
    url_.scheme = "file";
    // A file URL always gets a host, possibly an empty one.
    url_.host = "";
    if (c == '/' || c == '\\') {
      state_ = State::file_slash;
    } else if (base_is_file()) {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        start_query();
      } else if (c == '#') {
        start_fragment();
      } else if (c != eof) {
        url_.query.reset();
        // A drive letter replaces the base's whole path rather than resolving against it.
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path(url_);
        } else {
          url_.path = PathSegments{};
        }
        state_ = State::path;
        --pointer_;
      }
    } else {
      // With no file base, "file:x" becomes a path that starts at x.
      state_ = State::path;
      --pointer_;
    }
    return {};
  }

  Status file_slash_state(char32_t c) {
    if (c == '/' || c == '\\') {
      state_ = State::file_host;
      return {};
    }
    if (base_is_file()) {
      url_.host = base_->host;
      // "/x" against "file:///C:/a" stays on drive C:.
      const auto& base_segments = std::get<PathSegments>(base_->path);
      if (!starts_with_windows_drive_letter(from_pointer()) && !base_segments.empty() &&
          is_normalized_windows_drive_letter(base_segments.front())) {
        segments().push_back(base_segments.front());
      }
    }
    state_ = State::path;
    --pointer_;
    return {};
  }

  Status file_host_state(char32_t c) {
    if (c != eof && c != '/' && c != '\\' && c != '?' && c != '#') {
      append_utf8(buffer_, c);
      return {};
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // "file://C:/x" has no host: the buffer stays and becomes the first path segment.
      state_ = State::path;
    } else if (buffer_.empty()) {
      url_.host = "";
      state_ = State::path_start;
    } else {
      // A file host is parsed as a domain or an IP address, never as an opaque host.
      auto host = parse_host(buffer_, false);
      if (!host) return forward_failure(host);
      url_.host = *host == "localhost" ? "" : std::move(*host);
      buffer_.clear();
      state_ = State::path_start;
    }
    return {};
  }

  Status path_start_state(char32_t c) {
    // For special URLs a leading '/' or '\\' is consumed and anything else is handed to path, so
    // at least one segment always follows.
    if (special()) {
      state_ = State::path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != eof) {
      state_ = State::path;
      // Non-special URLs consume only '/'; at eof the path stays as it is.
      if (c != '/') --pointer_;
    }
    return {};
  }

  Status path_state(char32_t c) {
    const bool slash = c == '/' || (special() && c == '\\');
    if (c != eof && !slash && c != '?' && c != '#') {
      // Each code point is percent-encoded into the current segment as it arrives.
      append_percent_encoded(buffer_, c, EncodeSet::path);
      return {};
    }
    // A segment ended. ".." and "." leave an empty last segment when nothing follows them, so that
    // "/a/b/.." gives "/a/" and not "/a".
    if (is_double_dot_segment(buffer_)) {
      shorten_path(url_);
      if (!slash) segments().emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!slash) segments().emplace_back();
    } else {
      // A drive letter written as "C|" in the first segment of a file URL is stored as "C:".
      if (url_.scheme == "file" && segments().empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      segments().push_back(buffer_);
    }
    buffer_.clear();
    // The segment is stored before the query or fragment starts, so the path is complete when they
    // begin.
    if (c == '?') start_query();
    if (c == '#') start_fragment();
    return {};
  }

  Status opaque_path_state(char32_t c) {
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c == ' ') {
      // A space just before the query or fragment is encoded so that it cannot end the path.
      const char32_t next = remaining().empty() ? eof : remaining().front();
      std::get<OpaquePath>(url_.path).text += next == '?' || next == '#' ? "%20" : " ";
    } else if (c != eof) {
      // "mailto:a b" keeps its space, because only C0 controls and above are encoded here.
      append_percent_encoded(std::get<OpaquePath>(url_.path).text, c, EncodeSet::c0_control);
    }
    return {};
  }

  Status query_state(char32_t c) {
    if (c == '#' || c == eof) {
      // Special schemes also encode "'" in the query.
      const EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
      // The query is collected as UTF-8 and encoded in one go when '#' or eof ends it.
      append_percent_encoded(*url_.query, buffer_, set);
      buffer_.clear();
      if (c == '#') start_fragment();
    } else {
      append_utf8(buffer_, c);
    }
    return {};
  }

  Status fragment_state(char32_t c) {
    // The fragment runs to the end of the input; nothing after '#' ends it.
    if (c != eof) append_percent_encoded(*url_.fragment, c, EncodeSet::fragment);
    return {};
  }

  std::u32string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  std::string buffer_;
  // Set by the first '@' in the authority; each later '@' is taken as part of the user
  // information.
  bool at_sign_seen_ = false;
  // Tracks '[' and ']' in host_state so that the colons of an IPv6 address are not taken for the
  // port separator.
  bool inside_brackets_ = false;
  // Set once a ':' has split the user name from the password, so later '@' sections go wholly to
  // the password.
  bool password_token_seen_ = false;
  // Signed so that a state can set it to -1 before run()'s increment.
  std::ptrdiff_t pointer_ = 0;
};

}  // namespace

bool is_special(const Url& url) { return is_special_scheme(url.scheme); }

bool has_opaque_path(const Url& url) { return std::holds_alternative<OpaquePath>(url.path); }

// Invalid UTF-8 becomes U+FFFD before preprocess trims the input. base may be null, and a relative
// input then fails.
Result<Url> parse(std::string_view input, const Url* base) {
  return Parser(preprocess(decode_utf8(input)), base).run();
}

}  // namespace quorvane::url
