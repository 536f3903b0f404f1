// Modality and the screen facts on a real X display: a modal dialog takes the input of its
// owner only (a click on another top-level window, such as the diagnostics window, reaches that
// window), and the screen's size and DPI are served to any thread without calling GDK there,
// and follow the display's changes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/gui_window.h"
#include "tests/gui/screen_session.h"
#include "ui/common_dlg.h"

namespace {

using gui_testing::RunTool;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

std::atomic<int> g_owner_clicks{0};
std::atomic<int> g_other_clicks{0};

LRESULT OwnerProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == platform::WM_LBUTTONDOWN) g_owner_clicks.fetch_add(1);
  return 0;
}

LRESULT OtherProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == platform::WM_LBUTTONDOWN) g_other_clicks.fetch_add(1);
  return 0;
}

LRESULT ModalProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  if (message == platform::WM_INITDIALOG) platform::MoveWindow(window, 400, 500, 300, 150, false);
  if (message == platform::WM_COMMAND && platform::LOWORD(wparam) == platform::IDCANCEL)
    platform::EndDialog(window, platform::IDCANCEL);
  return 0;
}

HWND ShowAt(const std::wstring& title, platform::DLGPROC proc, int x) {
  platform::DialogTemplate dialog;
  dialog.title = title;
  const HWND window = platform::CreateDialogParam(dialog, nullptr, proc, 0);
  platform::MoveWindow(window, x, 60, 300, 200, false);
  return window;
}

bool Click(int x, int y) {
  return RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).ok;
}

TEST(ModalDialogOnScreen, AClickOnAnotherWindowReachesItWhileTheOwnerTakesNone) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  g_owner_clicks = 0;
  g_other_clicks = 0;
  const HWND owner = ShowAt(L"Quillar modal owner", &OwnerProc, 40);
  const HWND other = ShowAt(L"Quillar other window", &OtherProc, 700);
  std::string failure;
  HWND modal = nullptr;
  std::thread user([&] {
    for (const char* title : {"Quillar modal owner", "Quillar other window", "Quillar modal box"}) {
      if (!gui_testing::WaitForMappedWindow(title, 20000)) failure = std::string(title) + " never appeared";
    }
    modal = platform::FindWindow(L"Quillar modal box");
    if (failure.empty() && !(Click(850, 160) && Click(190, 160))) failure = "xdotool could not click";
    // The click on the other window arrives within a moment; the owner's never does.
    for (int i = 0; i < 250 && g_other_clicks.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::PostMessage(modal, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  });
  platform::DialogTemplate box;
  box.title = L"Quillar modal box";
  EXPECT_EQ(platform::DialogBoxParam(box, owner, &ModalProc, 0), platform::IDCANCEL);
  user.join();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(g_other_clicks.load(), 1);
  EXPECT_EQ(g_owner_clicks.load(), 0);
  // The owner takes clicks again once the box has gone.
  std::thread again([] { Click(190, 160); });
  EXPECT_TRUE(platform::PumpMessagesUntil([] { return g_owner_clicks.load() == 1; }, 10000));
  again.join();
  platform::DestroyWindow(owner);
  platform::DestroyWindow(other);
}

// The plain message box from a worker thread: answered on the screen while the GUI thread keeps
// serving every other window.
TEST(ModalDialogOnScreen, APlainBoxFromAWorkerAnswersItAndLeavesOtherWindowsTheirInput) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  g_other_clicks = 0;
  const HWND other = ShowAt(L"Quillar other window", &OtherProc, 700);
  std::atomic<int> answer{0};
  std::thread worker([&] {
    answer = platform::MessageBox(nullptr, L"Keep the downloaded files?", L"Quillar plain box",
                                  platform::MB_OKCANCEL | platform::MB_ICONWARNING);
  });
  std::string failure;
  std::thread user([&] {
    if (!gui_testing::WaitForMappedWindow("Quillar plain box", 20000)) failure = "the box never appeared";
    if (!gui_testing::WaitForMappedWindow("Quillar other window", 20000)) failure = "the window never appeared";
    if (failure.empty() && !Click(850, 160)) failure = "xdotool could not click";
    for (int i = 0; i < 250 && g_other_clicks.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!RunTool({"xdotool", "search", "--name", "^Quillar plain box$", "windowfocus", "--sync", "key", "Escape"}).ok)
      failure = "xdotool could not press Escape";
  });
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return answer.load() != 0; }, 30000));
  user.join();
  worker.join();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(answer.load(), platform::IDCANCEL);
  EXPECT_EQ(g_other_clicks.load(), 1);
  platform::DestroyWindow(other);
}

// Checked builds assert that GDK is called on the GUI thread only.
TEST(ScreenFactsOnScreen, AnyThreadGetsTheScreenSizeAndDpiReadOnTheGuiThread) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  platform::DialogTemplate dialog;
  dialog.title = L"Quillar screen facts";
  const HWND window = platform::CreateDialogParam(dialog, nullptr, &OtherProc, 0);
  const int width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const int height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  const int dpi = platform::ScreenDpi();
  EXPECT_EQ(width, 1280);  // scripts/with-xvfb's screen
  EXPECT_EQ(height, 1024);
  int worker_width = 0, worker_height = 0, worker_dpi = 0, worker_caps = 0, font_height = 0;
  bool worker_composited = false;
  std::thread worker([&] {
    worker_width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    worker_height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    worker_dpi = platform::ScreenDpi();
    worker_caps = platform::GetDC(window)->GetDeviceCaps(platform::LOGPIXELSY);
    font_height = ui::CreateUiFont(14, false, window, ui::kUiFontFace)->log_font().height;
    worker_composited = platform::ScreenComposited();
  });
  worker.join();
  EXPECT_EQ(worker_width, width);
  EXPECT_EQ(worker_height, height);
  EXPECT_EQ(worker_dpi, dpi);
  EXPECT_EQ(worker_caps, dpi);
  EXPECT_EQ(font_height, -((14 * dpi + 48) / 96));
  EXPECT_EQ(worker_composited, platform::ScreenComposited());

  // A DPI change on the display (the desktop's Xft.dpi) reaches every thread.
  GtkSettings* settings = gtk_settings_get_default();
  gint xft_dpi = 0;
  g_object_get(settings, "gtk-xft-dpi", &xft_dpi, nullptr);
  g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
  platform::PumpPendingMessages();
  std::thread([&] { worker_dpi = platform::ScreenDpi(); }).join();
  g_object_set(settings, "gtk-xft-dpi", xft_dpi, nullptr);
  EXPECT_EQ(worker_dpi, 144);
  platform::DestroyWindow(window);
}

}  // namespace
