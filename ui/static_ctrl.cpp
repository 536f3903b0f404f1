/*
 * Draws a control's optional bitmap and its text, vertically centred when the format has
 * DT_EDITCONTROL, and can record the pixel width of each wrapped line. Draw measures the text with
 * DT_CALCRECT first. When measuring is on, MeasureLines splits the text against that measured
 * width once, and GetLineWidths returns the cached widths.
 */
#include "ui/static_ctrl.h"

#include "platform/gui_window.h"
#include "platform/system_profile.h"

namespace ui {
namespace {

constexpr int kLangChinese = 0x04;
constexpr int kLangJapanese = 0x11;

}  // namespace

// Takes effect on the next Draw; widths are computed only while lines_pending_ is set.
void StaticCtrl::SetMeasureLines(bool on) { measure_lines_ = on; }

std::vector<int> StaticCtrl::GetLineWidths() const { return line_widths_; }

int StaticCtrl::Draw(HDC dc) {
  if (!visible_) return 0;
  std::unique_ptr<platform::DrawContext> owner_dc;
  dc = ContextOrOwner(dc, owner_dc);
  if (dc == nullptr) return 0;
  if (draw_bitmap_ != 0) DrawBitmap(dc, bitmaps_[kNormal]);
  dc->SetBkMode(platform::TRANSPARENT);
  dc->SetTextColor(current_text_color_);
  HFONT previous = font_ != nullptr ? dc->SelectFont(font_) : nullptr;

  RECT measured = rect_.Rect();
  dc->DrawText(text_, &measured, text_format_ | platform::DT_CALCRECT);
  if (measure_lines_) MeasureLines(dc, measured.right - measured.left);

  RECT drawn = rect_.Rect();
  const int text_height = measured.bottom - measured.top;
  // Example: a 135-pixel rect and 40-pixel text move the top down by 47, leaving equal room above
  // and below.
  if ((text_format_ & platform::DT_EDITCONTROL) && rect_.Height() > text_height) {
    drawn.top += (rect_.Height() - text_height) / 2;
  }
  dc->DrawText(text_, &drawn, text_format_);
  if (font_ != nullptr) {
    dc->SelectFont(previous);
    InvalidateTextIn(dc, rect_.Rect());
  }
  last_text_rect_ = measured;
  return 1;
}

void StaticCtrl::MeasureLines(HDC dc, int available) {
  if (!lines_pending_) return;
  line_widths_.clear();
  auto width_of = [dc](const std::wstring& text) { return static_cast<int>(dc->GetTextExtent(text).cx); };

  const int whole = width_of(text_);
  if (whole <= available) {
    line_widths_.push_back(whole);
    lines_pending_ = false;
    return;
  }

  // The low ten bits are the primary language; Chinese and Japanese text wraps per character even
  // when it contains spaces.
  const int language = platform::GetSystemDefaultLangId() & 0x3FF;
  if (text_.find(L' ') == std::wstring::npos || language == kLangChinese || language == kLangJapanese) {
    // Scripts without spaces wrap between any two characters.
    std::wstring line;
    std::wstring candidate;
    for (wchar_t c : text_) {
      candidate.push_back(c);
      // A character that overflows starts the next line, so the finished line's width excludes it.
      if (width_of(candidate) > available) {
        line_widths_.push_back(width_of(line));
        line.assign(1, c);
        candidate.assign(1, c);
      } else {
        line = candidate;
      }
    }
    line_widths_.push_back(width_of(line));
  } else {
    int running = 0;
    bool line_start = true;
    std::size_t begin = 0;
    while (begin <= text_.size()) {
      std::size_t end = text_.find(L' ', begin);
      if (end == std::wstring::npos) end = text_.size();
      const std::wstring word = text_.substr(begin, end - begin);
      // Every word after the first on a line carries its separating space in its measured width.
      const int width = width_of(line_start ? word : L" " + word);
      if (running + width > available) {
        line_widths_.push_back(running);
        // The space before a word that starts a line is not part of the line.
        running = width_of(word);
        line_start = true;
      } else {
        running += width;
        line_start = false;
      }
      begin = end + 1;
    }
    line_widths_.push_back(running);
  }
  lines_pending_ = false;
}

}  // namespace ui
