#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "commands/app.h"
#include "commands/call.h"
#include "shell/main_queue.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace quorvane::shell {

// Both ends of `window.quorvaneBridge`: the script put into the page, the messages it sends (the commands and
// the shell's own operations, judged by the access rules), and the events that reach the page's listeners.
class PageBridge {
 public:
  explicit PageBridge(MainQueue& queue);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Puts the bridge into every load of the page and listens to its messages.
  void install(WebKitUserContentManager* manager);
  // The view that shows the page and the application that serves its commands, before the page loads.
  void attach(WebKitWebView* view, commands::App& app);

  // Any thread: the event reaches the page's listeners of that name, after everything posted before it.
  void emit(std::string_view event, std::string_view json_payload);

 private:
  static int on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                        PageBridge* self);
  static void on_load_changed(WebKitWebView* view, int event, PageBridge* self);

  void route(commands::Call& call);
  void listen(commands::Call& call);
  void unlisten(commands::Call& call);
  void open_link(commands::Call& call);
  void deliver(const std::string& event, const std::string& json_payload);

  MainQueue& queue_;
  // Proves that a message comes from the script the shell put into the page's top frame.
  const std::string token_;
  WebKitWebView* view_ = nullptr;
  commands::App* app_ = nullptr;
  // Main thread only: the listeners the page registered, by event name.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
};

}  // namespace quorvane::shell
