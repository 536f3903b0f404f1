// A real skinned question box on the X display: it is drawn on the screen, and a click on its
// second button (by xdotool, as a user would) answers 1630.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gui_window.h"
#include "tests/gui/screen_session.h"
#include "ui/skin_message_box.h"

namespace {

using gui_testing::RunTool;

constexpr std::uint32_t kTitleBarPixel = 0xFF4A47B5u;
constexpr std::uint32_t kButtonBandPixel = 0xFFF7FBFDu;
constexpr int kMargin = 30;

TEST(MessageBoxOnScreen, IsDrawnAndTheSecondButtonAnswers) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  const std::wstring title = L"Quillar GUI question";
  std::unique_ptr<platform::Bitmap> shot;
  std::string shot_path;
  platform::RECT box{};
  std::string failure;

  std::thread user([&] {
    const auto give_up = [&](const std::string& why) {
      failure = why;
      platform::PostMessage(platform::FindWindow(title), platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
    };
    if (!gui_testing::WaitForMappedWindow("Quillar GUI question", 20000)) return give_up("the box never appeared");
    const platform::HWND window = platform::FindWindow(title);
    platform::GetWindowRect(window, &box);
    // The paint thread draws within a few 30 ms periods; give the X server a moment to show it.
    for (int i = 0; i < 100; ++i) {
      auto buffer = platform::CopyWindowBuffer(window);
      if (buffer && buffer->Pixel(240, 10) == kTitleBarPixel) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shot = gui_testing::Screenshot(
        platform::RECT{box.left - kMargin, box.top - kMargin, box.right + kMargin, box.bottom + kMargin}, "message-box",
        &shot_path);
    // The second button: (W − 110, H − 43, W − 10, H − 11) in a 480 × 225 box.
    const int x = box.left + 480 - 60;
    const int y = box.top + 225 - 27;
    if (!RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).ok) {
      return give_up("xdotool could not click");
    }
  });
  const int answer = ui::ShowSkinQuestion(
      nullptr, title, L"Stop the installation of Quillar?\nThe files downloaded so far are kept.", L"Yes", L"No");
  user.join();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(answer, ui::kResultButton2);

  ASSERT_NE(shot, nullptr) << "no screenshot";
  EXPECT_EQ(box.right - box.left, 480);
  EXPECT_EQ(shot->Pixel(kMargin + 240, kMargin + 10), kTitleBarPixel) << shot_path;
  EXPECT_EQ(shot->Pixel(kMargin + 20, kMargin + 200), kButtonBandPixel) << shot_path;
}

}  // namespace
