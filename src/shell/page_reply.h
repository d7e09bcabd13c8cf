#pragma once

#include <memory>
#include <string>

#include "commands/call.h"
#include "shell/main_queue.h"

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace quorvane::shell {

// The answer to one message of the bridge. It may be given on any thread; it reaches the page through the main
// queue, as {"ok":true,"value":…} or {"ok":false,"error":…}, which the bridge turns into the promise's outcome
// (WebKit's own error reply carries only a message string).
class PageReply final : public commands::ReplyChannel {
 public:
  PageReply(MainQueue& queue, WebKitScriptMessageReply* reply, JSCContext* context);
  ~PageReply() override;

  void resolve(std::string json) override;
  void reject(std::string json) override;

 private:
  // WebKit's objects, referenced here and released on the main thread only.
  struct Target;
  void answer(std::string envelope);

  MainQueue& queue_;
  std::unique_ptr<Target> target_;
};

}  // namespace quorvane::shell
