// The setup window on a real X display, as a user sees it: its ready page, the custom options
// opened by a click on the chevron (xdotool), with the install-path box as a real text box the
// frame is painted around, and the other pages. Screenshots go to build/test-artifacts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "installer/online/setup/setup_window_preview.h"
#include "platform/gui_window.h"
#include "tests/gui/screen_session.h"
#include "ui/skin_resources.h"

namespace {

using gui_testing::RunTool;
using setup::SetupDlg;

constexpr int W = SetupDlg::kDesignWidth;
constexpr int H = SetupDlg::kDesignHeight;
constexpr std::uint32_t kStripPixel = 0xFFF7FBFDu;
constexpr std::uint32_t kPanelPixel = 0xFFFCFEFFu;
constexpr platform::UINT kRunOnWindowThread = platform::WM_USER + 77;

// The window's look, plus a message that runs a step on the window's thread (page changes
// belong there).
class OnScreenPreview : public setup::SetupWindowPreview {
 public:
  using SetupWindowPreview::SetupWindowPreview;
  setup::LRESULT OnMessage(setup::UINT message, setup::WPARAM wparam, setup::LPARAM lparam) override {
    if (message == kRunOnWindowThread) {
      (*reinterpret_cast<std::function<void()>*>(lparam))();
      return 1;
    }
    return SetupWindowPreview::OnMessage(message, wparam, lparam);
  }
};

class SetupWindowOnScreen : public ::testing::Test {
 protected:
  // Runs step on the window's thread and waits for it.
  void OnWindowThread(std::function<void()> step) {
    platform::SendMessage(window_, kRunOnWindowThread, 0, reinterpret_cast<platform::LPARAM>(&step));
  }

  platform::RECT WindowRect() const {
    platform::RECT rect{};
    platform::GetWindowRect(window_, &rect);
    return rect;
  }

  // Waits (bounded) until the window's frame has pixel at (x, y), then lets the X server show it.
  bool WaitForFrame(int x, int y, std::uint32_t pixel) {
    for (int i = 0; i < 250; ++i) {
      auto buffer = platform::CopyWindowBuffer(window_);
      if (buffer && buffer->Pixel(x, y) == pixel) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::unique_ptr<platform::Bitmap> Shot(const std::string& name) {
    std::string path;
    auto shot = gui_testing::Screenshot(WindowRect(), name, &path);
    paths_.push_back(path);
    return shot;
  }

  // Keys pressed on the window (XTEST, the window given the X focus first).
  bool Keys(const std::vector<std::string>& keys) {
    const auto id = RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Quillar Installer$"});
    if (!id.ok) return false;
    std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", id.output.substr(0, id.output.find('\n')),
                                     "key", "--clearmodifiers", "--delay", "60"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    const bool ok = RunTool(argv).ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ok;
  }

  void Click(int x, int y) {
    const platform::RECT rect = WindowRect();
    ASSERT_TRUE(
        RunTool({"xdotool", "mousemove", std::to_string(rect.left + x), std::to_string(rect.top + y), "click", "1"})
            .ok);
  }

  // The user's side ran into why: kept for the test's verdict, and the window is asked to close
  // so that its loop, and the test, end.
  void GiveUp(const std::string& why) {
    failure_ = why;
    if (window_ != nullptr) platform::PostMessage(window_, platform::WM_CLOSE, 0, 0);
  }

  // Waits (bounded) until the setup window is on the display, and keeps its handle.
  bool WaitForTheWindow() {
    if (!gui_testing::WaitForMappedWindow("Quillar Installer", 20000)) return false;
    window_ = platform::FindWindow(L"Quillar Installer");
    return true;
  }

  platform::HWND window_ = nullptr;
  std::vector<std::string> paths_;
  std::string failure_;
};

TEST_F(SetupWindowOnScreen, TheChevronOpensTheCustomOptionsAroundARealPathBox) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  // The folder button creates a missing install folder before browsing: keep it in a
  // temporary folder.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("setup-window-" + std::to_string(getpid()));
  const std::wstring install_folder = (root / "Corvanta" / "Quillar").wstring();
  OnScreenPreview dlg(install_folder);
  std::unique_ptr<platform::Bitmap> ready, custom;
  int expanded_height = 0;
  bool box_on_screen = false;
  bool chooser_shown = false;

  std::thread user([&] {
    if (!WaitForTheWindow()) return GiveUp("the window never appeared");
    // The countdown's line, as the controller writes it.
    OnWindowThread([&] { dlg.SetStatusText(L"Installation will start automatically in 27 seconds."); });
    if (!WaitForFrame(5, H - 60, kStripPixel)) return GiveUp("the ready page was never painted");
    ready = Shot("setup-window-ready");

    // The chevron "Custom" at the bottom right.
    Click(W - 80, H - 33);
    for (int i = 0; i < 250 && WindowRect().bottom - WindowRect().top != H + 175; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    expanded_height = WindowRect().bottom - WindowRect().top;
    if (!WaitForFrame(600, H + 170, kPanelPixel)) return GiveUp("the panel was never painted");
    custom = Shot("setup-window-custom");
    OnWindowThread([&] { box_on_screen = dlg.install_path_box()->IsOnScreen(); });

    // The folder button opens the folder chooser; Escape over it cancels.
    Click(563, H + 56);
    const std::string chooser = "Select a folder from the list below, and then click OK.";
    if (gui_testing::WaitForMappedWindow(chooser, 20000)) {
      chooser_shown = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      const auto id = RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + chooser + "$"});
      const std::string window_id = id.output.substr(0, id.output.find('\n'));
      std::string shot_path;
      gui_testing::Screenshot(platform::RECT{0, 0, 1280, 1024}, "setup-window-folder-chooser", &shot_path);
      RunTool({"xdotool", "windowfocus", "--sync", window_id});
      RunTool({"xdotool", "key", "--window", window_id, "Escape"});
      for (int i = 0; i < 100 && RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + chooser + "$"}).ok;
           ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }

    // The other pages, as the controller will show them.
    OnWindowThread([&] {
      dlg.HideOptionControls();
      dlg.download_pos_.store(37 * 1024 * 1024);
      dlg.download_total_.store(100 * 1024 * 1024);
      dlg.e_install_.store(1);
      dlg.UpdateCtrlStatus(1);
    });
    if (WaitForFrame(5, H - 60, kStripPixel)) Shot("setup-window-downloading");
    OnWindowThread([&] {
      dlg.e_install_.store(3);
      dlg.UpdateCtrlStatus(3);
    });
    if (WaitForFrame(5, H - 60, kStripPixel)) Shot("setup-window-failed");
    OnWindowThread([&] {
      dlg.download_finished_.store(true);
      dlg.e_install_.store(2);
      dlg.UpdateCtrlStatus(2);
    });
    if (WaitForFrame(5, H - 60, kStripPixel)) Shot("setup-window-finished");
    platform::PostMessage(window_, platform::WM_CLOSE, 0, 0);
  });
  dlg.DoModal(ui::kSetupDialogTemplate, nullptr);
  user.join();
  ASSERT_EQ(failure_, "");

  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->width(), W);
  EXPECT_EQ(ready->Pixel(5, H - 60), kStripPixel) << paths_[0];

  EXPECT_EQ(expanded_height, H + 175);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->Pixel(600, H + 170), kPanelPixel) << paths_[1];
  // The path box is the text box's own drawing, not the frame: it shows its text in a dark
  // colour where the frame has only the panel background.
  const platform::RECT box = dlg.install_path_box()->GetRect();
  int dark = 0;
  for (int y = box.top + 4; y < box.bottom - 4; ++y) {
    for (int x = box.left + 4; x < box.left + 200; ++x) {
      const std::uint32_t p = custom->Pixel(x, y);
      if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++dark;
    }
  }
  EXPECT_GT(dark, 20) << "no text in the path box: " << paths_[1];
  EXPECT_TRUE(box_on_screen);
  EXPECT_TRUE(chooser_shown) << "the folder button opened no folder chooser";
  EXPECT_EQ(dlg.GetInstallPathText(), install_folder);
  std::filesystem::remove_all(root);
}

// The install-path box by keyboard on the real display: Tab puts GTK's focus into the entry,
// where typed keys edit the path, and Tab and Shift+Tab leave it for the skinned controls.
TEST_F(SetupWindowOnScreen, TabReachesThePathBoxWhereTheKeysEditThePath) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  OnScreenPreview dlg(L"/opt/Corvanta/Quillar");
  struct Seen {
    bool box_focused = false;
    int ring_id = -1;  // the skinned control with the focus, -1: none
  };
  Seen in_box, after_tab, after_shift_tab;
  std::wstring typed;
  const auto look = [&](Seen* seen) {
    OnWindowThread([&] {
      seen->box_focused = dlg.install_path_box()->HasFocus();
      const ui::ButtonCtrlEx* focused = dlg.keyboard().Focused();
      seen->ring_id = focused != nullptr ? focused->GetId() : -1;
    });
  };

  std::thread user([&] {
    if (!WaitForTheWindow()) return GiveUp("the window never appeared");
    if (!WaitForFrame(5, H - 60, kStripPixel)) return GiveUp("the ready page was never painted");
    // Tab to the chevron, Space opens the panel; Tab over the licence box and link into the box.
    if (!Keys({"Tab", "space"})) return GiveUp("xdotool failed");
    if (!WaitForFrame(600, H + 170, kPanelPixel)) return GiveUp("the panel was never opened by keys");
    Keys({"Tab", "Tab", "Tab"});
    look(&in_box);
    // Select all and type a new path.
    Keys({"ctrl+a", "slash", "s", "r", "v", "slash", "Q"});
    OnWindowThread([&] { typed = dlg.GetInstallPathText(); });
    Keys({"Tab"});
    look(&after_tab);
    Keys({"shift+Tab", "shift+Tab"});
    look(&after_shift_tab);
    platform::PostMessage(window_, platform::WM_CLOSE, 0, 0);
  });
  dlg.DoModal(ui::kSetupDialogTemplate, nullptr);
  user.join();
  ASSERT_EQ(failure_, "");
  EXPECT_TRUE(in_box.box_focused) << "Tab did not put GTK's focus into the path box";
  EXPECT_EQ(in_box.ring_id, -1) << "a ring beside the caret";
  EXPECT_EQ(typed, L"/srv/Q") << "the keys did not edit the path";
  EXPECT_FALSE(after_tab.box_focused);
  EXPECT_EQ(after_tab.ring_id, SetupDlg::kIdBrowse);
  EXPECT_FALSE(after_shift_tab.box_focused);
  EXPECT_EQ(after_shift_tab.ring_id, SetupDlg::kIdLicenceLink);
}

}  // namespace
