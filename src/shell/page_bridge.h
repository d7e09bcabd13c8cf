#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app.h"
#include "commands/call.h"
#include "shell/main_queue.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;

namespace quorvane::shell {

// Both ends of `window.quorvaneBridge`: the script put into the page, the messages it sends (the commands and
// the shell's own operations, judged by the access rules), and the events that reach the page's listeners.
//
// A page is one document in one web process: a new document, or the end of the web process, makes the calls and
// listeners of the page before it void. Once the view is gone (the window closed), nothing reaches it any more.
class PageBridge {
 public:
  explicit PageBridge(MainQueue& queue);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Puts the bridge into every load of the page and listens to its messages.
  void install(WebKitUserContentManager* manager);
  // The view that shows the page and the application that serves its commands, before the page loads. The
  // bridge follows the view without owning it; when the view goes, the queue closes.
  void attach(WebKitWebView* view, commands::App& app);

  // Any thread: the event reaches the page's listeners of that name, after everything posted before it.
  void emit(std::string_view event, std::string_view json_payload);

  // Main thread, from the queue: the events listened to go to the page in one script evaluation, and the queue
  // waits until the page has taken them.
  void deliver(std::vector<PageEvent> events);

 private:
  struct Delivery;

  static int on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                        PageBridge* self);
  static void on_load_changed(WebKitWebView* view, int event, PageBridge* self);
  static void on_web_process_terminated(WebKitWebView* view, int reason, PageBridge* self);
  static void on_view_gone(void* self, GObject* view);
  static void on_delivered(GObject* view, GAsyncResult* result, void* delivery);

  void route(commands::Call& call, std::uint64_t page);
  void listen(commands::Call& call);
  void unlisten(commands::Call& call);
  void open_link(commands::Call& call);
  void end_page();
  void end_delivery(std::uint64_t batch);

  MainQueue& queue_;
  // Proves that a message comes from the script the shell put into the page's top frame.
  const std::string token_;
  // Cleared when the view is disposed.
  WebKitWebView* view_ = nullptr;
  commands::App* app_ = nullptr;
  // Main thread only, from here on.
  // Counts the pages the view has shown; a call carries the count of the page that made it.
  std::uint64_t page_ = 0;
  // The listeners that page registered, by event name.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
  // The batch the page is taking (0: none), and the last batch number given.
  std::uint64_t delivering_ = 0;
  std::uint64_t batches_ = 0;
};

}  // namespace quorvane::shell
