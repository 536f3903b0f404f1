// How long the skinned windows take to compose a frame: the message box's full 480 × 225
// frame (fills, title, icon, wrapped message, buttons) and the setup window's shadow picture.
#include <benchmark/benchmark.h>

#include "platform/gui_window.h"
#include "ui/shadow_bitmap.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"

namespace {

void BM_SkinMessageBoxFrame(benchmark::State& state) {
  platform::InitGui(platform::GuiMode::kHeadless);
  ui::SkinMessageBox box(ui::SkinMessageBox::kWarningIcon);
  box.SetLayoutKind(ui::SkinMessageBox::kTwoButtons);
  box.SetTexts(L"Quillar", L"Are you sure to cancel the process? If so, the installation will be stopped.", L"Yes",
               L"No");
  const platform::HWND window = box.CreateModeless(ui::kMessageBoxTemplate, nullptr);
  for (auto _ : state) box.OnPaint();
  platform::DestroyWindow(window);
}
BENCHMARK(BM_SkinMessageBoxFrame)->Unit(benchmark::kMicrosecond);

void BM_ShadowMakeBitmapSetupWindow(benchmark::State& state) {
  const ui::ShadowStyle style;
  for (auto _ : state) {
    platform::Bitmap pixels(622 + 60, 405 + 60);
    ui::ShadowMakeBitmap(pixels, 622, 405, style);
    benchmark::DoNotOptimize(pixels.pixels());
  }
}
BENCHMARK(BM_ShadowMakeBitmapSetupWindow)->Unit(benchmark::kMillisecond);

}  // namespace
