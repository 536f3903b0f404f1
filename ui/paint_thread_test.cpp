#include "ui/paint_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/gui_window.h"
#include "ui/common_dlg.h"
#include "ui/static_ctrl.h"
#include "ui/ui_test_support.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// A painter that sends to a window (as the setup's painter feeds the diagnostics window) while
// the GUI thread stops it: the GUI thread's wait must keep serving that send.
TEST(PaintThreadThreads, WaitsOnTheGuiThreadServeAPainterBlockedInSendMessage) {
  platform::InitGui(platform::GuiMode::kHeadless);
  for (const bool join : {false, true}) {
    SCOPED_TRACE(join ? "Join" : "WaitStopped");
    testing_support::CommandRecorder recorder;
    std::atomic<bool> sending{false};
    PaintThread painter;
    painter.Start(
        [&] {
          if (!sending.exchange(true)) platform::SendMessage(recorder.window(), platform::WM_COMMAND, 7, 0);
        },
        10ms);
    // The GUI thread does not dispatch until it waits for the painter, which is sending by then.
    while (!sending.load()) std::this_thread::sleep_for(1ms);
    if (join) {
      painter.Join();
    } else {
      painter.RequestStop();
      EXPECT_TRUE(painter.WaitStopped(10000ms));
    }
    EXPECT_FALSE(painter.running());
    ASSERT_EQ(recorder.commands().size(), 1u);
    EXPECT_EQ(recorder.commands()[0].first, 7u);
  }
}

int g_paints = 0;

LRESULT CountPaints(HWND, UINT message, WPARAM, LPARAM) {
  if (message == platform::WM_PAINT) ++g_paints;
  return 0;
}

// Three text controls composed into a memory frame every 10 ms and copied to the window once:
// the window is already up to date, so the GUI thread has nothing to repaint.
// The setup window's painter picks its pause after each paint and ends the thread by answering
// false when the window closes.
TEST(PaintThreadThreads, APainterChoosesEachPauseAndEndsTheThreadByAnsweringFalse) {
  std::atomic<int> paints{0};
  std::atomic<int> pauses_asked{0};
  PaintThread painter;
  painter.Start(
      [&] { return ++paints < 3; },
      [&] {
        ++pauses_asked;
        return 1ms;
      });
  EXPECT_TRUE(painter.WaitStopped(10000ms));
  EXPECT_EQ(paints.load(), 3);
  // No pause after the paint that ended the thread.
  EXPECT_EQ(pauses_asked.load(), 2);
  EXPECT_FALSE(painter.running());

  // A stopped thread can be started again.
  painter.Start([&] { return ++paints < 4; }, [] { return 1ms; });
  EXPECT_TRUE(painter.WaitStopped(10000ms));
  EXPECT_EQ(paints.load(), 4);
}

TEST(PaintThreadThreads, APainterComposingOffScreenEvery10MsCausesNoPaintStorm) {
  platform::InitGui(platform::GuiMode::kHeadless);
  platform::DialogTemplate dialog;
  dialog.width_du = 160;
  dialog.height_du = 60;
  const HWND window = platform::CreateDialogParam(dialog, nullptr, &CountPaints, 0);
  ASSERT_NE(window, nullptr);
  auto font = CreateUiFont(14, false, window, kUiFontFace);
  std::vector<std::unique_ptr<StaticCtrl>> texts;
  for (int i = 0; i < 3; ++i) {
    texts.push_back(std::make_unique<StaticCtrl>(window, 0, i * 30, 240, i * 30 + 30));
    texts.back()->SetFont(font.get());
    texts.back()->SetText(L"Downloading 42%");
  }
  platform::PumpPendingMessages();  // the first paint, of showing the window
  g_paints = 0;
  platform::Bitmap frame(240, 90);
  std::atomic<int> frames{0};
  PaintThread painter;
  painter.Start(
      [&] {
        auto memory = platform::DrawContext::ForBitmap(frame);
        memory->FillSolidRect(RECT{0, 0, 240, 90}, platform::RGB(255, 255, 255));
        for (auto& text : texts) text->Draw(memory.get());
        if (auto dc = platform::GetDC(window)) dc->BitBlt(0, 0, 240, 90, &frame, 0, 0);
        frames.fetch_add(1);
      },
      10ms);
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return frames.load() >= 30; }, 20000));
  painter.Join();
  platform::PumpPendingMessages();
  EXPECT_LE(g_paints, 1) << "after " << frames.load() << " frames";
  platform::DestroyWindow(window);
}

}  // namespace
}  // namespace ui
