/*
 * Runs the native folder chooser and turns the choice into a FolderAnswer; GObjectPtr and GCharPtr
 * release the dialog, the file and the strings on every return path.
 */
#include "shell/folder_dialog.h"

#include <gtk/gtk.h>

#include "shell/gobject_ptr.h"

namespace quorvane::shell {

commands::FolderAnswer run_folder_dialog(const std::string& title) {
  using Kind = commands::FolderAnswer::Kind;
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  // Cancel or close gives a default FolderAnswer, the same as no file.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return {};
  GObjectPtr<GFile> folder(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog.get())));
  if (!folder) return {};
  if (GCharPtr path{g_file_get_path(folder.get())}) return {Kind::local_path, path.get()};
  GCharPtr address(g_file_get_uri(folder.get()));
  return {Kind::file_address, address.get()};
}

}  // namespace quorvane::shell
