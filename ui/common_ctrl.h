// CommonCtrl: the base of the skinned controls. A control is not a window: it is an object
// that knows its rectangle inside the owner dialog, its text, font, colours and state
// pictures, draws itself into whatever device context the owner passes (normally the owner's
// off-screen frame), and reports a click by sending WM_COMMAND to the owner window.
//
// Controls are created, routed and painted by their owner on the owner's thread; an owner that
// paints from a helper thread may do so while its GUI thread routes the mouse: the mouse state
// (state, pressed, visible, enabled) is atomic for that. Text, rectangle, fonts and pictures
// are set while no painter runs (or under the owner's paint lock). The owner creates and
// deletes the bitmaps and fonts; a control only uses them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "ui/accessible_ctrl.h"
#include "ui/common_rect.h"
#include "ui/ui_types.h"

namespace ui {

class CommonCtrl : public AccessibleCtrl {
 public:
  enum State : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

  CommonCtrl(HWND owner, int left, int top, int right, int bottom);
  virtual ~CommonCtrl() = default;
  CommonCtrl(const CommonCtrl&) = delete;
  CommonCtrl& operator=(const CommonCtrl&) = delete;

  // Draws the control into dc; 0 when nothing was drawn, 1 otherwise.
  virtual int Draw(HDC dc) = 0;
  virtual void SetId(int id);
  virtual int GetId() const;
  // Negative: a click sends WM_COMMAND (id, 0); otherwise (command code, id).
  virtual void SetCommandCode(int code);
  virtual int GetCommandCode() const;
  virtual void SetText(const std::wstring& text);
  virtual std::wstring GetText() const;
  virtual void SetFont(HFONT font);
  // The colour of the next text drawing.
  virtual void SetTextColor(COLORREF color);
  virtual void SetTextFormat(UINT format);
  virtual void FillSolid(HDC dc, const RECT& rect, COLORREF color);
  virtual void SetVisible(bool visible);
  virtual bool IsVisible() const;
  virtual void SetEnabled(bool enabled);
  virtual bool IsEnabled() const;
  virtual HWND GetOwner() const;
  virtual const CommonRect& GetRect() const;
  virtual void SetRect(const RECT& rect);
  // The rectangle the last Draw recorded for the text.
  virtual RECT GetTextRect() const;
  // The rectangle the control draws its text into (owner coordinates), its font (null: the
  // context's) and its format: what a text must fit.
  virtual RECT GetTextArea() const;
  HFONT GetFont() const { return font_; }
  UINT GetTextFormat() const { return text_format_; }
  // True when left <= x <= right and top <= y <= bottom: the edges belong to the control.
  virtual bool HitTest(int x, int y) const;
  virtual void SetDrawBitmap(int on);
  virtual int GetDrawBitmap() const;
  // Text colours by state: normal, hover, pressed, disabled.
  virtual void SetColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
  // Pictures by state (null: none).
  virtual void SetBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled);
  // Copies cx x cy pixels of bitmap from its origin to (x, y) of dc (SRCCOPY). Returns 1 and
  // draws nothing when dc or bitmap is missing, else 0.
  virtual int DrawBitmapAt(HDC dc, HBITMAP bitmap, int x, int y, int cx, int cy);
  // The same at the control's place and size.
  virtual int DrawBitmap(HDC dc, HBITMAP bitmap);

  // AccessibleCtrl: a text (a picture when it has none) that takes no clicks; its name is the
  // accessible name when one is set, else its text.
  AccessibleRole GetAccessibleRole() const override;
  std::wstring GetAccessibleName() const override;
  std::uint32_t GetAccessibleStates() const override;
  RECT GetAccessibleBounds() const override;
  bool GetClickCommand(WPARAM* wparam, LPARAM* lparam) const override;
  bool AccessibleClick() override;
  // The name of a control that shows no text (a picture-only button), in the window's language.
  void SetAccessibleName(const std::wstring& name) { accessible_name_ = name; }

  int state() const { return state_.load(); }
  bool pressed() const { return pressed_.load(); }

 protected:
  // Draws text in rect with the current text colour, transparently, with the control's font
  // (into a window's own context, then invalidating rect in the owner, which redraws what the
  // text covered; never for a memory context).
  void DrawTextIn(HDC dc, const std::wstring& text, RECT rect, HFONT font);
  // After drawing text in rect: invalidates rect in the owner when dc is the owner window's own
  // context, never for a memory context (an off-screen frame).
  void InvalidateTextIn(HDC dc, const RECT& rect) const;
  // The owner's device context when dc is null (kept in holder while drawing).
  HDC ContextOrOwner(HDC dc, std::unique_ptr<platform::DrawContext>& holder) const;

  std::atomic<int> state_{kNormal};
  std::atomic<bool> pressed_{false};
  std::array<COLORREF, 4> colors_{};
  std::array<HBITMAP, 4> bitmaps_{};
  UINT text_format_;
  int command_code_ = -1;
  int id_ = -1;
  HWND owner_;
  CommonRect rect_;
  std::wstring text_;
  std::atomic<bool> visible_{true};
  std::atomic<bool> enabled_{true};
  int draw_bitmap_ = 0;
  HFONT font_ = nullptr;
  COLORREF current_text_color_ = 0;
  RECT last_text_rect_{};
  std::wstring accessible_name_;
};

}  // namespace ui
