// The skinned boxes on scaled displays: the frame is composed in 96-DPI design units whatever
// the screen's DPI, the window shows it scaled to its own size, and at 96 DPI the frame is the
// one recorded before scaling existed, pixel for pixel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw_context.h"
#include "platform/gui_window.h"
#include "platform/gui_window_state.h"
#include "ui/common_dlg.h"
#include "ui/skin_message_box.h"
#include "ui/ui_test_support.h"
#include "ui/uninstall_message_box.h"

namespace ui {
namespace {

using platform::HWND;

// Sets QUILLAR_DPI for the scope.
class ScopedDpi {
 public:
  explicit ScopedDpi(int dpi) { setenv("QUILLAR_DPI", std::to_string(dpi).c_str(), 1); }
  ~ScopedDpi() { unsetenv("QUILLAR_DPI"); }
};

using testing_support::CaptureSettledBox;
using testing_support::ShownBox;

struct BoxCase {
  const char* name;
  int design_width;
  int design_height;
  std::function<void()> open;
};

const BoxCase kBoxes[] = {
    {"question", 480, 225,
     [] {
       ShowSkinQuestion(nullptr, L"Quillar",
                        L"Stop the installation of Quillar now? The files downloaded so far are kept, and the "
                        L"installation can go on later from where it stopped.",
                        L"Yes", L"No");
     }},
    {"uninstall", 500, 206,
     [] {
       bool remove_settings = false;
       ShowUninstallQuestion(nullptr, &remove_settings);
     }},
};

std::string RecordedFramePath(const std::string& name) {
  return std::string(QUILLAR_UI_TESTDATA) + "/frame-96dpi-" + name + ".png";
}

TEST(FrameScaling, At96DpiTheFrameIsTheRecordedOnePixelForPixel) {
  ScopedDpi dpi(96);
  for (const BoxCase& box : kBoxes) {
    SCOPED_TRACE(box.name);
    const ShownBox shown = CaptureSettledBox(box.open);
    ASSERT_NE(shown.frame, nullptr);
    if (const char* write = getenv("QUILLAR_WRITE_RECORDED_FRAMES"); write != nullptr && write[0] == '1') {
      ASSERT_TRUE(platform::SavePng(*shown.frame, RecordedFramePath(box.name)));
    }
    std::ifstream file(RecordedFramePath(box.name), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto recorded = platform::DecodePng(bytes);
    ASSERT_NE(recorded, nullptr) << RecordedFramePath(box.name);
    ASSERT_EQ(shown.frame->width(), recorded->width());
    ASSERT_EQ(shown.frame->height(), recorded->height());
    int differing = 0;
    for (std::size_t i = 0; i < recorded->pixel_count(); ++i)
      differing += shown.frame->pixels()[i] != recorded->pixels()[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // Unscaled, the window shows its frame as it is.
    ASSERT_NE(shown.picture, nullptr);
    ASSERT_EQ(shown.picture->pixel_count(), shown.frame->pixel_count());
    EXPECT_TRUE(
        std::equal(shown.frame->pixels(), shown.frame->pixels() + shown.frame->pixel_count(), shown.picture->pixels()));
  }
}

std::unique_ptr<platform::Bitmap> RecordedFrame(const std::string& name) {
  std::ifstream file(RecordedFramePath(name), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return platform::DecodePng(bytes);
}

// At every DPI the box composes the very frame it composes at 96 DPI (same fonts, same line
// breaks, same places), and the window shows it over its whole, larger area.
TEST(FrameScaling, ScaledDisplaysShowTheDesignFrameOverTheWholeWindow) {
  for (const int dpi : {120, 144, 192}) {
    ScopedDpi scoped(dpi);
    for (const BoxCase& box : kBoxes) {
      SCOPED_TRACE(std::string(box.name) + " at " + std::to_string(dpi) + " DPI");
      const ShownBox shown = CaptureSettledBox(box.open);
      ASSERT_NE(shown.frame, nullptr);
      ASSERT_NE(shown.picture, nullptr);
      const int width = box.design_width * dpi / 96;
      const int height = box.design_height * dpi / 96;
      EXPECT_EQ(shown.window.right - shown.window.left, width);
      EXPECT_EQ(shown.window.bottom - shown.window.top, height);

      auto recorded = RecordedFrame(box.name);
      ASSERT_NE(recorded, nullptr);
      ASSERT_EQ(shown.frame->width(), box.design_width);
      ASSERT_EQ(shown.frame->height(), box.design_height);
      int differing = 0;
      for (std::size_t i = 0; i < recorded->pixel_count(); ++i)
        differing += shown.frame->pixels()[i] != recorded->pixels()[i] ? 1 : 0;
      EXPECT_EQ(differing, 0) << "the frame differs from the one composed at 96 DPI";

      ASSERT_EQ(shown.picture->width(), width);
      ASSERT_EQ(shown.picture->height(), height);
      int unpainted = 0;
      for (std::size_t i = 0; i < shown.picture->pixel_count(); ++i)
        unpainted += (shown.picture->pixels()[i] >> 24) != 0xFF ? 1 : 0;
      EXPECT_EQ(unpainted, 0);
      // The corners lie in plain areas: the frame's own corners reach the window's.
      const platform::Bitmap& f = *shown.frame;
      const platform::Bitmap& p = *shown.picture;
      EXPECT_EQ(p.Pixel(0, 0), f.Pixel(0, 0));
      EXPECT_EQ(p.Pixel(0, height - 1), f.Pixel(0, f.height() - 1));
      EXPECT_EQ(p.Pixel(width - 1, height - 1), f.Pixel(f.width() - 1, f.height() - 1));
      // A point inside the frame shows where the scale puts it.
      EXPECT_EQ(p.Pixel(width / 2, 8 * dpi / 96), f.Pixel(f.width() / 2, 8));
    }
  }
}

// A press and release by the pointer at a button's place on the scaled window (window pixels)
// reaches the button: the pointer arrives in design units.
TEST(FrameScaling, ClicksOnAScaledWindowLandOnTheControlUnderThePointer) {
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    ScopedDpi scoped(dpi);
    struct Target {
      const char* name;
      std::function<ButtonCtrlEx*(SkinMessageBox*)> button;
      int expected;
    };
    const Target targets[] = {
        {"first", [](SkinMessageBox* box) { return box->button1(); }, kResultButton1},
        {"second", [](SkinMessageBox* box) { return box->button2(); }, kResultButton2},
    };
    for (const Target& target : targets) {
      SCOPED_TRACE(target.name);
      platform::SetDialogHook([&](HWND window) {
        auto* box = dynamic_cast<SkinMessageBox*>(reinterpret_cast<CommonDlg*>(platform::GetDialogParam(window)));
        const RECT r = target.button(box)->GetRect().Rect();
        // Across the button's middle, near its lower edge, in the window's pixels.
        const int x = ((r.left + r.right) / 2) * dpi / 96;
        const int y = (r.bottom - 2) * dpi / 96;
        auto native = platform::LookupWindow(window);
        native->NativeMouse(platform::WM_MOUSEMOVE, x, y, false);
        native->NativeMouse(platform::WM_LBUTTONDOWN, x, y, true);
        native->NativeMouse(platform::WM_LBUTTONUP, x, y, false);
        // A click that missed leaves the box open: Escape ends it with the default answer.
        platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
      });
      const int answer = ShowSkinQuestion(nullptr, L"Quillar", L"Stop the installation?", L"Yes", L"No");
      platform::SetDialogHook(nullptr);
      EXPECT_EQ(answer, target.expected);
    }
  }
}

}  // namespace
}  // namespace ui
