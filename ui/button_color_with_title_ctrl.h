// ButtonColorWithTitleCtrl: a colour button that also carries an icon and a title above its
// text, each placed by offsets from the button's top-left corner.
#pragma once

#include "ui/button_color_ctrl_ex.h"

namespace ui {

class ButtonColorWithTitleCtrl : public ButtonColorCtrlEx {
 public:
  using ButtonColorCtrlEx::ButtonColorCtrlEx;

  int Draw(HDC dc) override;
  virtual void SetIcon(HBITMAP icon);
  virtual void SetTitle(const std::wstring& title);
  virtual void SetTitleFont(HFONT font);
  virtual void SetTitleColor(COLORREF color);
  // Offsets of the title's left, top, right and bottom from the control's top-left.
  virtual void SetTitleRect(int left, int top, int right, int bottom);
  virtual void SetTextRect(int left, int top, int right, int bottom);
  // The icon's position relative to the control's top-left, and its size.
  virtual void SetIconRect(int x, int y, int width, int height);

 private:
  std::wstring title_;
  HFONT title_font_ = nullptr;
  COLORREF title_color_ = 0;
  HBITMAP icon_ = nullptr;
  RECT title_rect_{};
  RECT text_rect_{};
  RECT icon_rect_{};  // x, y, width, height
};

}  // namespace ui
