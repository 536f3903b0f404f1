#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/codepage.h"
#include "platform/folder_browser.h"
#include "platform/gtk_child_layer.h"
#include "platform/gui_window.h"
#include "platform/gui_window_state.h"

namespace platform {
namespace {

std::mutex g_browser_mutex;
FolderBrowser g_browser_for_testing;

// The chooser's answer: written on the GUI thread before the waiter is fulfilled, read by the
// waiting thread after.
struct ChooserAnswer {
  std::optional<std::wstring> folder;
};

// What an open chooser answers to: the waiting thread's result, the answer and the owner it
// holds disabled. Freed with the chooser.
struct OpenChooser {
  std::shared_ptr<ModalWaiter> waiter;
  std::shared_ptr<ChooserAnswer> answer;
  HWND owner;
  // The size the chooser was last centred for: it takes its final size (the one it remembers)
  // only once it is mapped, so it is centred again whenever its size changes.
  int centred_width = 0;
  int centred_height = 0;
};

void OnChooserResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* chooser = static_cast<OpenChooser*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chooser->answer->folder = NarrowToWide(name, CodePage::kAnsi);
      g_free(name);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean OnChooserConfigured(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* chooser = static_cast<OpenChooser*>(data);
  RECT owner;
  if (chooser->owner == nullptr || !GetWindowRect(chooser->owner, &owner)) return FALSE;
  if (event->width == chooser->centred_width && event->height == chooser->centred_height) return FALSE;
  chooser->centred_width = event->width;
  chooser->centred_height = event->height;
  int x = (owner.left + owner.right - event->width) / 2;
  int y = (owner.top + owner.bottom - event->height) / 2;
  // Kept on the owner's monitor, as GTK keeps a window centred on its parent.
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, (owner.left + owner.right) / 2,
                                                                (owner.top + owner.bottom) / 2)) {
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    x = std::max(static_cast<int>(work.x), std::min(x, static_cast<int>(work.x + work.width - event->width)));
    y = std::max(static_cast<int>(work.y), std::min(y, static_cast<int>(work.y + work.height - event->height)));
  }
  gtk_window_move(GTK_WINDOW(widget), x, y);
  return FALSE;
}

// However the chooser goes (answered, or with its owner), the owner takes input again and the
// waiting thread is answered.
void OnChooserDestroyed(GtkWidget*, gpointer data) {
  auto* chooser = static_cast<OpenChooser*>(data);
  EnableOwner(chooser->owner);
  FulfilModal(*chooser->waiter, 0);
}

std::optional<std::wstring> RunGtkChooser(HWND owner, const std::wstring& title, const std::wstring& initial) {
  // Like the message boxes: the chooser belongs to the GUI thread but runs no loop of its own
  // there (gtk_dialog_run would make it modal for every window of the process), it takes the
  // input of its owner only, and the calling thread waits for its answer (on the GUI thread,
  // dispatching meanwhile).
  auto waiter = NewModalWaiter();
  auto answer = std::make_shared<ChooserAnswer>();
  const bool shown = RunOnGuiThreadAndWait([&] {
    GtkWidget* parent = owner != nullptr ? GtkToplevelOf(owner) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        WideToNarrow(title, CodePage::kAnsi).c_str(), parent != nullptr ? GTK_WINDOW(parent) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT, nullptr);
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_modal(window, FALSE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_position(window, parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    const std::string start = WideToNarrow(initial, CodePage::kAnsi);
    // Selecting a folder shows its parent with the folder highlighted, as the shell's browser
    // does for its initial selection.
    if (!start.empty()) gtk_file_chooser_set_filename(chooser, start.c_str());
    if (IsWindow(owner)) DisableOwner(owner);
    auto* open = new OpenChooser{waiter, answer, IsWindow(owner) ? owner : nullptr};
    g_signal_connect(dialog, "response", G_CALLBACK(&OnChooserResponse), open);
    g_signal_connect(dialog, "configure-event", G_CALLBACK(&OnChooserConfigured), open);
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(&OnChooserDestroyed), open,
                          [](gpointer data, GClosure*) { delete static_cast<OpenChooser*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
  });
  LRESULT result = 0;
  if (!shown || !AwaitModal(*waiter, &result)) return std::nullopt;
  return answer->folder;
}

}  // namespace

void SetFolderBrowserForTesting(FolderBrowser browser) {
  std::lock_guard<std::mutex> lock(g_browser_mutex);
  g_browser_for_testing = std::move(browser);
}

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& initial_folder) {
  FolderBrowser browser;
  {
    std::lock_guard<std::mutex> lock(g_browser_mutex);
    browser = g_browser_for_testing;
  }
  if (browser) {
    // The stand-in holds its owner like the chooser does, so the owner's modality can be seen.
    const bool holds_owner = IsWindow(owner);
    if (holds_owner) DisableOwner(owner);
    std::optional<std::wstring> chosen = browser(title, initial_folder);
    if (holds_owner) EnableOwner(owner);
    return chosen;
  }
  if (!HasDisplay()) return std::nullopt;
  return RunGtkChooser(owner, title, initial_folder);
}

}  // namespace platform
