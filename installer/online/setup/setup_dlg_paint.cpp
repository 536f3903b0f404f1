// The setup window's page painters and its paint thread. Each painter composes the whole
// frame in memory (pictures, fills, controls, texts) and shows it with one blit, so nothing
// flickers; the ready page leaves the install-path box's rectangle alone.
#include <cstdio>

#include "core/log.h"
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/clock.h"
#include "platform/gui_window.h"
#include "ui/clock_wipe.h"
#include "ui/setup_window_frame.h"
#include "ui/skin_resources.h"
#include "util/os_queries.h"

namespace setup {
namespace {

using platform::RGB;

constexpr int W = SetupDlg::kDesignWidth;
constexpr int H = SetupDlg::kDesignHeight;
constexpr int kPictureLeft = W / 2 - 311 / 2;
constexpr int kPictureTop = (H - 50 - 311) / 2 + 2;
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kBottomStrip = RGB(0xF7, 0xFB, 0xFD);
constexpr COLORREF kPanelBackground = RGB(0xFC, 0xFE, 0xFF);
constexpr RECT kBottomStripRect{0, H - 67, W, H};
constexpr RECT kInstallPathRect{44, H + 43, 549, H + 69};

constexpr auto kWorkingPeriod = std::chrono::milliseconds(10);
constexpr auto kLargeOptionsPeriod = std::chrono::milliseconds(500);
constexpr auto kIdlePeriod = std::chrono::milliseconds(200);

void DrawTextLine(HDC dc, const std::wstring& text, RECT rect, ui::UINT format) { dc->DrawText(text, &rect, format); }

}  // namespace

void SetupDlg::StartPaintThread() {
  paint_thread_.Start(
      [this] {
        if (closing_.load()) return false;
        PaintFromThread();
        return true;
      },
      [this] {
        switch (e_install_.load()) {
          case 1:
            return kWorkingPeriod;
          case 4:
            return kLargeOptionsPeriod;
          default:
            return kIdlePeriod;
        }
      });
}

void SetupDlg::StopPaintThread() { paint_thread_.Join(); }

void SetupDlg::PrepareFrame(int height, std::uint32_t fill) {
  if (!frame_ || frame_->width() != W || frame_->height() != height) {
    frame_ = std::make_unique<platform::Bitmap>(W, height);
  }
  std::fill(frame_->pixels(), frame_->pixels() + frame_->pixel_count(), fill);
}

void SetupDlg::OnPaint() { PaintPage(false); }

void SetupDlg::PaintFromThread() { PaintPage(true); }

void SetupDlg::PaintPage(bool only_when_changed) {
  if (window_ == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  if (install_button_ == nullptr) return;  // the pages are not built yet
  auto target = platform::GetDC(window_);
  if (!target) return;
  // The window's frame in design units: on a scaled display the window is larger in screen
  // pixels, and the layer shows the design-unit frame scaled to it.
  const int frame_height = static_cast<int>(target->GetTargetSize().cy);
  switch (e_install_.load()) {
    case 1:
      if (download_finished_.load()) {
        PaintWorkingPage(target.get());
      } else {
        PaintDownloadView(target.get(), only_when_changed);
        return;
      }
      break;
    case 2:
      PaintFinishedPage(target.get());
      break;
    case 3:
      PaintFailedPage(target.get());
      break;
    default: {
      // Composed only when something it shows has changed: during the countdown its text
      // changes once a second, the buttons' looks on mouse moves; in between every period
      // would compose and copy the same picture to the display.
      const int client_height = std::max(frame_height, H);
      std::wstring shown = ReadyPageShown(client_height);
      download_view_shown_.clear();
      if (only_when_changed && shown == ready_page_shown_) return;
      ready_page_shown_ = std::move(shown);
      PaintReadyPage(target.get(), client_height);
      PublishAccessibility();
      return;
    }
  }
  download_view_shown_.clear();
  ready_page_shown_.clear();
  PublishAccessibility();
}

std::wstring SetupDlg::ReadyPageShown(int client_height) const {
  std::wstring shown = std::to_wstring(client_height);
  shown += custom_toggle_ != nullptr && custom_toggle_->GetCheck() != 0 ? L"|custom" : L"|";
  shown += panel_expanded_.load() && install_path_box_ ? L"|around" : L"|";
  const ui::ButtonCtrlEx* focused = keyboard_.mark_shown() ? keyboard_.Focused() : nullptr;
  shown += L"|" + std::to_wstring(reinterpret_cast<std::uintptr_t>(focused));
  for (const ui::CommonCtrl* control : paint_controls_) {
    const RECT& r = control->GetRect().Rect();
    shown += L"|" + control->GetText() + L"\x1F" + std::to_wstring(control->state()) +
             (control->pressed() ? L"p" : L"") + (control->IsVisible() ? L"v" : L"") +
             (control->IsEnabled() ? L"e" : L"") + std::to_wstring(control->GetAccessibleStates()) + L"," +
             std::to_wstring(control->GetDrawBitmap()) + L"," +
             std::to_wstring(reinterpret_cast<std::uintptr_t>(control->GetFont())) + L"@" + std::to_wstring(r.left) +
             L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," + std::to_wstring(r.bottom);
  }
  return shown;
}

void SetupDlg::PaintReadyPage(HDC target, int client_height) {
  PrepareFrame(client_height, platform::ColorToPixel(kWhite));
  if (ui::HBITMAP background = Picture(ui::kBmpWhiteBackground)) ui::CopyPicture(*frame_, *background, 0, 0);
  auto memory = platform::DrawContext::ForBitmap(*frame_);
  if (custom_toggle_ != nullptr && custom_toggle_->GetCheck() != 0) {
    FillSolid(memory.get(), RECT{0, H, W, client_height}, kPanelBackground);
  }
  FillSolid(memory.get(), kBottomStripRect, kBottomStrip);
  for (ui::CommonCtrl* control : paint_controls_) control->Draw(memory.get());
  keyboard_.DrawMark(memory.get());
  // The install-path box is a native child: the frame goes around it, never over it.
  if (panel_expanded_.load() && install_path_box_) {
    ui::BlitFrameAround(target, *frame_, W, client_height, kInstallPathRect);
  } else {
    ui::BlitFrame(target, *frame_, W, client_height);
  }
}

void SetupDlg::PaintDownloadView(HDC target, bool only_when_changed) {
  const std::int64_t downloaded = download_pos_.load();
  const std::int64_t total = download_total_.load();
  const double percent = total > 0 ? static_cast<double>(downloaded) * 100.0 / static_cast<double>(total) : 0.0;

  // Every period: the speed meter samples, the info view and the statistics get the figures.
  HandRangesToInfoView();
  speed_meter_.Update(downloaded, platform::GetTickCount64());
  const std::int64_t speed = speed_meter_.current_speed();
  OnDownloadViewFigures(static_cast<int>(percent), speed, speed_meter_.average_speed());
  const bool downloading = downloaded > 0 && downloaded < total;
  int status = 0;
  if (downloading) {
    speed_text_ = core::WidenAnsi(util::FormatSize(static_cast<std::uint64_t>(speed)) + "/s");
    char percent_buffer[32];
    std::snprintf(percent_buffer, sizeof percent_buffer, "%.0f%s", percent, "%");
    percent_text_ = core::WidenAnsi(percent_buffer);
  } else {
    speed_text_.clear();
    percent_text_.clear();
    status = total > 0 ? i18n::kStrCheckingData : i18n::kStrGatheringDownloadInfo;
  }

  // The frame is composed only when something it shows has changed (at most once a period):
  // between two steps of the wipe, at a steady speed, it is the same picture.
  const platform::SIZE size = target->GetTargetSize();
  const std::wstring shown = std::to_wstring(static_cast<int>(percent)) + L"|" + speed_text_ + L"|" + percent_text_ +
                             L"|" + std::to_wstring(status) + L"|" + std::to_wstring(close_button_->state()) +
                             (close_button_->pressed() ? L"p" : L"") + (close_button_->IsVisible() ? L"v" : L"") +
                             L"|" + std::to_wstring(size.cx) + L"x" + std::to_wstring(size.cy);
  if (only_when_changed && shown == download_view_shown_) return;
  download_view_shown_ = shown;

  PrepareFrame(H, platform::ColorToPixel(kWhite));
  if (ui::HBITMAP background = Picture(ui::kBmpWhiteBackground)) ui::CopyPicture(*frame_, *background, 0, 0);
  ui::HBITMAP before = Picture(ui::kBmpProduct);
  ui::HBITMAP after = Picture(ui::kBmpProductDone);
  if (before != nullptr && after != nullptr) {
    ui::ComposeClockWipe(*before, *after, static_cast<int>(percent), *frame_, kPictureLeft, kPictureTop);
  } else if (before != nullptr) {
    ui::CopyPicture(*frame_, *before, kPictureLeft, kPictureTop);
  }
  auto memory = platform::DrawContext::ForBitmap(*frame_);
  FillSolid(memory.get(), kBottomStripRect, kBottomStrip);

  const core::AccentColors page = core::GetAccentColors();
  memory->SelectFont(font14_.get());
  memory->SetBkMode(platform::TRANSPARENT);
  memory->SetTextColor(page[0]);
  constexpr ui::UINT kLine = platform::DT_SINGLELINE | platform::DT_VCENTER;
  if (downloading) {
    DrawTextLine(memory.get(), speed_text_, RECT{20, H - 47, 120, H - 27}, kLine | platform::DT_LEFT);
    DrawTextLine(memory.get(), percent_text_, RECT{W - 120, H - 47, W - 20, H - 27}, kLine | platform::DT_RIGHT);
    DrawTextLine(memory.get(), i18n::GetText(i18n::kStrDownloadingSetupFile),
                 RECT{W / 2 - 150, H - 47, W / 2 + 150, H - 27}, kLine | platform::DT_CENTER);
  } else {
    DrawTextLine(memory.get(), i18n::GetText(status), RECT{40, H - 47, W - 40, H - 27}, kLine | platform::DT_CENTER);
  }
  memory->SelectFont(nullptr);
  close_button_->Draw(memory.get());
  keyboard_.DrawMark(memory.get());
  ui::BlitFrame(target, *frame_, W, H);
  // What a screen reader hears changes with the picture (percentage, status, speed).
  PublishAccessibility();
}

void SetupDlg::PaintWorkingPage(HDC target) {
  // The newest frame of the render thread; the last one again while no new one is ready, and
  // the emblem on white until the first arrives.
  if (animation_frames_.Take(animation_frame_)) has_animation_frame_ = true;
  PrepareFrame(H, platform::ColorToPixel(kWhite));
  if (has_animation_frame_) {
    ui::CopyPicture(*frame_, animation_frame_, 0, 0);
  } else {
    if (ui::HBITMAP background = Picture(ui::kBmpWhiteBackground)) ui::CopyPicture(*frame_, *background, 0, 0);
    if (ui::HBITMAP picture = Picture(ui::kBmpProductOnWhite)) {
      ui::CopyPicture(*frame_, *picture, kPictureLeft, kPictureTop);
    }
  }
  auto memory = platform::DrawContext::ForBitmap(*frame_);
  if (phase_.load() == 1) {
    memory->SelectFont(font22_.get());
    memory->SetBkMode(platform::TRANSPARENT);
    memory->SetTextColor(kWhite);
    DrawTextLine(memory.get(), std::to_wstring(install_progress_.load() / 10) + L"%",
                 RECT{W / 2 - 50, H - 80, W / 2 + 50, H - 20},
                 platform::DT_SINGLELINE | platform::DT_VCENTER | platform::DT_CENTER);
    memory->SelectFont(nullptr);
  }
  for (ui::CommonCtrl* control : paint_controls_) control->Draw(memory.get());
  keyboard_.DrawMark(memory.get());
  ui::BlitFrame(target, *frame_, W, H);
}

void SetupDlg::PaintFinishedPage(HDC target) {
  PrepareFrame(H, platform::ColorToPixel(kWhite));
  if (ui::HBITMAP background = Picture(ui::kBmpColorBackground)) ui::CopyPicture(*frame_, *background, 0, 0);
  auto memory = platform::DrawContext::ForBitmap(*frame_);
  FillSolid(memory.get(), kBottomStripRect, kBottomStrip);
  for (ui::CommonCtrl* control : paint_controls_) control->Draw(memory.get());
  keyboard_.DrawMark(memory.get());
  ui::BlitFrame(target, *frame_, W, H);
}

void SetupDlg::PaintFailedPage(HDC target) {
  PrepareFrame(H, platform::ColorToPixel(kWhite));
  if (ui::HBITMAP picture = Picture(ui::kBmpProductFaded)) {
    ui::CopyPicture(*frame_, *picture, kPictureLeft, kPictureTop);
  }
  auto memory = platform::DrawContext::ForBitmap(*frame_);
  FillSolid(memory.get(), kBottomStripRect, kBottomStrip);
  const core::AccentColors page = core::GetAccentColors();
  memory->SelectFont(font14_.get());
  memory->SetBkMode(platform::TRANSPARENT);
  memory->SetTextColor(page[3]);
  // The text names the maker's web site, put in by GetText.
  DrawTextLine(memory.get(), i18n::GetText(i18n::kStrDownloadFailed),
               RECT{30, kPictureTop + 80, W - 30, kPictureTop + 160},
               platform::DT_WORDBREAK | platform::DT_VCENTER | platform::DT_CENTER);
  memory->SelectFont(nullptr);
  install_button_->Draw(memory.get());
  close_button_->Draw(memory.get());
  keyboard_.DrawMark(memory.get());
  ui::BlitFrame(target, *frame_, W, H);
}

}  // namespace setup
