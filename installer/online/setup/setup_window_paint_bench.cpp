// How long the setup window takes to compose and show one full 622 × 405 frame of each page
// (the paint thread repaints every 10 ms while working), and to render one frame of the
// installation animation. Headless: the frame goes to the window's back buffer, and each page's
// frame is then copied to a surface of the window's size as the window's draw handler copies
// it to the screen (CopyWindowPicture), so a frame's figure is what showing it costs.
#include <benchmark/benchmark.h>

#include <memory>

#include "installer/online/setup/setup_window_preview.h"
#include "ui/skin_resources.h"

namespace {

using setup::SetupWindowPreview;

// The window without its paint thread, on the headless GUI.
class Window {
 public:
  Window() {
    platform::InitGui(platform::GuiMode::kHeadless);
    dlg_ = std::make_unique<SetupWindowPreview>(L"/opt/Corvanta/Quillar", false);
    window_ = dlg_->CreateModeless(ui::kSetupDialogTemplate, nullptr);
  }
  ~Window() {
    dlg_->StopRenderThread();
    platform::DestroyWindow(window_);
  }
  SetupWindowPreview& dlg() { return *dlg_; }
  // Composes a frame as the window's paint does and copies it to the window's surface.
  void PaintAndShow() {
    dlg_->OnPaint();
    benchmark::DoNotOptimize(platform::CopyWindowPicture(window_));
  }

 private:
  std::unique_ptr<SetupWindowPreview> dlg_;
  platform::HWND window_ = nullptr;
};

void BM_SetupFrameReady(benchmark::State& state) {
  Window w;
  for (auto _ : state) w.PaintAndShow();
}
BENCHMARK(BM_SetupFrameReady)->Unit(benchmark::kMicrosecond);

// The download view at 37 %: the clock wipe, the bottom band, speed, percentage and status.
void BM_SetupFrameDownloadView(benchmark::State& state) {
  Window w;
  w.dlg().HideOptionControls();
  w.dlg().e_install_.store(1);
  w.dlg().download_total_.store(256 << 20);
  w.dlg().download_pos_.store((256 << 20) / 100 * 37);
  for (auto _ : state) w.PaintAndShow();
}
BENCHMARK(BM_SetupFrameDownloadView)->Unit(benchmark::kMicrosecond);

// The paint thread's period on the download view while nothing it shows changes (between two
// steps of the wipe, at a steady speed): the figures are handed on, no frame is composed.
void BM_SetupDownloadViewUnchangedPeriod(benchmark::State& state) {
  Window w;
  w.dlg().HideOptionControls();
  w.dlg().e_install_.store(1);
  w.dlg().download_total_.store(256 << 20);
  w.dlg().download_pos_.store((256 << 20) / 100 * 37);
  w.dlg().PaintFromThread();
  for (auto _ : state) w.dlg().PaintFromThread();
}
BENCHMARK(BM_SetupDownloadViewUnchangedPeriod)->Unit(benchmark::kMicrosecond);

// The working page while the installer runs: the painter takes the render thread's newest
// frame, draws the percentage and the controls (the frame's rendering is measured below).
void BM_SetupFrameInstalling(benchmark::State& state) {
  Window w;
  w.dlg().HideOptionControls();
  w.dlg().e_install_.store(1);
  w.dlg().download_finished_.store(true);
  w.dlg().UpdateCtrlStatus(1);
  w.dlg().phase_.store(1);
  w.dlg().install_progress_.store(420);
  w.dlg().StartRenderThread();
  for (auto _ : state) w.PaintAndShow();
  w.dlg().StopRenderThread();
}
BENCHMARK(BM_SetupFrameInstalling)->Unit(benchmark::kMicrosecond);

void BM_SetupFrameFinished(benchmark::State& state) {
  Window w;
  w.dlg().HideOptionControls();
  w.dlg().download_finished_.store(true);
  w.dlg().e_install_.store(2);
  w.dlg().UpdateCtrlStatus(2);
  for (auto _ : state) w.PaintAndShow();
}
BENCHMARK(BM_SetupFrameFinished)->Unit(benchmark::kMicrosecond);

void BM_SetupFrameFailed(benchmark::State& state) {
  Window w;
  w.dlg().HideOptionControls();
  w.dlg().e_install_.store(3);
  w.dlg().UpdateCtrlStatus(3);
  for (auto _ : state) w.PaintAndShow();
}
BENCHMARK(BM_SetupFrameFailed)->Unit(benchmark::kMicrosecond);

// One animation frame of the render thread by phase (1: the ripple reveal, 3: the finished
// emblem, 4: the product picture on white).
void BM_SetupAnimationFrame(benchmark::State& state) {
  Window w;
  const int phase = static_cast<int>(state.range(0));
  platform::Bitmap frame(622, 405);
  std::uint64_t now = 0;
  for (auto _ : state) {
    w.dlg().RenderAnimationFrame(phase, 420, now, frame);
    now += 10;
  }
}
BENCHMARK(BM_SetupAnimationFrame)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
