// The skinned boxes on real desktops: on a scaled display (QUILLAR_DPI) the box fills its larger
// window with no unpainted area and a click by xdotool on a button lands on that button; on a
// screen split into two monitors whose primary one is on the right, a program's box is centred
// on the primary monitor. Screenshots go to build/test-artifacts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/gui_window.h"
#include "tests/gui/screen_session.h"
#include "ui/skin_message_box.h"

namespace {

using gui_testing::RunTool;

constexpr std::uint32_t kTitleBarPixel = 0xFF4A47B5u;
constexpr std::uint32_t kButtonBandPixel = 0xFFF7FBFDu;

class ScopedDpi {
 public:
  explicit ScopedDpi(int dpi) { setenv("QUILLAR_DPI", std::to_string(dpi).c_str(), 1); }
  ~ScopedDpi() { unsetenv("QUILLAR_DPI"); }
};

// Shows a question box; once it is on the screen, user(window rectangle) acts as the user and
// returns a failure text (empty when all went well). Returns the box's answer.
int AskOnScreen(const std::wstring& title, const std::function<std::string(const platform::RECT&)>& user,
                std::string* failure) {
  std::thread helper([&] {
    const std::string narrow(title.begin(), title.end());
    const auto give_up = [&](const std::string& why) {
      *failure = why;
      platform::PostMessage(platform::FindWindow(title), platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
    };
    if (!gui_testing::WaitForMappedWindow(narrow, 20000)) return give_up("the box never appeared");
    const platform::HWND window = platform::FindWindow(title);
    for (int i = 0; i < 100; ++i) {
      auto buffer = platform::CopyWindowBuffer(window);
      if (buffer && buffer->Pixel(240, 10) == kTitleBarPixel) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::RECT box{};
    platform::GetWindowRect(window, &box);
    const std::string why = user(box);
    if (!why.empty()) give_up(why);
  });
  const int answer = ui::ShowSkinQuestion(nullptr, title,
                                          L"Stop the installation of Quillar?\nThe files downloaded so "
                                          L"far are kept.",
                                          L"Yes", L"No");
  helper.join();
  return answer;
}

TEST(ScaledWindowsOnScreen, ABoxFillsItsScaledWindowAndClicksLandOnItsButtons) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    ScopedDpi scoped(dpi);
    std::unique_ptr<platform::Bitmap> shot;
    std::string shot_path;
    platform::RECT box{};
    std::string failure;
    const int answer = AskOnScreen(
        L"Quillar scaled question",
        [&](const platform::RECT& rect) -> std::string {
          box = rect;
          shot = gui_testing::Screenshot(rect, "scaled-question-" + std::to_string(dpi) + "dpi", &shot_path);
          // The second button: (W − 110, H − 43, W − 10, H − 11) of the 480 × 225 design, where
          // the scaled window shows it.
          const int x = rect.left + (480 - 60) * dpi / 96;
          const int y = rect.top + (225 - 27) * dpi / 96;
          if (!RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).ok)
            return "xdotool could not click";
          return "";
        },
        &failure);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(answer, ui::kResultButton2);
    EXPECT_EQ(box.right - box.left, 480 * dpi / 96);
    EXPECT_EQ(box.bottom - box.top, 225 * dpi / 96);
    ASSERT_NE(shot, nullptr);
    const int w = shot->width();
    const int h = shot->height();
    // The title bar across the whole width, the button band down to the last row: no black.
    EXPECT_EQ(shot->Pixel(w / 2, 4), kTitleBarPixel) << shot_path;
    EXPECT_EQ(shot->Pixel(w - 3, 4 * dpi / 96), kTitleBarPixel) << shot_path;
    EXPECT_EQ(shot->Pixel(3, h - 2), kButtonBandPixel) << shot_path;
    EXPECT_EQ(shot->Pixel(w / 2 - 40 * dpi / 96, h - 2), kButtonBandPixel) << shot_path;
  }
}

// Splits the screen into two monitors, the primary one on the right, for the test's lifetime.
// The right one is given Xvfb's only output ("screen"): GDK reports monitors that show an output.
class TwoMonitors {
 public:
  TwoMonitors(int width, int height) {
    const std::string half = std::to_string(width / 2) + "/300x" + std::to_string(height) + "/300";
    ok_ = RunTool({"xrandr", "--setmonitor", "QuillarLeft", half + "+0+0", "none"}).ok &&
          RunTool({"xrandr", "--setmonitor", "*QuillarRight", half + "+" + std::to_string(width / 2) + "+0", "screen"})
              .ok;
  }
  ~TwoMonitors() {
    RunTool({"xrandr", "--delmonitor", "QuillarLeft"});
    RunTool({"xrandr", "--delmonitor", "QuillarRight"});
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// The value after key in xdotool's "getwindowgeometry" report ("Position: 800,399").
platform::POINT PairAfter(const std::string& report, const std::string& key, char separator) {
  const auto at = report.find(key);
  if (at == std::string::npos) return platform::POINT{-1, -1};
  const std::string rest = report.substr(at + key.size());
  const auto split = rest.find(separator);
  return platform::POINT{atoi(rest.c_str()), split == std::string::npos ? -1 : atoi(rest.c_str() + split + 1)};
}

// A program that opens its box on a screen split into two monitors (the monitors are read when
// its display opens): the box is centred on the primary monitor, the right one.
TEST(ScaledWindowsOnScreen, ABoxIsCentredOnThePrimaryMonitorOnTheRight) {
  ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
  const int screen_width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const int screen_height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  TwoMonitors monitors(screen_width, screen_height);
  ASSERT_TRUE(monitors.ok()) << "xrandr could not split the screen (scripts/install-deps installs it)";

  const char* bin = getenv("QUILLAR_BIN_DIR");
  platform::ChildProcessOptions options;
  options.argv = {std::string(bin != nullptr ? bin : ".") + "/ui-demo", "question"};
  options.environment_changes = {{"QUILLAR_DPI", "96"}};
  options.capture_output = true;
  int error = 0;
  auto demo = platform::ChildProcess::Start(options, &error);
  ASSERT_NE(demo, nullptr) << "ui-demo did not start: " << error;

  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    const auto found = RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(demo->pid())});
    if (found.ok) window = found.output.substr(0, found.output.find('\n'));
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(window.empty()) << "the box never appeared";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string report = RunTool({"xdotool", "getwindowgeometry", window}).output;
  const platform::POINT position = PairAfter(report, "Position: ", ',');
  const platform::POINT size = PairAfter(report, "Geometry: ", 'x');
  gui_testing::Screenshot(platform::RECT{0, 0, screen_width, screen_height}, "two-monitors-primary-right", nullptr);
  // The second button answers, and the program ends.
  RunTool({"xdotool", "mousemove", std::to_string(position.x + 420), std::to_string(position.y + 198), "click", "1"});
  const auto code = demo->Wait(20000);
  if (!code) demo->Terminate();
  std::string output;
  for (std::string chunk; demo->ReadOutput(chunk);) output += chunk;

  ASSERT_EQ(size.x, 480) << report;
  ASSERT_EQ(size.y, 225) << report;
  const int half = screen_width / 2;
  EXPECT_EQ(position.x, half + (half - 480) / 2) << report;
  EXPECT_EQ(position.y, (screen_height - 225) / 2) << report;
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(output.find("question: 1630"), std::string::npos) << output;
}

}  // namespace
