#pragma once

#include <string>
#include <string_view>

#include "commands/app.h"
#include "platform/result.h"
#include "shell/main_queue.h"
#include "shell/page_bridge.h"
#include "shell/reload_pacing.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quorvane::shell {

struct ShellOptions {
  // Test builds: the view is handed to a WebDriver session.
  bool automation = false;
};

// The program's one window: a GTK application (a second start raises the running window instead of opening
// another) whose window `main` shows the embedded page in a web view.
class LauncherShell final : public commands::Shell {
 public:
  explicit LauncherShell(ShellOptions options);
  LauncherShell(const LauncherShell&) = delete;
  LauncherShell& operator=(const LauncherShell&) = delete;

  // Runs until the window closes. Failure: why there is no usable display or web view.
  Status run(commands::App& app, int argc, char** argv);

  void emit(std::string_view event, std::string_view json_payload) noexcept override;
  commands::FolderAnswer pick_folder(std::string_view title) override;

 private:
  static void on_activate(GtkApplication* application, LauncherShell* self);
  static void on_web_process_terminated(WebKitWebView* view, int reason, LauncherShell* self);
  static void on_load_changed(WebKitWebView* view, int event, LauncherShell* self);
  void open_window(GtkApplication* application);
  void fail(std::string reason);

  ShellOptions options_;
  MainQueue queue_;
  PageBridge bridge_;
  commands::App* app_ = nullptr;
  GtkApplication* application_ = nullptr;
  // Cleared when GTK destroys the window.
  GtkWidget* window_ = nullptr;
  bool window_opened_ = false;
  // The page loaded once: the web view works.
  bool page_loaded_ = false;
  ReloadPacing reload_pacing_;
  std::string failure_;
};

}  // namespace quorvane::shell
