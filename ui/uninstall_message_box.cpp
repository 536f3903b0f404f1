/*
 * Builds and runs the uninstall question box. OnInitDialog creates the controls, fonts and bitmaps
 * and keeps ownership of them in the box, orders the keyboard focus, and then starts a paint
 * thread that calls OnPaint every kPaintPeriod. OnPaint composes the header, the body, every
 * control and the focus mark into frame_ under paint_mutex_, then copies the frame to the window.
 * OnCommand turns the answer buttons into result_ and closes the box, and WM_CLOSE and WM_DESTROY
 * stop the painter before the window goes. ShowUninstallQuestion runs the box modally and reads
 * the answer and the check box.
 */
#include "ui/uninstall_message_box.h"

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "platform/gui_window.h"
#include "ui/mouse_routing.h"
#include "ui/skin_resources.h"

namespace ui {
namespace {

constexpr COLORREF kWhite = platform::RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kHeaderColor = platform::RGB(0x4A, 0x47, 0xB5);
constexpr COLORREF kBodyColor = platform::RGB(0xF2, 0xF3, 0xF5);
constexpr COLORREF kMessageColor = platform::RGB(0x37, 0x37, 0x37);
constexpr COLORREF kCheckColor = platform::RGB(0x4A, 0x4A, 0x4A);
constexpr auto kPaintPeriod = std::chrono::milliseconds(30);
// WM_CLOSE waits at most this long for the painter to stop.
constexpr auto kPaintStopWait = std::chrono::milliseconds(1000);

// These ids arrive in the low word of WM_COMMAND's wParam. OnCommand maps kIdClose, kIdOther and
// kIdKeep to 0, and kIdDefault and kIdRemove to 1.
constexpr int kIdClose = 1612;
constexpr int kIdKeep = 1630;
constexpr int kIdRemove = 1629;
constexpr int kIdOther = 1626;
constexpr int kIdDefault = 1628;
constexpr int kIdRemoveSettings = 1624;

// String ids of the box's texts.
constexpr int kTextRemoveSettings = 29;
constexpr int kTextQuestion = 30;
constexpr int kTextKeep = 12;
constexpr int kTextRemove = 59;

}  // namespace

UninstallMessageBox::UninstallMessageBox() {
  // OnPaint sizes the frame and its fills from design_width_ and design_height_, so every drawing
  // coordinate below is in this 500x206 space.
  use_design_size_ = 1;
  design_width_ = 500;
  design_height_ = 206;
}

// Joining here makes sure the painter, which calls OnPaint on this object, has finished before the
// members it reads are destroyed.
UninstallMessageBox::~UninstallMessageBox() { paint_thread_.Join(); }

template <typename T>
T* UninstallMessageBox::Add(std::unique_ptr<T> control) {
  // The raw pointer stays valid for the life of the box, because reallocating owned_controls_
  // moves the unique_ptrs but not the controls they own.
  T* raw = control.get();
  owned_controls_.push_back(std::move(control));
  return raw;
}

LRESULT UninstallMessageBox::OnInitDialog(HWND window) {
  CommonDlg::OnInitDialog(window);
  const std::wstring product = core::GetDisplayNameW();
  platform::SetWindowText(window, product);
  // To screen readers a dialog (it has a choice of its own besides the answers), read with its
  // question when it opens.
  platform::SetAccessibleWindowRole(window, platform::AccessibleWindowRole::kDialog, i18n::GetText(kTextQuestion));
  // The fonts belong to the box; the controls only receive their raw handles, so the fonts must
  // stay alive as long as the controls.
  bold_font_ = CreateUiFont(16, true, window, UI_FONT_FACE_DEFAULT);
  font_ = CreateUiFont(14, false, window, UI_FONT_FACE_DEFAULT);
  auto load = [this](int id) -> HBITMAP {
    // Each bitmap is allocated on its own, so the returned pointer survives later push_backs into
    // bitmaps_.
    bitmaps_.push_back(platform::LoadBitmapResource(id));
    return bitmaps_.back().get();
  };

  title_line_ = Add(std::make_unique<StaticCtrl>(window, 10, 5, 400, 30));
  title_line_->SetFont(bold_font_.get());
  title_line_->SetTextColor(kWhite);
  title_line_->SetTextFormat(platform::DT_SINGLELINE | platform::DT_VCENTER);
  title_line_->SetText(product);

  close_button_ = Add(std::make_unique<ButtonCtrlEx>(window, 481, 0, 498, 21));
  close_button_->SetId(kIdClose);
  close_button_->SetBitmaps(load(kBmpBoxCloseNormal), load(kBmpBoxCloseHover), load(kBmpBoxClosePressed), nullptr);
  close_button_->SetColors(kWhite, kWhite, kWhite, kWhite);
  close_button_->SetDrawBitmap(1);
  close_button_->SetAccessibleName(i18n::GetText(i18n::kStrCloseName));

  // DT_EDITCONTROL centres the wrapped question vertically within the 30-pixel band from y 61 to
  // 91, whether it takes one line or two.
  message_line_ = Add(std::make_unique<StaticCtrl>(window, 20, 61, 480, 91));
  message_line_->SetFont(bold_font_.get());
  message_line_->SetTextColor(kMessageColor);
  message_line_->SetTextFormat(platform::DT_WORDBREAK | platform::DT_EDITCONTROL);
  message_line_->SetText(i18n::GetText(kTextQuestion));

  config_check_ = Add(std::make_unique<CheckButtonCtrlEx>(window, 20, 98, 480, 128));
  config_check_->SetId(kIdRemoveSettings);
  config_check_->SetBitmaps(load(kBmpCheckEmpty), load(kBmpCheckEmptyHover), load(kBmpCheckChecked), nullptr);
  // The pressed image of each set shows the other state, so pressing the box already shows the
  // state that releasing it will give.
  config_check_->SetCheckedBitmaps(load(kBmpCheckChecked), load(kBmpCheckCheckedHover), load(kBmpCheckEmpty), nullptr);
  config_check_->SetIconRect(0, 3, 14, 14);
  config_check_->SetTextRect(24, 2, 435, 30);
  config_check_->SetTextFormat(platform::DT_WORDBREAK);
  config_check_->SetColors(kCheckColor, kCheckColor, kCheckColor, kCheckColor);
  config_check_->SetFont(font_.get());
  config_check_->SetText(i18n::GetText(kTextRemoveSettings));
  config_check_->SetDrawBitmap(1);
  config_check_->SetCheck(0);

  // The four images are loaded once and shared by both answer buttons.
  HBITMAP normal = load(kBmpUninstallButtonNormal);
  HBITMAP hover = load(kBmpUninstallButtonHover);
  HBITMAP pressed = load(kBmpUninstallButtonPressed);
  HBITMAP disabled = load(kBmpUninstallButtonDisabled);
  auto make_button = [&](int left, int id, int text_id) {
    ButtonCtrlEx* button = Add(std::make_unique<ButtonCtrlEx>(window, left, 149, left + 100, 181));
    button->SetId(id);
    button->SetFont(font_.get());
    button->SetColors(kWhite, kWhite, kWhite, kWhite);
    button->SetBitmaps(normal, hover, pressed, disabled);
    button->SetDrawBitmap(1);
    button->SetText(i18n::GetText(text_id));
    return button;
  };
  // The buttons are 100 pixels wide: Keep spans 380..480, matching the right edge of the message,
  // and Remove spans 270..370, leaving a 10-pixel gap between them.
  button2_ = make_button(380, kIdKeep, kTextKeep);
  button1_ = make_button(270, kIdRemove, kTextRemove);

  // Mouse routing tests only input_controls_. all_controls_ draws the two static lines first, so
  // the input controls are painted over them.
  input_controls_ = {close_button_, config_check_, button1_, button2_};
  all_controls_ = {title_line_, message_line_};
  all_controls_.insert(all_controls_.end(), input_controls_.begin(), input_controls_.end());

  LayoutButtons();
  // The check box and the buttons in reading order, the close button last; the first button
  // has the focus. Escape stays the dialog manager's (the close answer).
  keyboard_.SetControls({config_check_, button1_, button2_}, {close_button_});
  keyboard_.SetMarkColor(kHeaderColor);
  keyboard_.Focus(button1_);
  // The painter starts last because OnPaint reads every control pointer and the fonts set above.
  paint_thread_.Start([this] { OnPaint(); }, kPaintPeriod);
  return 1;
}

void UninstallMessageBox::LayoutButtons() {
  button1_->SetVisible(true);
  button2_->SetVisible(true);
}

LRESULT UninstallMessageBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case platform::WM_CLOSE:
      // The stop request is followed by a bounded wait, so a painter that is busy delays the close
      // by at most kPaintStopWait.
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
      // Reporting the background as erased keeps the system from clearing the window between
      // frames; OnPaint's two fills cover the whole frame anyway.
      return 1;
    case platform::WM_MOUSEMOVE:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
      // button_down_ is shared across these messages, so the routing can tell which control a
      // press began on.
      return RouteMouseMessage(input_controls_, button_down_, message, wparam, lparam);
    case platform::WM_GETDLGCODE:
      // Only keys that keyboard_ uses are claimed, so Escape still reaches the dialog manager as
      // the close answer.
      return keyboard_.WantsKey(wparam) ? platform::DLGC_WANTALLKEYS : 0;
    case platform::WM_KEYDOWN:
      return keyboard_.OnKeyDown(wparam, lparam) ? 1 : 0;
    default:
      return 0;
  }
}

LRESULT UninstallMessageBox::OnCommand(WPARAM wparam, LPARAM lparam) {
  // For example, a click on Keep arrives with low word 1630, sets result_ to 0, and
  // ShowUninstallQuestion then returns false.
  switch (platform::LOWORD(wparam)) {
    case kIdClose:
    case kIdOther:
    case kIdKeep:
      result_ = 0;
      SendClose();
      return 1;
    case kIdDefault:
    case kIdRemove:
      result_ = 1;
      SendClose();
      return 1;
    case kIdRemoveSettings:
      // The check box is toggled here: 0 becomes 1 and any non-zero value becomes 0.
      config_check_->SetCheck(config_check_->GetCheck() != 0 ? 0 : 1);
      return 1;
    default:
      return CommonDlg::OnCommand(wparam, lparam);
  }
}

void UninstallMessageBox::OnPaint() {
  // The paint thread can fire before the window handle is set, and then there is nothing to paint.
  if (window_ == nullptr) return;
  // The lock keeps frame_ and the controls from being drawn by two paints at once.
  std::lock_guard<std::mutex> lock(paint_mutex_);
  const int w = design_width_;
  const int h = design_height_;
  // The frame is created once, on the first paint, at the design size.
  if (!frame_) frame_ = std::make_unique<platform::Bitmap>(w, h);
  auto memory = platform::DrawContext::ForBitmap(*frame_);
  // With header_height_ 36 the header band takes rows 0..35 and the body takes rows 36..205.
  FillSolid(memory.get(), RECT{0, 0, w, header_height_}, kHeaderColor);
  FillSolid(memory.get(), RECT{0, header_height_, w, h}, kBodyColor);
  for (CommonCtrl* control : all_controls_) control->Draw(memory.get());
  // The focus mark is drawn after every control so that no control covers it.
  keyboard_.DrawMark(memory.get());
  // The frame is copied only when a context for the window could be obtained; otherwise this tick
  // shows nothing new.
  if (auto dc = platform::GetDC(window_)) dc->BitBlt(0, 0, w, h, frame_.get(), 0, 0);
  // The accessibility tree is published again on every paint, so it follows changes to the focus
  // and the check box.
  PublishAccessibleControls(window_, {title_line_, message_line_, config_check_, button1_, button2_}, {close_button_},
                            keyboard_.Focused());
}

bool ShowUninstallQuestion(HWND owner, bool* remove_settings) {
  auto box = std::make_unique<UninstallMessageBox>();
  const LRESULT shown = box->DoModal(kMessageBoxTemplate, owner);
  // DoModal returning -1 means the box was not shown, and the check box then reports false.
  if (remove_settings != nullptr) *remove_settings = shown != -1 && box->remove_settings();
  // If the box ended without a Remove answer, result_ stays at its initial 1628 or is 0, and
  // either way this returns false.
  return box->result() == 1;
}

}  // namespace ui
