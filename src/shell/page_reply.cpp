/*
 * Carries one bridge reply from whichever thread produces it back to the page. resolve and reject
 * wrap the JSON in an envelope and hand the Target to the main queue, which sends the envelope
 * there. Only the first answer is delivered, since answer moves target_ out and later calls find
 * it empty.
 */
#include "shell/page_reply.h"

#include <utility>

#include <webkit2/webkit2.h>

#include "shell/gobject_ptr.h"

namespace quorvane::shell {

struct PageReply::Target {
  // Takes its own reference on both objects, which the destructor drops.
  Target(WebKitScriptMessageReply* message_reply, JSCContext* script_context)
      : reply(webkit_script_message_reply_ref(message_reply)),
        context(JSC_CONTEXT(g_object_ref(script_context))) {}
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  void send(const std::string& envelope) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context, envelope.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }

  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

PageReply::PageReply(MainQueue& queue, WebKitScriptMessageReply* reply, JSCContext* context)
    : queue_(queue), target_(std::make_unique<Target>(reply, context)) {}

PageReply::~PageReply() {
  // Never answered: WebKit's objects still have to be let go on the main thread.
  if (target_) queue_.post([target = std::move(target_)] {});
}

// json is inserted verbatim and must already be JSON: resolve("42") sends {"ok":true,"value":42}.
void PageReply::resolve(std::string json) { answer(R"({"ok":true,"value":)" + json + "}"); }

void PageReply::reject(std::string json) { answer(R"({"ok":false,"error":)" + json + "}"); }

void PageReply::answer(std::string envelope) {
  if (!target_) return;
  // The lambda owns the Target, so WebKit's references are dropped on the main thread once the
  // envelope is sent.
  queue_.post([target = std::move(target_), envelope = std::move(envelope)] { target->send(envelope); });
}

}  // namespace quorvane::shell
