#pragma once

#include <memory>
#include <string>

namespace quorvane::commands {

// Where the answer of one call goes. Answered exactly once, from any thread; the shell brings it to the page on
// the main thread.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  // The page's promise resolves with this JSON value.
  virtual void resolve(std::string json) = 0;
  // The page's promise rejects with this JSON value (an error record object, or a plain string for the
  // dispatcher's own refusals).
  virtual void reject(std::string json) = 0;
};

// One call of the page, as the shell hands it over.
struct Call {
  std::string name;
  // The JSON text of the argument object as the page sent it; hostile until read.
  std::string args_json;
  std::unique_ptr<ReplyChannel> reply;
};

}  // namespace quorvane::commands
