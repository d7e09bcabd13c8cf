/*
 * Turns a parsed Url back into text. href assembles the scheme, authority, path, query and
 * fragment from the smaller getters, which mirror the URL API. origin reparses a blob URL's path
 * to find the origin of the URL it wraps.
 */
#include <string>

#include "url/url.h"

namespace quorvane::url {

std::string href(const Url& url) {
  std::string output = url.scheme + ":";
  if (url.host) {
    output += "//";
    // A password with an empty username still yields userinfo, as in ":pw@h".
    if (!url.username.empty() || !url.password.empty()) {
      output += url.username;
      if (!url.password.empty()) output += ":" + url.password;
      output += "@";
    }
    output += host(url);
  } else if (!has_opaque_path(url)) {
    // Without "/.", a path starting with an empty segment ("//x") would read back as an authority.
    const auto& segments = std::get<PathSegments>(url.path);
    if (segments.size() > 1 && segments.front().empty()) output += "/.";
  }
  output += path_text(url);
  // A query that is present but empty is kept, so "" still adds the "?", unlike search().
  if (url.query) output += "?" + *url.query;
  if (url.fragment) output += "#" + *url.fragment;
  return output;
}

std::string protocol(const Url& url) { return url.scheme + ":"; }

std::string host(const Url& url) {
  if (!url.host) return "";
  if (!url.port) return *url.host;
  return *url.host + ":" + port(url);
}

std::string hostname(const Url& url) { return url.host.value_or(""); }

std::string port(const Url& url) { return url.port ? std::to_string(*url.port) : ""; }

std::string path_text(const Url& url) {
  if (const auto* opaque = std::get_if<OpaquePath>(&url.path)) return opaque->text;
  std::string output;
  // Each segment gets its own leading '/', so ["a", ""] gives "/a/" and an empty list gives "".
  for (const auto& segment : std::get<PathSegments>(url.path)) output += "/" + segment;
  return output;
}

std::string search(const Url& url) {
  if (!url.query || url.query->empty()) return "";
  return "?" + *url.query;
}

std::string hash(const Url& url) {
  if (!url.fragment || url.fragment->empty()) return "";
  return "#" + *url.fragment;
}

std::string origin(const Url& url) {
  if (url.scheme == "blob") {
    // A blob URL's origin is that of the http(s) URL it wraps.
    const auto inner = parse(path_text(url));
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return origin(*inner);
    // A path that does not parse, or that wraps a scheme other than http or https, gives an opaque
    // origin.
    return "null";
  }
  if (is_special(url) && url.scheme != "file") return protocol(url) + "//" + host(url);
  return "null";
}

}  // namespace quorvane::url
