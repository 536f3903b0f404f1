#include <gtk/gtk.h>

#include <mutex>

#include "platform/codepage.h"
#include "platform/folder_browser.h"
#include "platform/gui_window.h"

namespace platform {
namespace {

std::mutex g_browser_mutex;
FolderBrowser g_browser_for_testing;

std::optional<std::wstring> RunGtkChooser(const std::wstring& title, const std::wstring& initial) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(WideToNarrow(title, CodePage::kAnsi).c_str(), nullptr,
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_OK", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  const std::string start = WideToNarrow(initial, CodePage::kAnsi);
  // Selecting a folder shows its parent with the folder highlighted, as the shell's browser
  // does for its initial selection.
  if (!start.empty()) gtk_file_chooser_set_filename(chooser, start.c_str());
  std::optional<std::wstring> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = NarrowToWide(name, CodePage::kAnsi);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

void SetFolderBrowserForTesting(FolderBrowser browser) {
  std::lock_guard<std::mutex> lock(g_browser_mutex);
  g_browser_for_testing = std::move(browser);
}

std::optional<std::wstring> BrowseForFolder(HWND, const std::wstring& title, const std::wstring& initial_folder) {
  FolderBrowser browser;
  {
    std::lock_guard<std::mutex> lock(g_browser_mutex);
    browser = g_browser_for_testing;
  }
  if (browser) return browser(title, initial_folder);
  if (!HasDisplay()) return std::nullopt;
  return RunGtkChooser(title, initial_folder);
}

}  // namespace platform
