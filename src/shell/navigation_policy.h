#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quorvane::shell {

// The view never leaves the page: every navigation to another address, in any frame, and every request for a
// new window is refused. Links for the browser go through the link opener instead.
void keep_view_on_page(WebKitWebView* view);

}  // namespace quorvane::shell
