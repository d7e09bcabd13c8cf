/*
 * Connects one decide-policy handler. It lets a navigation go ahead only to an address of the
 * page's origin and ignores every new-window request; other kinds of decision fall through to
 * WebKit.
 */
#include "shell/navigation_policy.h"

#include <webkit2/webkit2.h>

#include "shell/page_address.h"

namespace quorvane::shell {

namespace {

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request with no address is refused too.
      if (address && is_page_address(address)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    // FALSE leaves response decisions, and any other kind, to the next handler or to WebKit's
    // default.
    default:
      return FALSE;
  }
}

}  // namespace

void keep_view_on_page(WebKitWebView* view) { g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr); }

}  // namespace quorvane::shell
