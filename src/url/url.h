#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace quorvane::url {

// The path of a URL whose scheme is followed by neither '/' nor an authority ("mailto:x", "data:...").
struct OpaquePath {
  std::string text;
};

using PathSegments = std::vector<std::string>;

// A parsed URL, every part already percent-encoded and canonical. An absent query or fragment (no '?' or
// '#' at all) differs from an empty one ("https://h/?"), hence the optionals.
struct Url {
  std::string scheme;  // lower case, without the ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised: domain, "1.2.3.4", "[::1]", or an opaque host
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default port
  std::variant<PathSegments, OpaquePath> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_special(const Url& url);
bool has_opaque_path(const Url& url);

// The URL Standard's basic URL parser. The input is arbitrary bytes read as UTF-8, an invalid sequence
// standing for U+FFFD as in a browser's string. The base, when given, must itself come from parse().
// A failure is a short English description such as "invalid port number".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// Serialisations with the meaning of the URL API's getters of the same names.
std::string href(const Url& url);
std::string protocol(const Url& url);  // "https:"
std::string host(const Url& url);      // host and ":port", or ""
std::string hostname(const Url& url);  // host alone, or ""
std::string port(const Url& url);      // decimal, or ""
std::string path_text(const Url& url); // the URL API's pathname
std::string search(const Url& url);    // "?query", or "" when the query is absent or empty
std::string hash(const Url& url);      // "#fragment", or "" when the fragment is absent or empty
std::string origin(const Url& url);    // "scheme://host[:port]", or "null" for an opaque origin

}  // namespace quorvane::url
