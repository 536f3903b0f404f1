/*
 * Holds the state and helpers shared by skinned controls: setters and getters, hit testing, and
 * default accessibility answers built from the text and flags. Drawing helpers blit pictures and
 * draw text into the context they are passed. Subclasses implement Draw on top of these helpers.
 * DrawTextIn and InvalidateTextIn invalidate the owner only for window contexts, and
 * ContextOrOwner supplies the owner's context when none is given.
 */
#include "ui/common_ctrl.h"

#include "platform/gui_window.h"

namespace ui {

// New controls draw single-line text centred both ways until SetTextFormat is called; the id and
// command code start at -1.
CommonCtrl::CommonCtrl(HWND owner, int left, int top, int right, int bottom)
    : text_format_(platform::DT_SINGLELINE | platform::DT_VCENTER | platform::DT_CENTER),
      owner_(owner),
      rect_(left, top, right, bottom) {}

void CommonCtrl::SetId(int id) { id_ = id; }
int CommonCtrl::GetId() const { return id_; }
void CommonCtrl::SetCommandCode(int code) { command_code_ = code; }
int CommonCtrl::GetCommandCode() const { return command_code_; }
void CommonCtrl::SetText(const std::wstring& text) { text_ = text; }
std::wstring CommonCtrl::GetText() const { return text_; }
void CommonCtrl::SetFont(HFONT font) { font_ = font; }
void CommonCtrl::SetTextColor(COLORREF color) { current_text_color_ = color; }
void CommonCtrl::SetTextFormat(UINT format) { text_format_ = format; }

void CommonCtrl::FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  if (dc != nullptr) dc->FillSolidRect(rect, color);
}

void CommonCtrl::SetVisible(bool visible) { visible_ = visible; }
bool CommonCtrl::IsVisible() const { return visible_; }
void CommonCtrl::SetEnabled(bool enabled) { enabled_ = enabled; }
bool CommonCtrl::IsEnabled() const { return enabled_; }
HWND CommonCtrl::GetOwner() const { return owner_; }
const CommonRect& CommonCtrl::GetRect() const { return rect_; }
// Only the rectangle moves; last_text_rect_ keeps the old place until the next Draw.
void CommonCtrl::SetRect(const RECT& rect) { rect_.Set(rect.left, rect.top, rect.right, rect.bottom); }
RECT CommonCtrl::GetTextRect() const { return last_text_rect_; }

RECT CommonCtrl::GetTextArea() const { return rect_.Rect(); }

AccessibleRole CommonCtrl::GetAccessibleRole() const {
  // Either text or an accessible name makes the control a label, so a picture-only button with a
  // name set counts as a label, not a picture.
  return text_.empty() && accessible_name_.empty() ? AccessibleRole::kPicture : AccessibleRole::kLabel;
}

// A set accessible name wins over the visible text.
std::wstring CommonCtrl::GetAccessibleName() const { return accessible_name_.empty() ? text_ : accessible_name_; }

std::uint32_t CommonCtrl::GetAccessibleStates() const {
  std::uint32_t states = 0;
  // Visible and enabled map to separate bits, so a hidden, disabled control reports 0.
  if (visible_) states |= platform::kAccessibleVisible;
  if (enabled_) states |= platform::kAccessibleSensitive;
  return states;
}

RECT CommonCtrl::GetAccessibleBounds() const { return rect_.Rect(); }

// The base control has no click command and leaves both outputs untouched.
bool CommonCtrl::GetClickCommand(WPARAM*, LPARAM*) const { return false; }

bool CommonCtrl::AccessibleClick() { return false; }

bool CommonCtrl::HitTest(int x, int y) const {
  const RECT& r = rect_.Rect();
  // All four edges are inclusive, so a rectangle from (0, 0) to (10, 10) accepts x = 10 as well as
  // x = 0.
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

void CommonCtrl::SetDrawBitmap(int on) { draw_bitmap_ = on; }
int CommonCtrl::GetDrawBitmap() const { return draw_bitmap_; }

void CommonCtrl::SetColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
  colors_ = {normal, hover, pressed, disabled};
}

void CommonCtrl::SetBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled) {
  bitmaps_ = {normal, hover, pressed, disabled};
}

int CommonCtrl::DrawBitmapAt(HDC dc, HBITMAP bitmap, int x, int y, int cx, int cy) {
  // Returns 1 when dc or bitmap is missing and 0 after blitting, the reverse of Draw's 1-for-drawn
  // convention.
  if (dc == nullptr || bitmap == nullptr) return 1;
  dc->BitBlt(x, y, cx, cy, bitmap, 0, 0);
  return 0;
}

int CommonCtrl::DrawBitmap(HDC dc, HBITMAP bitmap) {
  // Stretches nothing: it copies as many pixels as the control is wide and high from the picture's
  // origin.
  return DrawBitmapAt(dc, bitmap, rect_.left(), rect_.top(), rect_.Width(), rect_.Height());
}

void CommonCtrl::DrawTextIn(HDC dc, const std::wstring& text, RECT rect, HFONT font) {
  // A transparent background lets the control's picture show behind the glyphs.
  dc->SetBkMode(platform::TRANSPARENT);
  dc->SetTextColor(current_text_color_);
  if (font != nullptr) {
    // The previous font is put back after drawing, so the caller's context keeps its own font.
    HFONT previous = dc->SelectFont(font);
    dc->DrawText(text, &rect, text_format_);
    dc->SelectFont(previous);
    // Invalidation happens only in the branch that set a font; text drawn with the context's own
    // font asks for no redraw.
    InvalidateTextIn(dc, rect);
  } else {
    // With no font given, the text uses whatever font dc already has selected.
    dc->DrawText(text, &rect, text_format_);
  }
}

void CommonCtrl::InvalidateTextIn(HDC dc, const RECT& rect) const {
  // Text drawn straight into the window asks the owner to redraw what it covered. Text drawn
  // into an off-screen frame does not: the painter shows the frame itself, and invalidating
  // would make the GUI thread compose again every frame a paint thread composes.
  if (dc != nullptr && dc->IsWindowContext()) platform::InvalidateRect(owner_, &rect, false);
}

HDC CommonCtrl::ContextOrOwner(HDC dc, std::unique_ptr<platform::DrawContext>& holder) const {
  if (dc != nullptr) return dc;
  // The context from GetDC is owned by holder, so the returned pointer stays valid only while the
  // caller keeps holder.
  holder = platform::GetDC(owner_);
  return holder.get();
}

}  // namespace ui
