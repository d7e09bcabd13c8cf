/*
 * Test-build hooks that let a WebDriver session drive the launcher's one web view, and let window
 * tests make the back end emit events. take_automation_flag strips the flag before the arguments
 * go further. allow_automation turns automation on for the context, names each session after the
 * product, hands the existing view to every session that asks for a view, and quits the
 * application when that view closes. serve_test_operation is tried by the page bridge's router
 * after the commands.
 */
#include "shell/automation.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/replies.h"
#include "json/reader.h"
#include "shell/shell_settings.h"

namespace quorvane::shell {

namespace {

constexpr std::string_view AUTOMATION_FLAG = "--automation";
constexpr std::string_view TEST_EMIT = "test:emit";

struct TestEvent {
  std::string event;
  std::string payload;
};
// The field names are the JSON keys the test sends; payload is a string that holds JSON text,
// passed to emit as it is.
constexpr auto json_record(std::type_identity<TestEvent>) {
  return json::record<TestEvent>("TestEvent", json::field("event", &TestEvent::event),
                                 json::field("payload", &TestEvent::payload));
}

struct EmitArgs {
  std::vector<TestEvent> events;
};
constexpr auto json_record(std::type_identity<EmitArgs>) {
  return json::record<EmitArgs>("EmitArgs", json::field("events", &EmitArgs::events));
}

// Every view a session asks for is the program's existing view, so WebDriver drives the real
// window and never opens a new one.
WebKitWebView* hand_over_view(WebKitAutomationSession*, WebKitWebView* view) { return view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, WebKitWebView* view) {
  // WebDriver clients ask for a session by this name.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(settings::PRODUCT_NAME).c_str());
  webkit_application_info_set_version(info, settings::VERSION_MAJOR, settings::VERSION_MINOR,
                                      settings::VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The view rides along as user data; hand_over_view ignores the session and returns it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), view);
}

void on_close(WebKitWebView*, GtkApplication* application) { g_application_quit(G_APPLICATION(application)); }

}  // namespace

bool take_automation_flag(int& argc, char** argv) {
  // Moves every copy of the flag, not only the first, behind the other arguments and keeps their
  // order; argv[0] is never compared. Example: {prog, --automation, x} with argc 3 becomes {prog,
  // x} with argc 2, and found is true.
  char** end = std::remove_if(argv + 1, argv + argc, [](const char* arg) { return arg == AUTOMATION_FLAG; });
  bool found = end != argv + argc;
  argc = static_cast<int>(end - argv);
  // Keeps the array null-terminated at the new count, as argv[argc] is at start.
  argv[argc] = nullptr;
  return found;
}

bool serve_test_operation(commands::App& app, commands::Call& call) {
  // False lets the router go on to the shell's own operations.
  if (call.name != TEST_EMIT) return false;
  auto args = json::read_record<EmitArgs>(call.args_json);
  if (!args) {
    // Malformed arguments are refused at once, on the calling thread.
    call.reply->reject(commands::write_json_string(args.error()));
    return true;
  }
  // The emits run on a thread of their own, as a job's would. The reply moves into that thread and
  // resolves only after the last event has been emitted.
  std::thread([&app, args = std::move(*args), reply = std::move(call.reply)] {
    for (const TestEvent& event : args.events) app.shell.emit(event.event, event.payload);
    reply->resolve("null");
  }).detach();
  return true;
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkApplication* application) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  g_signal_connect(view, "close", G_CALLBACK(on_close), application);
}

}  // namespace quorvane::shell
