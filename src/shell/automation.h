#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkApplication GtkApplication;

// Test builds only: the real window driven by WebDriver. Release builds compile none of this.
namespace quorvane::shell {

// Removes the flag that asks for automation from the arguments; true when it was there.
bool take_automation_flag(int& argc, char** argv);

// Lets a WebDriver session drive `view`, the one view of the program; ending the session closes the program.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkApplication* application);

}  // namespace quorvane::shell
