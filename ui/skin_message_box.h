// SkinMessageBox: the skinned modal box of the setup's questions and notices: a coloured title
// bar with a close button, an icon, a word-wrapped message and one or two buttons, drawn like
// the setup window and repainted by a helper thread every 30 ms.
//
// Results: 1612 the close button, 1629 the first button, 1630 the second; 1628 when the box
// closes any other way (Escape, Alt+F4). Keys: Tab moves the focus through the buttons (the
// close button last), Enter and Space press the focused one (the first when the box opens).
// The show functions run the box modally and return its answer; called on another thread (the
// install thread), the box lives on the GUI thread and the caller waits for its answer,
// independently of boxes other threads open.
//
// Threads: the dialog thread creates the box, routes the mouse and handles commands; the paint
// thread calls OnPaint. Painting is serialised by a lock; the controls' mouse state is atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/button_ctrl_ex.h"
#include "ui/common_dlg.h"
#include "ui/keyboard_focus.h"
#include "ui/paint_thread.h"
#include "ui/static_ctrl.h"

namespace ui {

inline constexpr int kResultClose = 1612;
inline constexpr int kResultDefault = 1628;
inline constexpr int kResultButton1 = 1629;
inline constexpr int kResultButton2 = 1630;

class SkinMessageBox : public CommonDlg {
 public:
  enum IconKind : std::int32_t { kQuestionIcon = 0, kWarningIcon = 1 };
  enum LayoutKind : std::int32_t { kOneButton = 0, kTwoButtons = 1 };

  explicit SkinMessageBox(std::int32_t icon_kind);
  ~SkinMessageBox() override;

  LRESULT OnInitDialog(HWND window) override;
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override;
  void OnPaint() override;
  // One button centred, or two at the right.
  virtual void LayoutButtons();

  void SetTexts(const std::wstring& title, const std::wstring& message, const std::wstring& button1,
                const std::wstring& button2);
  void SetLayoutKind(std::int32_t kind) { layout_kind_ = kind; }
  std::int32_t result() const { return result_; }

  // The box's controls (after OnInitDialog), for the tests.
  ButtonCtrlEx* button1() const { return button1_; }
  ButtonCtrlEx* button2() const { return button2_; }
  ButtonCtrlEx* close_button() const { return close_button_; }
  StaticCtrl* message_line() const { return message_line_; }
  // Every control, in drawing order.
  const std::vector<CommonCtrl*>& controls() const { return all_controls_; }
  const platform::Font* font() const { return font_.get(); }
  const KeyboardFocus& keyboard() const { return keyboard_; }

 private:
  template <typename T>
  T* Add(std::unique_ptr<T> control);

  std::int32_t layout_kind_ = kOneButton;
  std::int32_t result_ = kResultDefault;
  ButtonCtrlEx* close_button_ = nullptr;
  ButtonCtrlEx* button1_ = nullptr;
  ButtonCtrlEx* button2_ = nullptr;
  StaticCtrl* title_line_ = nullptr;
  StaticCtrl* icon_ = nullptr;
  StaticCtrl* message_line_ = nullptr;
  std::wstring title_;
  std::wstring message_;
  std::wstring button1_text_;
  std::wstring button2_text_;
  std::vector<ButtonCtrlEx*> input_controls_;
  std::vector<CommonCtrl*> all_controls_;
  std::int32_t button_down_ = 0;
  std::int32_t icon_kind_;

  std::vector<std::unique_ptr<CommonCtrl>> owned_controls_;
  std::vector<std::unique_ptr<platform::Bitmap>> bitmaps_;
  std::unique_ptr<platform::Font> font_;
  std::mutex paint_mutex_;
  std::unique_ptr<platform::Bitmap> frame_;
  KeyboardFocus keyboard_;
  // Declared last: its destructor joins the thread before anything it paints goes away.
  PaintThread paint_thread_;
};

// A notice with one button: the result id (1612, 1629 or 1628).
int ShowSkinMessage(HWND owner, const std::wstring& title, const std::wstring& message, const std::wstring& button);
// A question with two buttons: 1629 for the first, 1630 for anything else.
int ShowSkinQuestion(HWND owner, const std::wstring& title, const std::wstring& message, const std::wstring& button1,
                     const std::wstring& button2);
// The same with the large question icon and a design size of width × height.
int ShowSkinQuestionSized(HWND owner, const std::wstring& title, const std::wstring& message,
                          const std::wstring& button1, const std::wstring& button2, int width, int height);

}  // namespace ui
