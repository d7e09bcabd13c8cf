/*
 * Serves the page's files from resources compiled into the program, under the shell's scheme.
 * serve_page_files registers answer as the scheme's handler and marks the scheme secure. For each
 * request, answer checks the address, looks the path up below PAGE_RESOURCES and returns the
 * bytes. The media type comes from page_file_type, and each answered file carries the
 * CONTENT_SECURITY_POLICY header. Any request that fails a check or names no resource is finished
 * by refuse with a not-found error.
 */
#include "shell/page_files.h"

#include <array>
#include <string>
#include <utility>

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "shell/gobject_ptr.h"
#include "shell/page_address.h"

namespace quorvane::shell {

namespace {

constexpr std::string_view PAGE_RESOURCES = "/game/quorvane/launcher/page";

void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a file of the launcher's page");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request is refused when WebKit gives no URI or path, when the URI is not a page address, or
  // when the path holds "..", so no path with parent segments ever reaches the resource lookup.
  if (!uri || !path || !is_page_address(uri) || std::string_view(path).find("..") != std::string_view::npos) {
    return refuse(request);
  }
  // The path is appended as it stands: a path of "/index.html" is looked up as
  // "/game/quorvane/launcher/page/index.html".
  std::string resource = std::string(PAGE_RESOURCES) + path;
  GBytesPtr bytes(g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  // A missing resource gets the same not-found error as a refused path, so the page cannot tell
  // the two apart.
  if (!bytes) return refuse(request);

  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  // The stream reads straight from the looked-up bytes, and the response's length is their size.
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(page_file_type(path)).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(CONTENT_SECURITY_POLICY).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::string_view page_file_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> TYPES{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".png", "image/png"},
  }};
  // The first extension that ends the path wins, and the comparison is case-sensitive, so
  // "logo.PNG" falls through to application/octet-stream.
  for (const auto& [extension, type] : TYPES) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

void serve_page_files(WebKitWebContext* context) {
  // No user data and no destroy notify are given; answer ignores its second parameter.
  webkit_web_context_register_uri_scheme(context, std::string(PAGE_SCHEME).c_str(), answer, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        std::string(PAGE_SCHEME).c_str());
}

}  // namespace quorvane::shell
