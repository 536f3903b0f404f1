// The folder chooser on a real X display: it belongs to its owner the way the message boxes do
// (transient for it, centred on it, taking the input of the owner only), and the thread that
// asked waits for the answer while the GUI thread keeps serving every window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/folder_browser.h"
#include "platform/gui_window.h"
#include "tests/support/sandbox.h"

namespace {

using platform::HWND;

HWND ShowAt(const std::wstring& title, int x, int y, int width, int height) {
  platform::DialogTemplate dialog;
  dialog.title = title;
  const HWND window = platform::CreateDialogParam(dialog, nullptr, &platform::DefWindowProc, 0);
  platform::MoveWindow(window, x, y, width, height, false);
  return window;
}

// What the chooser looked like once it was on the screen, and how the test answers it.
struct ChooserSeen {
  std::string owner_title;  // the title of the window it is transient for ("" for none)
  bool modal = true;
  int centre_x = 0;
  int centre_y = 0;
  bool owner_enabled = true;
  bool other_enabled = false;
  // The answer: accept the folder selected (the initial one), or cancel.
  bool accept = false;
  HWND owner = nullptr;
  HWND other = nullptr;
  bool done = false;
  int ticks = 0;
};

GtkWindow* OpenChooser() {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) found = GTK_WINDOW(widget);
  }
  g_list_free(toplevels);
  return found;
}

// On the GUI thread, while the chooser is waited for: records what it looks like once it has
// been mapped for a moment, then answers it.
gboolean InspectChooser(gpointer data) {
  auto* seen = static_cast<ChooserSeen*>(data);
  GtkWindow* chooser = OpenChooser();
  if (chooser == nullptr || ++seen->ticks < 5) return G_SOURCE_CONTINUE;
  if (GtkWindow* parent = gtk_window_get_transient_for(chooser)) seen->owner_title = gtk_window_get_title(parent);
  seen->modal = gtk_window_get_modal(chooser) != FALSE;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(chooser)), &x, &y);
  gtk_window_get_size(chooser, &width, &height);
  seen->centre_x = x + width / 2;
  seen->centre_y = y + height / 2;
  seen->owner_enabled = platform::IsWindowEnabled(seen->owner);
  seen->other_enabled = platform::IsWindowEnabled(seen->other);
  gtk_dialog_response(GTK_DIALOG(chooser), seen->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  seen->done = true;
  return G_SOURCE_REMOVE;
}

class FolderChooserOnScreen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
    // The owner in the middle of the screen, as the setup window is: the chooser (larger than
    // it) fits on the screen centred on it.
    owner_left_ = (platform::GetSystemMetrics(platform::SM_CXSCREEN) - 640) / 2;
    owner_top_ = (platform::GetSystemMetrics(platform::SM_CYSCREEN) - 480) / 2;
    seen_.owner = owner_ = ShowAt(L"Quillar chooser owner", owner_left_, owner_top_, 640, 480);
    seen_.other = other_ = ShowAt(L"Quillar other window", 0, 0, 300, 200);
    platform::PumpMessagesUntil([] { return false; }, 300);  // both mapped
  }
  void TearDown() override {
    platform::DestroyWindow(owner_);
    platform::DestroyWindow(other_);
  }

  void ExpectOwnedByTheOwner() {
    EXPECT_TRUE(seen_.done);
    EXPECT_EQ(seen_.owner_title, "Quillar chooser owner");
    EXPECT_FALSE(seen_.modal) << "GTK's modality takes the input of every window";
    EXPECT_FALSE(seen_.owner_enabled);
    EXPECT_TRUE(seen_.other_enabled);
    // Centred on the owner, give or take the rounding of a half.
    EXPECT_NEAR(seen_.centre_x, owner_left_ + 320, 2);
    EXPECT_NEAR(seen_.centre_y, owner_top_ + 240, 2);
    EXPECT_TRUE(platform::IsWindowEnabled(owner_));
  }

  ChooserSeen seen_;
  HWND owner_ = nullptr;
  HWND other_ = nullptr;
  int owner_left_ = 0;
  int owner_top_ = 0;
};

TEST_F(FolderChooserOnScreen, OnTheGuiThreadIsOwnedCentredAndModalForItsOwnerOnly) {
  const guint source = g_timeout_add(50, &InspectChooser, &seen_);
  const std::optional<std::wstring> chosen = platform::BrowseForFolder(owner_, L"Install to", L"/tmp");
  if (!seen_.done) g_source_remove(source);
  EXPECT_FALSE(chosen.has_value());
  ExpectOwnedByTheOwner();
}

TEST_F(FolderChooserOnScreen, FromAWorkerTheAnswerArrivesWhileTheGuiThreadServesItsWindows) {
  testing_support::TempDir folder_dir;
  const std::string folder = folder_dir.path();
  seen_.accept = true;
  std::atomic<bool> answered{false};
  std::optional<std::wstring> chosen;
  std::thread worker([&] {
    chosen = platform::BrowseForFolder(owner_, L"Install to", std::wstring(folder.begin(), folder.end()));
    answered.store(true);
  });
  const guint source = g_timeout_add(50, &InspectChooser, &seen_);
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return answered.load(); }, 30000));
  if (!seen_.done) g_source_remove(source);
  worker.join();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, std::wstring(folder.begin(), folder.end()));
  ExpectOwnedByTheOwner();
}

}  // namespace
