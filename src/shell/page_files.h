#pragma once

#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace quorvane::shell {

// Sent with every file of the page. The page reaches nothing but its own files (and data addresses for
// images); its only channel to the back end is the bridge, which needs no network address, so connect-src
// names the shell's own scheme alone.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; connect-src quorvane:; img-src 'self' data:; style-src 'self'; script-src 'self'";

// The media type of a page file, by its extension.
std::string_view page_file_type(std::string_view path);

// Answers the shell's scheme with the page files compiled into the program, and with an error for any other
// path: nothing is ever read from the disk.
void serve_page_files(WebKitWebContext* context);

}  // namespace quorvane::shell
