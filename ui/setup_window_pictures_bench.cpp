// The setup window's moving pictures alone: the clock wipe of the download view at a few
// percentages, and one frame of the ripple reveal with its rings.
#include <benchmark/benchmark.h>

#include "platform/gui_window.h"
#include "ui/clock_wipe.h"
#include "ui/ripple_reveal.h"
#include "ui/skin_resources.h"

namespace {

void BM_ClockWipe(benchmark::State& state) {
  const auto before = platform::LoadBitmapResource(ui::kBmpProduct);
  const auto after = platform::LoadBitmapResource(ui::kBmpProductDone);
  if (!before || !after) {
    state.SkipWithError("pictures 190 and 183 are missing");
    return;
  }
  platform::Bitmap frame(622, 405);
  const int percent = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ui::ComposeClockWipe(*before, *after, percent, frame, 156, 24);
    benchmark::DoNotOptimize(frame.pixels());
  }
}
BENCHMARK(BM_ClockWipe)->Arg(12)->Arg(37)->Arg(62)->Arg(87)->Unit(benchmark::kMicrosecond);

// A ripple frame 3 s into the installation: five rings, the disc at radius 200 and growing.
void BM_RippleFrame(benchmark::State& state) {
  const auto picture = platform::LoadBitmapResource(ui::kBmpProductOnWhite);
  const auto background = platform::LoadBitmapResource(ui::kBmpColorBackground);
  ui::RippleReveal reveal(622, 405, picture.get(), 156, 24, background.get());
  platform::Bitmap frame(622, 405);
  std::uint64_t now = 0;
  for (; now <= 3000; now += 100) reveal.Render(1000, now, frame);
  reveal.SetRadius(200);
  for (auto _ : state) {
    reveal.Render(1000, now, frame);
    now += 10;
    if (reveal.radius() > 300) reveal.SetRadius(200);
    benchmark::DoNotOptimize(frame.pixels());
  }
  state.counters["rings"] = static_cast<double>(reveal.ring_count());
}
BENCHMARK(BM_RippleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
