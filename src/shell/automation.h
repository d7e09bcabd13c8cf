#pragma once

#include "commands/app.h"
#include "commands/call.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkApplication GtkApplication;

// Test builds only: the real window driven by WebDriver. Release builds compile none of this.
namespace quorvane::shell {

// Removes the flag that asks for automation from the arguments; true when it was there.
bool take_automation_flag(int& argc, char** argv);

// Lets a WebDriver session drive `view`, the one view of the program; ending the session closes the program.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkApplication* application);

// Serves the operation with which window tests make the back end emit events from a thread of its own, as jobs do:
// {"events": [{"event": name, "payload": JSON text}, …]}, emitted in that order and answered once all are emitted.
// False for any other name.
bool serve_test_operation(commands::App& app, commands::Call& call);

}  // namespace quorvane::shell
