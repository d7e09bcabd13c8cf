/*
 * Joins the page's script to the back end. install injects the bridge script, seeded with a random
 * token, into top-frame documents under the page's address. Each message that carries that token
 * becomes a Call; it is posted to the main queue together with the page count at arrival, so a
 * call from a page that has since been replaced is dropped when it runs. Events take the same
 * queue and come back in batches to deliver, which sends only the names the current page listens
 * to and holds the queue until the evaluation ends or the web process goes.
 */
#include "shell/page_bridge.h"

#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "commands/command_handler.h"
#include "commands/replies.h"
#include "json/reader.h"
#include "shell/gobject_ptr.h"
#include "shell/link_opener.h"
#include "shell/page_address.h"
#include "shell/page_reply.h"
#include "shell/shell_operations.h"
#include "shell/site_link.h"
#if QUORVANE_TEST_BUILD
#include "shell/automation.h"
#endif

namespace quorvane::shell {

namespace {

// Must match the detail of the signal connected in install ("::quorvane").
constexpr const char* CHANNEL = "quorvane";
// A path inside the program's GResources.
constexpr const char* BRIDGE_SCRIPT = "/game/quorvane/launcher/bridge.js";

// One page may register several ids for one event name; the set keeps each id once.
struct ListenerArgs {
  std::string event;
  std::uint64_t id{};
};
constexpr auto json_record(std::type_identity<ListenerArgs>) {
  return json::record<ListenerArgs>("ListenerArgs", json::field("event", &ListenerArgs::event),
                                    json::field("id", &ListenerArgs::id));
}

struct LinkArgs {
  std::string url;
};
constexpr auto json_record(std::type_identity<LinkArgs>) {
  return json::record<LinkArgs>("LinkArgs", json::field("url", &LinkArgs::url));
}

// The arguments of one of the shell's operations, or the call rejected with why they do not fit.
template <class Args>
std::optional<Args> read_args(commands::Call& call) {
  auto args = json::read_record<Args>(call.args_json);
  if (!args) {
    // Example: the text "invalid args for command `x`: …", written as a JSON string.
    call.reply->reject(commands::write_json_string(fmt::format("invalid args for command `{}`: {}", call.name, args.error())));
    return std::nullopt;
  }
  return std::move(*args);
}

// A string member of the message, byte for byte (a NUL inside it included).
std::optional<std::string> string_member(JSCValue* message, const char* name) {
  GObjectPtr<JSCValue> member(jsc_value_object_get_property(message, name));
  // A missing or non-string member gives nullopt, which on_message treats as a refusal.
  if (!member || !jsc_value_is_string(member.get())) return std::nullopt;
  // Read as bytes rather than as a C string, so an embedded NUL cannot cut a token or args short.
  GBytesPtr bytes(jsc_value_to_string_as_bytes(member.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

std::string bridge_source(std::string_view token) {
  GBytesPtr script(g_resources_lookup_data(BRIDGE_SCRIPT, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(script.get(), &size));
  // The script is a function expression called at once with the token as a JSON string: bridge
  // text T and token k give (T)("k");.
  return fmt::format("({})({});", std::string_view(text, size), commands::write_json_string(token));
}

std::string random_token() {
  // The UUID text is copied into the std::string, and GCharPtr frees the original.
  GCharPtr token(g_uuid_string_random());
  return token.get();
}

}  // namespace

// The batch the page is taking, by number: an answer that comes once the page has ended finds no batch, or another
// one, waiting.
struct PageBridge::Delivery {
  // Allocated for each evaluation and freed in on_delivered.
  PageBridge* bridge;
  std::uint64_t batch;
};

// The token is fixed for the bridge's life, so every load of the page gets the same one.
PageBridge::PageBridge(MainQueue& queue) : queue_(queue), token_(random_token()) {}

void PageBridge::install(WebKitUserContentManager* manager) {
  // A null world name registers the handler in the page's default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, CHANNEL, nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::quorvane", G_CALLBACK(on_message), this);

  const std::string pattern(PAGE_URI_PATTERN);
  // WebKit wants a NULL-terminated list; pattern stays alive until the script has been made.
  const char* const allowed[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_source(token_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void PageBridge::attach(WebKitWebView* view, commands::App& app) {
  view_ = view;
  app_ = &app;
  // A weak reference: on_view_gone runs when the view is finalized, and the bridge does not keep
  // it alive.
  g_object_weak_ref(G_OBJECT(view), &PageBridge::on_view_gone, this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

int PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           PageBridge* self) {
  // Each step runs only if the one before it succeeded: token only for an object, cmd only for a
  // matching token, args only with a cmd. A nullopt token never equals token_, so any failure ends
  // in the one refusal below.
  auto token = jsc_value_is_object(message) ? string_member(message, "token") : std::nullopt;
  auto name = token == self->token_ ? string_member(message, "cmd") : std::nullopt;
  auto args = name ? string_member(message, "args") : std::nullopt;
  if (!args) {
    webkit_script_message_reply_return_error_message(reply, "refused: not a call of the launcher's page");
    return TRUE;
  }
  commands::Call call{std::move(*name), std::move(*args),
                      std::make_unique<PageReply>(self->queue_, reply, jsc_value_get_context(message))};
  // Through the queue, so that no call is served while the folder dialog is open.
  self->queue_.post([self, call = std::move(call), page = self->page_]() mutable { self->route(call, page); });
  // TRUE: the message is handled, and the answer comes later through the call's reply.
  return TRUE;
}

void PageBridge::on_load_changed(WebKitWebView*, int event, PageBridge* self) {
  // Only a commit replaces the document; earlier load events leave the old page and its listeners
  // live.
  if (event == WEBKIT_LOAD_COMMITTED) self->end_page();
}

void PageBridge::on_web_process_terminated(WebKitWebView*, int, PageBridge* self) {
  self->end_page();
  // The batch it was taking went with it.
  self->end_delivery(self->delivering_);
}

void PageBridge::on_view_gone(void* self, GObject*) {
  auto& bridge = *static_cast<PageBridge*>(self);
  // With view_ null, deliver sends nothing, and with the queue closed nothing more runs.
  bridge.view_ = nullptr;
  bridge.end_page();
  bridge.queue_.close();
}

void PageBridge::end_page() {
  // The next page has none of the old one's listeners, and the old one waits for no answer.
  ++page_;
  listeners_.clear();
}

void PageBridge::route(commands::Call& call, std::uint64_t page) {
  // The page that called is gone: nothing it asked for is served.
  if (page != page_) return;
  // Commands come first, then the test operation in test builds, then the shell's own operations;
  // a name claimed earlier shadows the later ones.
  if (commands::command_handler(*app_, call)) return;
#if QUORVANE_TEST_BUILD
  if (serve_test_operation(*app_, call)) return;
#endif
  switch (find_shell_operation(call.name)) {
    case ShellOperation::listen:
      return listen(call);
    case ShellOperation::unlisten:
      return unlisten(call);
    case ShellOperation::open_link:
      return open_link(call);
    case ShellOperation::not_allowed:
      return call.reply->reject(not_allowed_refusal(call.name));
    case ShellOperation::unknown:
      return call.reply->reject(commands::command_not_found(call.name));
  }
}

void PageBridge::listen(commands::Call& call) {
  auto args = read_args<ListenerArgs>(call);
  if (!args) return;
  // operator[] creates the event's entry on first use; a duplicate id changes nothing.
  listeners_[args->event].insert(args->id);
  call.reply->resolve("null");
}

void PageBridge::unlisten(commands::Call& call) {
  auto args = read_args<ListenerArgs>(call);
  if (!args) return;
  if (auto found = listeners_.find(args->event); found != listeners_.end()) {
    found->second.erase(args->id);
    // The entry goes with its last id, so deliver's contains check sees no listener.
    if (found->second.empty()) listeners_.erase(found);
  }
  // Resolves even when the event or the id was never registered.
  call.reply->resolve("null");
}

void PageBridge::open_link(commands::Call& call) {
  auto args = read_args<LinkArgs>(call);
  if (!args) return;
  auto address = site_link_to_open(args->url);
  // site_link_to_open decides which address may leave; nullopt is refused like an operation that
  // is not allowed.
  if (!address) return call.reply->reject(not_allowed_refusal(call.name));
  if (auto opened = open_in_browser(*address); !opened) return call.reply->reject(commands::write_json_string(opened.error()));
  call.reply->resolve("null");
}

void PageBridge::emit(std::string_view event, std::string_view json_payload) {
  // Any thread: the queue's mutex guards the post, and items keep the order in which they were
  // posted.
  queue_.post(PageEvent{std::string(event), std::string(json_payload)});
}

void PageBridge::deliver(std::vector<PageEvent> events) {
  // Once the view is gone, the batch is dropped.
  if (!view_) return;
  std::string script = fmt::format("window.quorvaneBridge.deliver({},[", commands::write_json_string(token_));
  // The prefix length tells whether a comma is needed and whether any event was kept.
  const std::size_t empty_size = script.size();
  for (const PageEvent& event : events) {
    if (!listeners_.contains(event.name)) continue;
    // Example: kept events a and b give window.quorvaneBridge.deliver("tok",[["a","<payload
    // a>"],["b","<payload b>"]]); each payload arrives as a JSON string that holds JSON text.
    fmt::format_to(std::back_inserter(script), "{}[{},{}]", script.size() == empty_size ? "" : ",",
                   commands::write_json_string(event.name), commands::write_json_string(event.payload_json));
  }
  // Nothing listened to: no evaluation and no hold, and the queue goes on.
  if (script.size() == empty_size) return;
  script += "]);";
  // Batch numbers start at 1, so 0 can mean none.
  delivering_ = ++batches_;
  // While the page takes the batch, the queue runs nothing more, so later events and replies
  // cannot overtake it. end_delivery releases the hold.
  queue_.hold();
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &PageBridge::on_delivered, new Delivery{this, delivering_});
}

void PageBridge::on_delivered(GObject*, GAsyncResult*, void* data) {
  // Taken, or refused by a page that threw: the queue goes on either way.
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  delivery->bridge->end_delivery(delivery->batch);
}

void PageBridge::end_delivery(std::uint64_t batch) {
  // Zero and stale numbers are ignored. If the web process ended batch 5, a late on_delivered for
  // 5 finds delivering_ at 0 and releases nothing, so each hold is released once.
  if (batch == 0 || batch != delivering_) return;
  delivering_ = 0;
  queue_.release();
}

}  // namespace quorvane::shell
