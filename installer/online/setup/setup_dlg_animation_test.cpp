// The installation animation: the frame of each phase, and the working page's painter showing
// the render thread's frames (the ripple reveal with the installation percentage in white on
// it), on the headless window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "installer/online/setup/setup_window_test_fixture.h"

namespace setup {
namespace {

using testing_support::SetupWindowTest;

constexpr int kPictureLeft = 156;
constexpr int kPictureTop = 24;

std::unique_ptr<platform::Bitmap> Load(int id) {
  auto bitmap = platform::LoadBitmapResource(id);
  EXPECT_NE(bitmap, nullptr) << "picture " << id;
  return bitmap;
}

// Pixels of picture (at left, top of frame) that differ from the frame; those equal to skip in
// the picture are not compared.
int Mismatches(const platform::Bitmap& frame, const platform::Bitmap& picture, int left, int top,
               std::optional<std::uint32_t> skip = std::nullopt) {
  int mismatches = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint32_t pixel = picture.Pixel(x, y);
      if (skip && (pixel & 0x00FFFFFFu) == (*skip & 0x00FFFFFFu)) continue;
      if (left + x >= frame.width()) continue;
      if (frame.Pixel(left + x, top + y) != pixel) ++mismatches;
    }
  }
  return mismatches;
}

TEST_F(SetupWindowTest, EachPhaseHasItsFrame) {
  platform::Bitmap frame(1, 1);
  auto product = Load(190), on_white = Load(132), finished = Load(133);
  struct Case {
    int phase;
    const platform::Bitmap* picture;
    int left;
    std::uint32_t corner;
  } cases[] = {
      {4, product.get(), kPictureLeft, 0xFFFFFFFFu},            // preparing and downloading
      {0, on_white.get(), kPictureLeft, 0xFFFFFFFFu},           // any other phase
      {5, on_white.get(), kPictureLeft, 0xFFFFFFFFu},
      {3, finished.get(), kPictureLeft + 50, 0xFF7E2342u},      // finished: moved right
  };
  for (const Case& c : cases) {
    dlg_->RenderAnimationFrame(c.phase, 0, 0, frame);
    ASSERT_EQ(frame.width(), W);
    ASSERT_EQ(frame.height(), H);
    EXPECT_EQ(frame.Pixel(0, 0), c.corner) << "phase " << c.phase;
    EXPECT_EQ(frame.Pixel(W - 1, H - 1), c.corner) << "phase " << c.phase;
    const std::optional<std::uint32_t> skip =
        c.phase == 3 ? std::optional<std::uint32_t>(0xFF7E2342u) : std::nullopt;
    EXPECT_EQ(Mismatches(frame, *c.picture, c.left, kPictureTop, skip), 0) << "phase " << c.phase;
  }
}

// Paints until check holds for the window's frame (each paint may take the next frame); the
// frame it held for, or null.
std::unique_ptr<platform::Bitmap> PaintUntil(const std::function<std::unique_ptr<platform::Bitmap>()>& paint,
                                             const std::function<bool(const platform::Bitmap&)>& check) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    // The render thread may be asking the window's thread (this one) for the working page.
    platform::PumpPendingMessages();
    auto frame = paint();
    if (frame && check(*frame)) return frame;
  }
  return nullptr;
}

class SetupAnimationThreads : public SetupWindowTest {
 protected:
  void StartInstalling(int phase, int progress) {
    dlg_->HideOptionControls();
    dlg_->e_install_.store(1);
    dlg_->download_finished_.store(true);
    dlg_->UpdateCtrlStatus(1);
    dlg_->phase_.store(phase);
    dlg_->install_progress_.store(progress);
    dlg_->StartRenderThread();
  }
  void TearDown() override {
    dlg_->StopRenderThread();
    SetupWindowTest::TearDown();
  }
  std::unique_ptr<platform::Bitmap> PaintUntil(const std::function<bool(const platform::Bitmap&)>& check) {
    return setup::PaintUntil([this] { return PaintedFrame(); }, check);
  }
};

TEST_F(SetupAnimationThreads, TheRippleRevealsTheColouredBackgroundFromTheBottomCentre) {
  StartInstalling(2, 0);  // no progress: the disc stops at 15 pixels
  auto background = Load(185);
  const int cx = W / 2, cy = H - 50;
  auto frame = PaintUntil([&](const platform::Bitmap& f) {
    return f.Pixel(cx, cy - 13) == background->Pixel(cx, cy - 13);
  });
  ASSERT_NE(frame, nullptr) << "the disc never grew";
  EXPECT_EQ(frame->Pixel(cx, cy), background->Pixel(cx, cy));
  EXPECT_EQ(frame->Pixel(cx + 10, cy), background->Pixel(cx + 10, cy));
  EXPECT_NE(frame->Pixel(cx, cy - 30), background->Pixel(cx, cy - 30)) << "outside the disc";
  // The emblem on white stays above the disc until the disc reaches it.
  auto on_white = Load(132);
  EXPECT_EQ(Mismatches(*frame, *on_white, kPictureLeft, kPictureTop, 0xFFFFFFFFu), 0);
}

// The installation percentage is drawn in white: once the disc of the coloured background
// has grown under it, it can be read.
TEST_F(SetupAnimationThreads, ThePercentageIsWhiteOnTheRevealedBackground) {
  StartInstalling(1, 1000);
  dlg_->install_progress_.store(420);
  const RECT text{W / 2 - 50, H - 80, W / 2 + 50, H - 20};
  auto background = Load(185);
  auto frame = PaintUntil([&](const platform::Bitmap& f) {
    // The disc covers the text's box when its corners show the background.
    return f.Pixel(text.left + 3, text.top + 3) == background->Pixel(text.left + 3, text.top + 3) &&
           f.Pixel(text.right - 4, text.top + 3) == background->Pixel(text.right - 4, text.top + 3);
  });
  ASSERT_NE(frame, nullptr);
  int white = 0;
  for (int y = text.top; y < text.bottom; ++y)
    for (int x = text.left; x < text.right; ++x) white += frame->Pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_GT(white, 20) << "the white digits of \"42%\"";
  EXPECT_EQ(frame->Pixel(text.left + 15, text.bottom - 10), background->Pixel(text.left + 15, text.bottom - 10))
      << "left of the digits, inside the disc";
}

// A failed download ends the render thread; the retry's install button starts a new one.
TEST_F(SetupAnimationThreads, ARetryAfterAFailedDownloadAnimatesAgain) {
  StartInstalling(4, 0);
  auto product = Load(190);
  auto has_product = [&](const platform::Bitmap& f) { return Mismatches(f, *product, kPictureLeft, kPictureTop) == 0; };
  ASSERT_NE(PaintUntil(has_product), nullptr);
  dlg_->e_install_.store(3);
  // The thread sees the failure and ends (a frame it waits to hand over is let go).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (dlg_->render_thread_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(dlg_->render_thread_running());
  dlg_->e_install_.store(1);
  dlg_->phase_.store(2);
  dlg_->StartRenderThread();
  auto background = Load(185);
  const int cx = W / 2, cy = H - 50;
  EXPECT_NE(PaintUntil([&](const platform::Bitmap& f) { return f.Pixel(cx, cy) == background->Pixel(cx, cy); }),
            nullptr)
      << "no new frames after the retry";
}

TEST_F(SetupWindowTest, TheRenderThreadsPageRequestLeavesAPageTheControllerChose) {
  dlg_->HideOptionControls();
  dlg_->e_install_.store(3);
  dlg_->UpdateCtrlStatus(3);
  ASSERT_TRUE(dlg_->install_button()->IsVisible());
  platform::SendMessage(window_, SetupDlg::kShowWorkingPageMessage, 0, 0);
  EXPECT_TRUE(dlg_->install_button()->IsVisible()) << "the failed page keeps its retry button";
  dlg_->e_install_.store(1);
  platform::SendMessage(window_, SetupDlg::kShowWorkingPageMessage, 0, 0);
  EXPECT_FALSE(dlg_->install_button()->IsVisible()) << "the working page has no button";
}

}  // namespace
}  // namespace setup
