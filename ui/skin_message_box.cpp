/*
 * Runs a skinned modal message box. OnInitDialog creates the owned controls, lays out the buttons
 * and starts a paint thread that calls OnPaint every 30 ms. OnPaint composes the box off screen
 * under paint_mutex_ and blits it to the window. A command records its id in result_ and closes
 * the box, and WM_CLOSE and WM_DESTROY stop and join the painter. The Show functions build a box,
 * run it modally and map its result.
 */
#include "ui/skin_message_box.h"

#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "platform/gui_window.h"
#include "ui/mouse_routing.h"
#include "ui/skin_resources.h"

namespace ui {
namespace {

constexpr int kTitleBarHeight = 36;
constexpr int kButtonBandHeight = 54;
constexpr COLORREF kWhite = platform::RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kTitleBarColor = platform::RGB(0x4A, 0x47, 0xB5);
constexpr COLORREF kButtonBandColor = platform::RGB(0xF7, 0xFB, 0xFD);
constexpr COLORREF kMessageColor = platform::RGB(0x37, 0x37, 0x37);
constexpr auto kPaintPeriod = std::chrono::milliseconds(30);
constexpr auto kPaintStopWait = std::chrono::milliseconds(1000);
constexpr int kCommandOther1 = 1626;

}  // namespace

// The 480 × 225 design size is the default; SetDesignSize may replace it before the box runs.
SkinMessageBox::SkinMessageBox(std::int32_t icon_kind) : icon_kind_(icon_kind) {
  use_design_size_ = 1;
  design_width_ = 480;
  design_height_ = 225;
  end_flags_ = kEndOnCancel | kEndOnOk;
}

// The paint thread ends before the controls and pictures it draws go away, even when the
// bounded wait at WM_CLOSE ran out.
SkinMessageBox::~SkinMessageBox() { paint_thread_.Join(); }

// Must come before OnInitDialog, which reads all four texts into the controls.
void SkinMessageBox::SetTexts(const std::wstring& title, const std::wstring& message, const std::wstring& button1,
                              const std::wstring& button2) {
  title_ = title;
  message_ = message;
  button1_text_ = button1;
  button2_text_ = button2;
}

// The box keeps ownership in owned_controls_. The returned pointer stays valid for the box's life,
// because moving the unique_ptr leaves its object in place.
template <typename T>
T* SkinMessageBox::Add(std::unique_ptr<T> control) {
  T* raw = control.get();
  owned_controls_.push_back(std::move(control));
  return raw;
}

LRESULT SkinMessageBox::OnInitDialog(HWND window) {
  CommonDlg::OnInitDialog(window);
  // The title also names the window for the task bar and window switchers.
  platform::SetWindowText(window, title_);
  // To screen readers an alert: a modal box read with its message when it opens.
  platform::SetAccessibleWindowRole(window, platform::AccessibleWindowRole::kAlert, message_);
  const int w = design_width_;
  const int h = design_height_;
  font_ = CreateUiFont(14, false, window, kUiFontFace);
  // Each bitmap's owner stays in bitmaps_, so the handles given to controls live as long as the
  // box.
  auto load = [this](int id) -> HBITMAP {
    bitmaps_.push_back(platform::LoadBitmapResource(id));
    return bitmaps_.back().get();
  };

  title_line_ = Add(std::make_unique<StaticCtrl>(window, 10, 5, w - 100, 30));
  title_line_->SetFont(font_.get());
  title_line_->SetTextColor(kWhite);
  title_line_->SetTextFormat(platform::DT_SINGLELINE | platform::DT_VCENTER);
  title_line_->SetText(title_);

  // Rectangles are left, top, right and bottom: this close button spans 17 × 21 pixels at the
  // top-right corner.
  close_button_ = Add(std::make_unique<ButtonCtrlEx>(window, w - 19, 0, w - 2, 21));
  close_button_->SetId(kResultClose);
  close_button_->SetBitmaps(load(kBmpBoxCloseNormal), load(kBmpBoxCloseHover), load(kBmpBoxClosePressed), nullptr);
  close_button_->SetColors(kWhite, kWhite, kWhite, kWhite);
  close_button_->SetDrawBitmap(1);
  close_button_->SetAccessibleName(i18n::GetText(i18n::kStrCloseName));

  int icon_right;
  // The warning icon is 30 × 30 and the question icon 52 × 52, both placed around the vertical
  // middle. With h = 225 the warning icon spans rows 97 to 127.
  if (icon_kind_ == kWarningIcon) {
    icon_ = Add(std::make_unique<StaticCtrl>(window, 20, h / 2 - 15, 50, h / 2 + 15));
    icon_->SetBitmaps(load(kBmpBoxWarning), nullptr, nullptr, nullptr);
    icon_right = 50;
  } else {
    icon_ = Add(std::make_unique<StaticCtrl>(window, 20, h / 2 - 34, 72, h / 2 + 18));
    icon_->SetBitmaps(load(kBmpBoxQuestion), nullptr, nullptr, nullptr);
    icon_right = 72;
  }
  icon_->SetDrawBitmap(1);

  const bool warning = icon_kind_ == kWarningIcon;
  const int gap = warning ? 10 : 32;
  const int top = warning ? 36 : 30;
  const int right = warning ? -10 : -15;
  // The message fills the space right of the icon down to the button band. For a 480 × 225 warning
  // box that is (60, 36, 470, 171).
  message_line_ = Add(std::make_unique<StaticCtrl>(window, icon_right + gap, top, w + right, h - kButtonBandHeight));
  message_line_->SetFont(font_.get());
  message_line_->SetTextColor(kMessageColor);
  message_line_->SetTextFormat(platform::DT_WORDBREAK | platform::DT_EDITCONTROL);
  message_line_->SetText(message_);

  HBITMAP normal = load(kBmpBoxButtonNormal);
  HBITMAP hover = load(kBmpBoxButtonHover);
  HBITMAP pressed = load(kBmpBoxButtonPressed);
  // Buttons are 100 × 32 and share one set of bitmaps. LayoutButtons later replaces the position
  // and visibility given here.
  auto make_button = [&](int left, int id, const std::wstring& text, bool visible) {
    ButtonCtrlEx* button = Add(std::make_unique<ButtonCtrlEx>(window, left, h - 43, left + 100, h - 11));
    button->SetId(id);
    button->SetFont(font_.get());
    button->SetBitmaps(normal, hover, pressed, nullptr);
    button->SetColors(kWhite, kWhite, kWhite, kWhite);
    button->SetDrawBitmap(1);
    button->SetText(text);
    button->SetVisible(visible);
    return button;
  };
  button1_ = make_button(w - 220, kResultButton1, button1_text_, true);
  button2_ = make_button(w - 110, kResultButton2, button2_text_, false);

  // Only input_controls_ receive mouse messages. all_controls_ is drawn in this order, the text
  // controls first and the buttons over them.
  input_controls_ = {close_button_, button1_, button2_};
  all_controls_ = {title_line_, icon_, message_line_};
  all_controls_.insert(all_controls_.end(), input_controls_.begin(), input_controls_.end());

  LayoutButtons();
  // The buttons in reading order, the close button last; the first button has the focus, so
  // Enter gives the first answer. Escape stays the dialog manager's (the close answer).
  keyboard_.SetControls({button1_, button2_}, {close_button_});
  keyboard_.SetMarkColor(kTitleBarColor);
  keyboard_.Focus(button1_);
  // The painter starts last, once every control it draws and the keyboard state exist.
  paint_thread_.Start([this] { OnPaint(); }, kPaintPeriod);
  return 1;
}

// With two buttons, both are right-aligned with a 10-pixel gap. With one, it is centred: for w =
// 480 it spans columns 190 to 290. layout_kind_ must be set before OnInitDialog.
void SkinMessageBox::LayoutButtons() {
  const int w = design_width_;
  const int h = design_height_;
  if (layout_kind_ == kTwoButtons) {
    button1_->SetRect(RECT{w - 220, h - 43, w - 120, h - 11});
    button2_->SetRect(RECT{w - 110, h - 43, w - 10, h - 11});
    button1_->SetVisible(true);
    button2_->SetVisible(true);
  } else {
    button1_->SetRect(RECT{w / 2 - 50, h - 43, w / 2 + 50, h - 11});
    button1_->SetVisible(true);
    button2_->SetVisible(false);
  }
}

LRESULT SkinMessageBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case platform::WM_CLOSE:
      // Returning 0 leaves the close to the dialog manager, which ends the box as Cancel.
      paint_thread_.RequestStop();
      paint_thread_.WaitStopped(kPaintStopWait);
      return 0;
    case platform::WM_DESTROY:
      // However the box ends (answered, closed, or ended from outside by EndDialog, which sends
      // no WM_CLOSE), its painter is gone with the window: it must not call into an object
      // whose destruction (a derived box's first) may begin as soon as the window has gone.
      paint_thread_.Join();
      return 0;
    case platform::WM_ERASEBKGND:
      // Reporting the background as erased keeps the system from clearing it between painted
      // frames.
      return 1;
    case platform::WM_MOUSEMOVE:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
      // button_down_ is state shared across these calls.
      return RouteMouseMessage(input_controls_, button_down_, message, wparam, lparam);
    case platform::WM_GETDLGCODE:
      // Keys the keyboard helper claims come here as WM_KEYDOWN; the others stay with the dialog
      // manager.
      return keyboard_.WantsKey(wparam) ? platform::DLGC_WANTALLKEYS : 0;
    case platform::WM_KEYDOWN:
      return keyboard_.OnKeyDown(wparam, lparam) ? 1 : 0;
    default:
      return 0;
  }
}

LRESULT SkinMessageBox::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = platform::LOWORD(wparam);
  switch (id) {
    case kResultClose:
    case kCommandOther1:
    case kResultDefault:
    case kResultButton1:
    case kResultButton2:
      // result_ keeps the id, which RunBox returns once DoModal ends.
      result_ = id;
      SendClose();
      return 1;
    default:
      return CommonDlg::OnCommand(wparam, lparam);
  }
}

void SkinMessageBox::OnPaint() {
  // Without a window there is nothing to paint on.
  if (window_ == nullptr) return;
  // Held for the whole frame, so two calls never compose into frame_ at once.
  std::lock_guard<std::mutex> lock(paint_mutex_);
  // The window's frame: its client area in design units (larger than the design only when the
  // window was made taller than it).
  auto target = platform::GetDC(window_);
  const int w = design_width_;
  const int h = design_height_;
  // The frame is at least the design height and taller when the client area is; frame_ is rebuilt
  // only when its size changes.
  const int frame_height = std::max(target ? static_cast<int>(target->GetTargetSize().cy) : 0, h);
  if (!frame_ || frame_->width() != w || frame_->height() != frame_height) {
    frame_ = std::make_unique<platform::Bitmap>(w, frame_height);
  }
  auto memory = platform::DrawContext::ForBitmap(*frame_);
  // Order matters: white everywhere, then the title bar (top 36 rows), the button band (bottom 54
  // design rows), the controls, and the focus mark on top.
  FillSolid(memory.get(), RECT{0, 0, w, frame_height}, kWhite);
  FillSolid(memory.get(), RECT{0, 0, w, kTitleBarHeight}, kTitleBarColor);
  FillSolid(memory.get(), RECT{0, h - kButtonBandHeight, w, h}, kButtonBandColor);
  for (CommonCtrl* control : all_controls_) control->Draw(memory.get());
  keyboard_.DrawMark(memory.get());
  if (target) target->BitBlt(0, 0, w, h, frame_.get(), 0, 0);
  // The accessible tree is republished with every frame, so it follows the current focus.
  PublishAccessibleControls(window_, {title_line_, message_line_, button1_, button2_}, {close_button_},
                            keyboard_.Focused());
}

namespace {

// DoModal blocks until the box ends; the answer is the last command id recorded by OnCommand.
int RunBox(SkinMessageBox& box, HWND owner) {
  box.DoModal(kMessageBoxTemplate, owner);
  return box.result();
}

}  // namespace

// Returns the raw result, so the close id and other ids pass through unchanged.
int ShowSkinMessage(HWND owner, const std::wstring& title, const std::wstring& message, const std::wstring& button) {
  auto box = std::make_unique<SkinMessageBox>(SkinMessageBox::kWarningIcon);
  box->SetLayoutKind(SkinMessageBox::kOneButton);
  box->SetTexts(title, message, button, L"");
  return RunBox(*box, owner);
}

int ShowSkinQuestion(HWND owner, const std::wstring& title, const std::wstring& message, const std::wstring& button1,
                     const std::wstring& button2) {
  auto box = std::make_unique<SkinMessageBox>(SkinMessageBox::kWarningIcon);
  box->SetLayoutKind(SkinMessageBox::kTwoButtons);
  box->SetTexts(title, message, button1, button2);
  // Any result other than the first button, including close, counts as the second button.
  return RunBox(*box, owner) == kResultButton1 ? kResultButton1 : kResultButton2;
}

int ShowSkinQuestionSized(HWND owner, const std::wstring& title, const std::wstring& message,
                          const std::wstring& button1, const std::wstring& button2, int width, int height) {
  auto box = std::make_unique<SkinMessageBox>(SkinMessageBox::kQuestionIcon);
  box->SetLayoutKind(SkinMessageBox::kTwoButtons);
  // The custom design size replaces 480 × 225 before OnInitDialog reads it for the layout.
  box->SetDesignSize(width, height);
  box->SetTexts(title, message, button1, button2);
  return RunBox(*box, owner) == kResultButton1 ? kResultButton1 : kResultButton2;
}

}  // namespace ui
