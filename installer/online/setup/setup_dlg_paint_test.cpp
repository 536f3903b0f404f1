// The setup window's page painters, read back from the window's frame without a display: the
// pictures at their places, the bands and texts in their colours, the install-path box left
// alone, and the paint thread drawing what WM_PAINT draws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "core/product_config_helpers.h"
#include "installer/online/setup/setup_window_test_fixture.h"
#include "ui/ui_test_support.h"

namespace setup {
namespace {

using testing_support::SetupWindowTest;

constexpr std::uint32_t kStripPixel = 0xFFF7FBFDu;
constexpr std::uint32_t kPanelPixel = 0xFFFCFEFFu;
constexpr int kPictureLeft = 156;
constexpr int kPictureTop = 24;

// Pixels of frame in the rows [top, bottom) of the picture's place that differ from picture.
int PictureMismatches(const platform::Bitmap& frame, const platform::Bitmap& picture, int top, int bottom) {
  int mismatches = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (frame.Pixel(kPictureLeft + x, kPictureTop + y) != picture.Pixel(x, y)) ++mismatches;
    }
  }
  return mismatches;
}

// The same over columns [left, right) of those rows.
int PictureMismatches(const platform::Bitmap& frame, const platform::Bitmap& picture, int left, int right, int top,
                      int bottom) {
  int mismatches = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (frame.Pixel(kPictureLeft + x, kPictureTop + y) != picture.Pixel(x, y)) ++mismatches;
    }
  }
  return mismatches;
}

std::unique_ptr<platform::Bitmap> Load(int id) {
  auto bitmap = platform::LoadBitmapResource(id);
  EXPECT_NE(bitmap, nullptr) << "picture " << id;
  return bitmap;
}

// How many pixels of AREA differ between two pictures.
int PixelsThatDiffer(const platform::Bitmap& a, const platform::Bitmap& b, const RECT& area) {
  int differ = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) differ += a.Pixel(x, y) != b.Pixel(x, y);
  return differ;
}

// How many pixels of what the window shows now differ from the frame WM_PAINT then composes.
int DifferenceFromWmPaint(platform::HWND window) {
  auto shown = platform::CopyWindowBuffer(window);
  platform::InvalidateRect(window, nullptr, false);
  platform::UpdateWindow(window);
  auto painted = platform::CopyWindowBuffer(window);
  return PixelsThatDiffer(*painted, *shown, RECT{0, 0, SetupDlg::kDesignWidth, SetupDlg::kDesignHeight});
}

// A change to what a page shows.
struct ViewChange {
  const char* what;
  std::function<void()> apply;
};

// The paint thread composes the page the window shows only when what it shows changed: a window
// scribbled over keeps the scribble through passes of paint_from_thread while nothing changes,
// shows exactly the frame WM_PAINT draws after each change, and keeps a scribble again until the
// next change.
void ExpectComposedOnlyWhenChanged(platform::HWND window, const std::function<void()>& paint_from_thread,
                                   const std::vector<ViewChange>& changes) {
  const std::uint32_t black = platform::ColorToPixel(0);
  const RECT all{0, 0, SetupDlg::kDesignWidth, SetupDlg::kDesignHeight};
  auto scribble = [&] { platform::GetDC(window)->FillSolidRect(all, 0); };
  auto scribbled = [&] { return platform::CopyWindowBuffer(window)->Pixel(5, all.bottom - 60) == black; };
  scribble();
  paint_from_thread();
  paint_from_thread();
  EXPECT_TRUE(scribbled()) << "an unchanged page was composed again";
  for (const ViewChange& c : changes) {
    SCOPED_TRACE(c.what);
    scribble();
    c.apply();
    paint_from_thread();
    ASSERT_FALSE(scribbled()) << "the changed page was not composed";
    EXPECT_EQ(DifferenceFromWmPaint(window), 0);
    scribble();
    paint_from_thread();
    EXPECT_TRUE(scribbled()) << "the page was composed again after the change was shown";
  }
}

// The pixel of area farthest from background (the core of drawn text), or 0 when there is none.
std::uint32_t InkPixel(const platform::Bitmap& frame, const RECT& area, std::uint32_t background) {
  auto distance = [](std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d;
  };
  std::uint32_t ink = 0;
  int best = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const int d = distance(frame.Pixel(x, y), background);
      if (d > best) {
        best = d;
        ink = frame.Pixel(x, y);
      }
    }
  }
  return ink;
}

// Whether two colours are within tolerance on every channel.
bool Near(std::uint32_t pixel, COLORREF colour, int tolerance) {
  const std::uint32_t expected = platform::ColorToPixel(colour);
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

TEST_F(SetupWindowTest, ThePicturesDifferWhereThePagesAreCompared) {
  // Otherwise the checks below could not tell the pages' pictures apart.
  auto product = Load(190), on_white = Load(132), faded = Load(182);
  for (const auto& [a, b] : {std::pair{product.get(), on_white.get()}, std::pair{product.get(), faded.get()},
                             std::pair{on_white.get(), faded.get()}}) {
    EXPECT_GT(PixelsThatDiffer(*a, *b, RECT{0, 190, 311, 300}), 0);
  }
}

TEST_F(SetupWindowTest, TheReadyPageShowsTheProductTheButtonAndTheBottomBand) {
  auto frame = PaintedFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->height(), H);
  auto product = Load(190), logo = Load(138), background = Load(191);
  // Below the logo, the product picture is shown as it is.
  EXPECT_EQ(PictureMismatches(*frame, *product, 26, 276), 0);
  EXPECT_EQ(frame->Pixel(10, 10), logo->Pixel(10, 10));
  EXPECT_EQ(frame->Pixel(40, 200), background->Pixel(40, 200));
  EXPECT_EQ(frame->Pixel(5, H - 60), kStripPixel);
  // The install button: a 2-pixel border of the scheme's first border colour around its face.
  const RECT button = dlg_->install_button()->GetRect().Rect();
  EXPECT_EQ(frame->Pixel(button.left, button.top + 20), platform::ColorToPixel(core::GetThemeColors()[4]));
  EXPECT_EQ(frame->Pixel(button.left + 4, button.top + 4), platform::ColorToPixel(core::GetThemeColors()[8]));
  // Its text, in the scheme's normal text colour.
  EXPECT_TRUE(
      Near(InkPixel(*frame, button, platform::ColorToPixel(core::GetThemeColors()[8])), core::GetThemeColors()[0], 48));
  // The close button's picture at the top right.
  auto close = Load(140);
  EXPECT_EQ(frame->Pixel(W - 22 + 8, 10), close->Pixel(8, 10));
}

TEST_F(SetupWindowTest, TheOpenPanelIsPaintedAroundTheInstallPathBox) {
  Click(dlg_->custom_toggle());
  ASSERT_EQ(WindowHeight(), H + 175);
  const RECT box = dlg_->install_path_box()->GetRect();
  constexpr std::uint32_t kSentinel = 0xFF010203u;
  platform::GetDC(window_)->FillSolidRect(box, platform::PixelToColor(kSentinel));

  auto frame = PaintedFrame();
  ASSERT_EQ(frame->height(), H + 175);
  int painted_over = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) painted_over += frame->Pixel(x, y) != kSentinel;
  EXPECT_EQ(painted_over, 0);
  // Everything around it is the frame: the panel background, the folder button beside it.
  EXPECT_EQ(frame->Pixel(box.left - 1, box.top + 5), kPanelPixel);
  EXPECT_EQ(frame->Pixel(box.left + 5, box.top - 1), kPanelPixel);
  EXPECT_EQ(frame->Pixel(box.left + 5, box.bottom), kPanelPixel);
  EXPECT_EQ(frame->Pixel(600, H + 170), kPanelPixel);
  auto folder = Load(171);
  EXPECT_EQ(frame->Pixel(box.right + 10, box.top + 10), folder->Pixel(10, 10));
  // The option texts in grey, the links in blue.
  EXPECT_TRUE(
      Near(InkPixel(*frame, dlg_->desktop_box()->GetTextRect(), kPanelPixel), platform::RGB(0x77, 0x77, 0x77), 40));
  EXPECT_TRUE(
      Near(InkPixel(*frame, dlg_->licence_link()->GetRect().Rect(), kPanelPixel), platform::RGB(0x19, 0x8C, 0xE5), 48));

  // Closed again, the whole frame is shown.
  Click(dlg_->custom_toggle());
  frame = PaintedFrame();
  EXPECT_EQ(frame->height(), H);
}

TEST_F(SetupWindowTest, TheDownloadViewShowsItsTextsByProgress) {
  dlg_->HideOptionControls();
  dlg_->e_install_.store(1);
  dlg_->UpdateCtrlStatus(1);
  const core::AccentColors page = core::GetAccentColors();
  const RECT speed_area{20, H - 47, 120, H - 27};
  const RECT percent_area{W - 120, H - 47, W - 20, H - 27};
  const RECT centre_area{W / 2 - 150, H - 47, W / 2 + 150, H - 27};
  // The picture's lower-left and upper-right quarters: the wipe turns the product picture
  // (190) into its second look (183) clockwise from the bottom centre.
  enum Look { kFirst, kSecond };
  struct Case {
    std::int64_t downloaded, total;
    bool figures;
    std::wstring percent;
    Look lower_left, upper_right;
  };
  const Case cases[] = {
      {0, 0, false, L"", kFirst, kFirst},             // text 49: nothing known yet
      {0, 1000, false, L"", kFirst, kFirst},          // text 48: the size is known
      {370, 1000, true, L"37%", kSecond, kFirst},     // speed, percentage and text 54
      {1000, 1000, false, L"", kSecond, kSecond},     // all there: being checked
  };
  auto product = Load(190);
  auto done = Load(183);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.downloaded) + " of " + std::to_string(c.total));
    dlg_->download_pos_.store(c.downloaded);
    dlg_->download_total_.store(c.total);
    auto frame = PaintedFrame();
    const platform::Bitmap& lower_left = c.lower_left == kFirst ? *product : *done;
    const platform::Bitmap& upper_right = c.upper_right == kFirst ? *product : *done;
    EXPECT_EQ(PictureMismatches(*frame, lower_left, 0, 156, 156, 311), 0) << "lower-left quarter";
    EXPECT_EQ(PictureMismatches(*frame, upper_right, 157, 311, 0, 154), 0) << "upper-right quarter";
    EXPECT_EQ(dlg_->percent_text(), c.percent);
    EXPECT_EQ(dlg_->speed_text().empty(), !c.figures);
    EXPECT_TRUE(Near(InkPixel(*frame, centre_area, kStripPixel), page[0], 48));
    EXPECT_EQ(InkPixel(*frame, speed_area, kStripPixel) != 0, c.figures);
    EXPECT_EQ(InkPixel(*frame, percent_area, kStripPixel) != 0, c.figures);
    if (c.figures) {
      EXPECT_EQ(dlg_->speed_text(), L"0Byte/s");  // no second has passed
      EXPECT_TRUE(Near(InkPixel(*frame, percent_area, kStripPixel), page[0], 48));
    }
    // The close button stays while downloading; nothing else of the paint list is drawn.
    auto close = Load(140);
    EXPECT_EQ(frame->Pixel(W - 22 + 8, 10), close->Pixel(8, 10));
  }
}

// The paint thread composes the download view only when something it shows has changed: a
// window scribbled over keeps the scribble while nothing changes, and gets the frame WM_PAINT
// draws as soon as the wipe, a text or the close button's look changes.
TEST_F(SetupWindowTest, ThePaintThreadComposesTheDownloadViewOnlyWhenWhatItShowsChanges) {
  dlg_->HideOptionControls();
  dlg_->e_install_.store(1);
  dlg_->UpdateCtrlStatus(1);
  dlg_->download_total_.store(1000);
  dlg_->download_pos_.store(370);
  dlg_->PaintFromThread();
  const RECT close = dlg_->close_button()->GetRect().Rect();
  const LPARAM on_close = platform::MAKELPARAM((close.left + close.right) / 2, (close.top + close.bottom) / 2);
  ExpectComposedOnlyWhenChanged(
      window_, [&] { dlg_->PaintFromThread(); },
      {
          {"the wipe advances", [&] { dlg_->download_pos_.store(380); }},
          {"the pointer is on the close button",
           [&] { platform::SendMessage(window_, platform::WM_MOUSEMOVE, 0, on_close); }},
          {"the pointer leaves it",
           [&] { platform::SendMessage(window_, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(5, 5)); }},
          {"the download is being checked", [&] { dlg_->download_pos_.store(1000); }},
      });
}

// The same for the ready page under its countdown: between two ticks, with the pointer still,
// the paint thread neither composes it again nor copies it to the display; a tick's text, the
// pointer on or off the install button and the options panel opening each bring the frame
// WM_PAINT draws.
TEST_F(SetupWindowTest, ThePaintThreadComposesTheReadyPageOnlyWhenWhatItShowsChanges) {
  // What a countdown tick changes on the page: the status line's text.
  int left = 30;
  auto tick = [&] { dlg_->SetStatusText(SetupDlg::CountdownText(left--)); };
  tick();
  dlg_->PaintFromThread();
  const RECT install = dlg_->install_button()->GetRect().Rect();
  const LPARAM on_install =
      platform::MAKELPARAM((install.left + install.right) / 2, (install.top + install.bottom) / 2);
  ExpectComposedOnlyWhenChanged(
      window_, [&] { dlg_->PaintFromThread(); },
      {
          {"the countdown ticks", tick},
          {"the pointer is on the install button",
           [&] { platform::SendMessage(window_, platform::WM_MOUSEMOVE, 0, on_install); }},
          {"the pointer leaves it",
           [&] { platform::SendMessage(window_, platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(5, 5)); }},
          {"the options are shown", [&] { dlg_->custom_toggle()->SetCheck(1); }},
      });
}

TEST_F(SetupWindowTest, AfterTheDownloadTheWorkingPageShowsTheEmblemOnWhite) {
  dlg_->HideOptionControls();
  dlg_->e_install_.store(1);
  dlg_->download_finished_.store(true);
  dlg_->UpdateCtrlStatus(1);
  auto frame = PaintedFrame();
  auto on_white = Load(132);
  EXPECT_EQ(PictureMismatches(*frame, *on_white, 0, 311), 0);
  // No close button once the download has finished.
  auto background = Load(191);
  EXPECT_EQ(frame->Pixel(W - 22 + 8, 10), background->Pixel(W - 22 + 8, 10));
}

TEST_F(SetupWindowTest, TheFinishedPageShowsTheColouredBackgroundAndATextButton) {
  dlg_->HideOptionControls();
  dlg_->download_finished_.store(true);
  dlg_->UpdateCtrlStatus(1);
  dlg_->e_install_.store(2);
  dlg_->UpdateCtrlStatus(2);
  auto frame = PaintedFrame();
  auto background = Load(185), logo = Load(139), close = Load(148);
  EXPECT_EQ(PixelsThatDiffer(*frame, *background, RECT{220, 60, 600, 300}), 0);
  EXPECT_EQ(frame->Pixel(10, 10), logo->Pixel(10, 10));
  EXPECT_EQ(frame->Pixel(W - 22 + 8, 10), close->Pixel(8, 10));
  // The button has no face: the band shows through around its text, which is blue (its normal
  // look, although it was disabled on the working page and the mouse has not moved since).
  const RECT button = dlg_->install_button()->GetRect().Rect();
  EXPECT_EQ(frame->Pixel(button.left + 2, button.top + 2), kStripPixel);
  EXPECT_TRUE(Near(InkPixel(*frame, button, kStripPixel), platform::RGB(0x00, 0x53, 0xBF), 48));
}

TEST_F(SetupWindowTest, TheFailedPageShowsTheFadedPictureTheMessageAndTryAgain) {
  dlg_->HideOptionControls();
  dlg_->e_install_.store(3);
  dlg_->UpdateCtrlStatus(1);
  dlg_->UpdateCtrlStatus(3);
  auto frame = PaintedFrame();
  auto faded = Load(182);
  // Below the message the faded picture is untouched.
  EXPECT_EQ(PictureMismatches(*frame, *faded, 170, 311), 0);
  const RECT message{30, kPictureTop + 80, W - 30, kPictureTop + 160};
  EXPECT_TRUE(Near(InkPixel(*frame, message, 0xFFFFFFFFu), core::GetAccentColors()[3], 40));
  // "Try Again" in the button's normal look, although the working page disabled it.
  const RECT button = dlg_->install_button()->GetRect().Rect();
  EXPECT_EQ(frame->Pixel(button.left, button.top + 20), platform::ColorToPixel(core::GetThemeColors()[4]));
  EXPECT_EQ(frame->Pixel(button.left + 4, button.top + 4), platform::ColorToPixel(core::GetThemeColors()[8]));
  EXPECT_EQ(dlg_->install_button()->GetText(), L"Try Again");
}

TEST_F(SetupWindowTest, ThePaintThreadAndWmPaintDrawTheSameFrame) {
  dlg_->StartPaintThread();
  std::unique_ptr<platform::Bitmap> threaded;
  for (int i = 0; i < 200; ++i) {
    threaded = platform::CopyWindowBuffer(window_);
    if (threaded && threaded->Pixel(5, H - 60) == kStripPixel) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  dlg_->StopPaintThread();
  ASSERT_EQ(threaded->Pixel(5, H - 60), kStripPixel) << "the paint thread never painted";

  platform::GetDC(window_)->FillSolidRect(RECT{0, 0, W, H}, 0);
  platform::InvalidateRect(window_, nullptr, false);
  platform::UpdateWindow(window_);
  auto painted = platform::CopyWindowBuffer(window_);
  EXPECT_EQ(PixelsThatDiffer(*painted, *threaded, RECT{0, 0, W, H}), 0);
}

TEST_F(SetupWindowTest, ThePaintThreadEndsWhenTheWindowCloses) {
  dlg_->StartPaintThread();
  dlg_->closing_.store(true);
  // The thread ends by itself; Stop then returns at once.
  const auto start = std::chrono::steady_clock::now();
  dlg_->StopPaintThread();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The paint thread composes while the window's thread changes pages, opens the panel and moves
// the mouse, and a worker reports download progress (ThreadSanitizer runs this).
class SetupWindowThreads : public SetupWindowTest {};

TEST_F(SetupWindowThreads, PaintingRacesNothingWithTheWindowThreadAndTheWorkers) {
  dlg_->StartPaintThread();
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (std::int64_t i = 0; !stop.load(); ++i) {
      dlg_->download_pos_.store(i % 1000);
      dlg_->download_total_.store(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 4; ++round) {
    Click(dlg_->custom_toggle());
    dlg_->SetStatusText(L"Installation will start automatically in " + std::to_wstring(round) + L" seconds.");
    platform::PumpMessagesUntil([] { return false; }, 30);
    Click(dlg_->custom_toggle());
  }
  dlg_->HideOptionControls();
  dlg_->e_install_.store(1);
  dlg_->UpdateCtrlStatus(1);
  platform::PumpMessagesUntil([] { return false; }, 60);
  dlg_->download_finished_.store(true);
  dlg_->UpdateCtrlStatus(1);
  dlg_->e_install_.store(3);
  dlg_->UpdateCtrlStatus(3);
  platform::PumpMessagesUntil([] { return false; }, 60);
  stop.store(true);
  worker.join();
  dlg_->StopPaintThread();
  auto frame = platform::CopyWindowBuffer(window_);
  EXPECT_EQ(frame->Pixel(5, H - 60), kStripPixel);
}

}  // namespace
}  // namespace setup
