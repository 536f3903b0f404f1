// SetupDlg's installation animation: the render thread that draws one frame for the current
// phase and hands it to the working page's painter through two buffers (ui::AnimationFrames).
// While the installer runs (phases 1 and 2) the frame is the ripple reveal of the coloured
// background; when it has finished (3) the finished emblem on its colour; while preparing and
// downloading (4) the product picture on white; any other phase the emblem on white.
#include <thread>

#include "core/log.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/clock.h"
#include "platform/gui_window.h"
#include "ui/animation_frames.h"
#include "ui/ripple_reveal.h"
#include "ui/setup_window_frame.h"
#include "ui/skin_resources.h"

namespace setup {
namespace {

constexpr int W = SetupDlg::kDesignWidth;
constexpr int H = SetupDlg::kDesignHeight;
constexpr int kPictureLeft = W / 2 - 311 / 2;
constexpr int kPictureTop = (H - 50 - 311) / 2 + 2;
// The finished emblem sits this far right of the product picture's place.
constexpr int kFinishedShift = 50;
constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;
constexpr std::uint32_t kFinishedColour = 0xFF7E2342u;
// Phases that show a still picture wait this long after their frame.
constexpr auto kStillPause = std::chrono::milliseconds(300);

void Fill(platform::Bitmap& frame, std::uint32_t pixel) {
  std::fill(frame.pixels(), frame.pixels() + frame.pixel_count(), pixel);
}

bool IsRipplePhase(int phase) { return phase == 1 || phase == 2; }
bool IsStillPhase(int phase) { return phase != 1 && phase != 2 && phase != 3; }

}  // namespace

void SetupDlg::StartRenderThread() {
  std::lock_guard<std::mutex> lock(render_mutex_);
  if (render_running_.load()) return;
  // A thread that ended with a failed download is done; a retry starts a new one.
  if (render_thread_.joinable()) render_thread_.join();
  render_stop_.store(false);
  render_running_.store(true);
  render_thread_ = std::thread([this] {
    RenderLoop();
    render_running_.store(false);
  });
}

void SetupDlg::StopRenderThread() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(render_mutex_);
    render_stop_.store(true);
    thread.swap(render_thread_);
  }
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
    return;
  }
  // The render thread may be asking the window's thread to show the working page.
  platform::JoinDispatching(thread);
}

bool SetupDlg::RenderShouldStop() const {
  return render_stop_.load() || closing_.load() || e_install_.load() == 3;
}

void SetupDlg::RenderLoop() {
  platform::Bitmap frame(W, H);
  int previous_phase = 0;
  bool first = true;
  while (!RenderShouldStop()) {
    const int phase = phase_.load();
    // A still phase brings the working page's controls once, when it begins.
    if (IsStillPhase(phase) && (first || phase != previous_phase) && window_ != nullptr) {
      platform::SendMessage(window_, kShowWorkingPageMessage, 0, 0);
    }
    first = false;
    previous_phase = phase;
    RenderAnimationFrame(phase, install_progress_.load(), platform::GetTickCount64(), frame);
    if (!animation_frames_.Publish(frame, [this] { return RenderShouldStop(); })) break;
    if (IsStillPhase(phase)) {
      const auto until = std::chrono::steady_clock::now() + kStillPause;
      while (!RenderShouldStop() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(ui::AnimationFrames::kPollPeriod * 10);
      }
    }
  }
}

void SetupDlg::RenderAnimationFrame(int phase, int progress, std::uint64_t now_ms, platform::Bitmap& frame) {
  if (frame.width() != W || frame.height() != H) frame.Resize(W, H);
  if (IsRipplePhase(phase)) {
    if (!ripple_) {
      ripple_ = std::make_unique<ui::RippleReveal>(W, H, Picture(ui::kBmpProductOnWhite), kPictureLeft, kPictureTop,
                                                   Picture(ui::kBmpColorBackground));
    }
    ripple_->Render(progress, now_ms, frame);
    return;
  }
  if (phase == 3) {
    Fill(frame, kFinishedColour);
    if (const platform::Bitmap* emblem = Picture(ui::kBmpProductFinished)) {
      const int left = kPictureLeft + kFinishedShift;
      for (int row = 0; row < emblem->height(); ++row) {
        for (int column = 0; column < emblem->width(); ++column) {
          const std::uint32_t pixel = emblem->Pixel(column, row);
          if ((pixel & 0x00FFFFFFu) == (kFinishedColour & 0x00FFFFFFu)) continue;
          if (left + column < W && kPictureTop + row < H) frame.SetPixel(left + column, kPictureTop + row, pixel);
        }
      }
    }
    return;
  }
  Fill(frame, kWhitePixel);
  const int picture_id = phase == 4 ? ui::kBmpProduct : ui::kBmpProductOnWhite;
  if (const platform::Bitmap* picture = Picture(picture_id)) ui::CopyPicture(frame, *picture, kPictureLeft, kPictureTop);
}

void SetupDlg::ShowWorkingPageIfWorking() {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  // A page the controller chose meanwhile (failed, finished) stays.
  if (e_install_.load() == 1) SetPageLocked(1);
}

}  // namespace setup
