// The setup window's controls and pages: creation, the pages' visibility and captions, the
// custom-options panel with the install-path box, the folder browser, the two web links and
// the window's own commands and mouse routing.
#include <cassert>

#include "core/launch_options.h"
#include "core/log.h"
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_dlg.h"
#include "installer/online/setup/setup_web_page.h"
#include "platform/filesystem.h"
#include "platform/folder_browser.h"
#include "platform/gui_window.h"
#include "ui/mouse_routing.h"
#include "ui/skin_resources.h"

namespace setup {
namespace {

using platform::RGB;

// Short aliases for the design size. Controls are placed in design pixels, and the window itself
// is scaled by DPI.
constexpr int W = SetupDlg::kDesignWidth;
constexpr int H = SetupDlg::kDesignHeight;
// Timer id of the countdown; ShowCustomOptions kills it when the panel opens.
constexpr int kCountdownTimer = 1;
constexpr int kPictureSize = 311;
// The place of the product picture: centred above the bottom band.
constexpr int kPictureLeft = W / 2 - kPictureSize / 2;
// Centred vertically in the space above a 50-pixel bottom band, then moved 2 pixels down.
constexpr int kPictureTop = (H - 50 - kPictureSize) / 2 + 2;
// The install-path box of the custom-options panel.
constexpr RECT kInstallPathRect{44, H + 43, 549, H + 69};
// Paths longer than this are not created before browsing (MAX_PATH).
constexpr std::size_t kMaxPath = 260;

constexpr COLORREF kOptionText = RGB(0x77, 0x77, 0x77);
constexpr COLORREF kLinkText = RGB(0x19, 0x8C, 0xE5);
// Four colours for the finish page's text-only button, passed to SetColors in the order that
// SetColors takes them.
constexpr COLORREF kFinishText[4] = {RGB(0x00, 0x53, 0xBF), RGB(0xDF, 0x00, 0x93), RGB(0x00, 0x53, 0xBF),
                                     RGB(0xD7, 0xD7, 0xD7)};
constexpr COLORREF kToggleText[4] = {RGB(0xA3, 0xC0, 0xCE), RGB(0x78, 0xA3, 0xE3), RGB(0x78, 0xA3, 0xE3),
                                     RGB(0xC2, 0xCB, 0xCC)};

// Every bitmap that CreatePages loads; Picture() returns null for any id not listed here or that
// failed to load.
constexpr int kPictureIds[] = {
    ui::kBmpProductOnWhite,
    ui::kBmpProductFinished,
    ui::kBmpLogoOnWhite,
    ui::kBmpLogoOnColor,
    ui::kBmpCloseNormal,
    ui::kBmpClosePressed,
    ui::kBmpCloseHover,
    ui::kBmpMinimizeNormal,
    ui::kBmpMinimizePressed,
    ui::kBmpMinimizeHover,
    ui::kBmpCloseOnColor,
    ui::kBmpMinimizeOnColor,
    ui::kBmpMinimizeOnColorPressed,
    ui::kBmpMinimizeOnColorHover,
    ui::kBmpCheckEmpty,
    ui::kBmpCheckEmptyHover,
    ui::kBmpCheckChecked,
    ui::kBmpCheckCheckedHover,
    ui::kBmpChevronDownLight,
    ui::kBmpChevronDownDark,
    ui::kBmpChevronUpLight,
    ui::kBmpChevronUpDark,
    ui::kBmpFolderPressed,
    ui::kBmpFolderHover,
    ui::kBmpFolderNormal,
    ui::kBmpProductFaded,
    ui::kBmpProductDone,
    ui::kBmpDot,
    ui::kBmpColorBackground,
    ui::kBmpProduct,
    ui::kBmpWhiteBackground,
};

// Copies the font's description with underline set and builds a new font from it; the caller owns
// the result, which is used as the links' hover font.
std::unique_ptr<platform::Font> UnderlinedCopy(const platform::Font& font) {
  platform::LogFont log_font = font.log_font();
  log_font.underline = true;
  return std::make_unique<platform::Font>(log_font);
}

// The install button's rectangle on the ready and failed pages.
RECT InstallButtonRect() {
  // The width comes from the language's layout table, entry 4. The button is centred horizontally,
  // 40 pixels tall, and ends 11 pixels above H. For example, a width of 200 puts its left edge at
  // (W - 200) / 2.
  const int width = i18n::GetLayoutWidth(4);
  return RECT{(W - width) / 2, H - 51, (W - width) / 2 + width, H - 11};
}

}  // namespace

// The window keeps each control alive in owned_controls_. The raw pointer returned is what
// input_controls_ and paint_controls_ hold, and it stays valid as long as owned_controls_ keeps
// the control.
template <typename T>
T* SetupDlg::AddControl(std::unique_ptr<T> control) {
  T* raw = control.get();
  owned_controls_.push_back(std::move(control));
  return raw;
}

ui::HBITMAP SetupDlg::Picture(int id) {
  auto it = pictures_.find(id);
  return it == pictures_.end() ? nullptr : it->second.get();
}

// Runs on the GUI thread under the window lock. Fonts and pictures are made before any control
// uses them. Input controls are appended to paint_controls_ last, after every static control. The
// keyboard is set up once all controls exist.
void SetupDlg::CreatePages() {
  assert(platform::IsGuiThread());
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  end_flags_ = 0;
  // In a silent run the status line is hidden and the panel is never created, so the panel's
  // pointers stay null; later code checks them.
  const bool silent = core::LaunchOptions::Instance().GetSilent() != 0;
  font22_ = ui::CreateUiFont(22, false, window_, ui::kUiFontFace);
  font20_ = ui::CreateUiFont(20, false, window_, ui::kUiFontFace);
  font14_ = ui::CreateUiFont(14, false, window_, ui::kUiFontFace);
  font14_underline_ = UnderlinedCopy(*font14_);
  font12_ = ui::CreateUiFont(12, false, window_, ui::kUiFontFace);
  // Every picture is decoded once; a missing one leaves its control without a picture.
  for (int id : kPictureIds) {
    if (auto picture = platform::LoadBitmapResource(id)) pictures_[id] = std::move(picture);
  }
  const core::ThemeColors scheme = core::GetThemeColors();
  const core::AccentColors page = core::GetAccentColors();

  const RECT button = InstallButtonRect();
  install_button_ = AddControl(
      std::make_unique<ui::ButtonColorCtrlEx>(window_, button.left, button.top, button.right, button.bottom));
  install_button_->SetId(kIdInstall);
  install_button_->SetFont(font20_.get());
  install_button_->SetText(i18n::GetText(i18n::kStrClickToInstall));
  // Twelve theme colours in three groups of four states each: text, border and fill.
  install_button_->SetColors(scheme[0], scheme[1], scheme[2], scheme[3]);
  install_button_->SetBorderColors(scheme[4], scheme[5], scheme[6], scheme[7]);
  install_button_->SetFillColors(scheme[8], scheme[9], scheme[10], scheme[11]);
  install_button_->SetBorderWidth(2);
  // Controls in input_controls_ receive routed mouse messages; static ones are only painted.
  input_controls_.push_back(install_button_);

  product_picture_ = AddControl(std::make_unique<ui::StaticCtrl>(
      window_, kPictureLeft, kPictureTop, kPictureLeft + kPictureSize, kPictureTop + kPictureSize));
  product_picture_->SetBitmaps(Picture(ui::kBmpProduct), nullptr, nullptr, nullptr);
  product_picture_->SetDrawBitmap(1);
  paint_controls_.push_back(product_picture_);

  status_line_ = AddControl(std::make_unique<ui::StaticCtrl>(window_, 3, H - 94, W - 3, H - 57));
  status_line_->SetFont(font14_.get());
  status_line_->SetTextColor(page[2]);
  status_line_->SetColors(page[0], page[0], page[0], page[0]);
  status_line_->SetTextFormat(platform::DT_CENTER | platform::DT_BOTTOM | platform::DT_WORDBREAK);
  status_line_->SetVisible(!silent);
  paint_controls_.push_back(status_line_);

  if (!silent) CreatePanel();

  close_button_ = AddControl(std::make_unique<ui::ButtonCtrlEx>(window_, W - 22, 0, W - 5, 21));
  close_button_->SetId(kIdClose);
  close_button_->SetBitmaps(Picture(ui::kBmpCloseNormal), Picture(ui::kBmpCloseHover), Picture(ui::kBmpClosePressed),
                            nullptr);
  close_button_->SetDrawBitmap(1);
  input_controls_.push_back(close_button_);

  minimize_button_ = AddControl(std::make_unique<ui::ButtonCtrlEx>(window_, W - 42, 0, W - 25, 21));
  minimize_button_->SetId(kIdMinimize);
  minimize_button_->SetBitmaps(Picture(ui::kBmpMinimizeNormal), Picture(ui::kBmpMinimizeHover),
                               Picture(ui::kBmpMinimizePressed), nullptr);
  minimize_button_->SetDrawBitmap(1);
  input_controls_.push_back(minimize_button_);

  logo_on_white_ = AddControl(std::make_unique<ui::StaticCtrl>(window_, 0, 0, 206, 45));
  logo_on_white_->SetBitmaps(Picture(ui::kBmpLogoOnWhite), nullptr, nullptr, nullptr);
  logo_on_white_->SetDrawBitmap(1);
  paint_controls_.push_back(logo_on_white_);

  // Both logos share one rectangle; show_white_set keeps exactly one of them visible.
  logo_on_colour_ = AddControl(std::make_unique<ui::StaticCtrl>(window_, 0, 0, 206, 45));
  logo_on_colour_->SetBitmaps(Picture(ui::kBmpLogoOnColor), nullptr, nullptr, nullptr);
  logo_on_colour_->SetDrawBitmap(1);
  logo_on_colour_->SetVisible(false);
  paint_controls_.push_back(logo_on_colour_);

  // The version label under the logo.
  title_line_ = AddControl(std::make_unique<ui::StaticCtrl>(window_, 13, 39, 413, 59));
  title_line_->SetFont(font12_.get());
  title_line_->SetTextColor(page[1]);
  title_line_->SetColors(page[1], page[1], page[1], page[1]);
  title_line_->SetTextFormat(platform::DT_SINGLELINE | platform::DT_VCENTER);
  title_line_->SetVisible(false);
  paint_controls_.push_back(title_line_);

  // The current install state chooses the page, so a window created mid-install opens on the right
  // page.
  SetPageLocked(e_install_.load());
  paint_controls_.insert(paint_controls_.end(), input_controls_.begin(), input_controls_.end());
  SetUpKeyboard();
}

// Called from CreatePages under its lock, and only when not silent. Every panel control starts
// hidden except the toggle. Their positions lie below H, in the area the window gains when the
// panel opens.
void SetupDlg::CreatePanel() {
  const std::uint32_t saved = saved_options_;
  // Builds a hidden check box: a 14-by-14 icon at the left and text from x=20 up to 25 pixels
  // short of the right edge. The checked and unchecked picture sets are swapped for the checked
  // state.
  auto check_box = [this](int left, int top, int right, int bottom, int id, int text) {
    auto* box = AddControl(std::make_unique<ui::CheckButtonCtrlEx>(window_, left, top, right, bottom));
    box->SetId(id);
    box->SetFont(font14_.get());
    box->SetColors(kOptionText, kOptionText, kOptionText, kOptionText);
    box->SetBitmaps(Picture(ui::kBmpCheckEmpty), Picture(ui::kBmpCheckEmptyHover), Picture(ui::kBmpCheckChecked),
                    nullptr);
    box->SetCheckedBitmaps(Picture(ui::kBmpCheckChecked), Picture(ui::kBmpCheckCheckedHover),
                           Picture(ui::kBmpCheckEmpty), nullptr);
    box->SetIconRect(0, 3, 14, 14);
    box->SetTextRect(20, 0, (right - left) - 25, 20);
    box->SetTextFormat(platform::DT_SINGLELINE | platform::DT_VCENTER);
    box->SetDrawBitmap(1);
    box->SetText(i18n::GetText(text));
    box->SetVisible(false);
    input_controls_.push_back(box);
    return box;
  };
  auto link = [this](int left, int top, int right, int bottom, int id, int text) {
    auto* link = AddControl(std::make_unique<ui::HyLinkCtrlEx>(window_, left, top, right, bottom));
    link->SetId(id);
    link->SetFont(font14_.get());
    link->SetHoverFont(font14_underline_.get());
    link->SetColors(kLinkText, kLinkText, kLinkText, kLinkText);
    link->SetTextFormat(platform::DT_SINGLELINE | platform::DT_VCENTER);
    link->SetText(i18n::GetText(text));
    link->SetVisible(false);
    input_controls_.push_back(link);
    return link;
  };

  // Sits in the bottom band: a down chevron when unchecked, an up chevron when checked, with the
  // text right-aligned beside it.
  custom_toggle_ = AddControl(std::make_unique<ui::CheckButtonCtrlEx>(window_, W - 148, H - 46, W - 13, H - 20));
  custom_toggle_->SetId(kIdCustomToggle);
  custom_toggle_->SetFont(font14_.get());
  custom_toggle_->SetText(i18n::GetText(i18n::kStrCustom));
  custom_toggle_->SetBitmaps(Picture(ui::kBmpChevronDownLight), Picture(ui::kBmpChevronDownDark),
                             Picture(ui::kBmpChevronDownDark), nullptr);
  custom_toggle_->SetCheckedBitmaps(Picture(ui::kBmpChevronUpLight), Picture(ui::kBmpChevronUpDark),
                                    Picture(ui::kBmpChevronUpDark), nullptr);
  custom_toggle_->SetIconRect(121, 9, 14, 8);
  custom_toggle_->SetTextRect(0, 0, 119, 26);
  custom_toggle_->SetTextFormat(platform::DT_SINGLELINE | platform::DT_VCENTER | platform::DT_RIGHT);
  custom_toggle_->SetColors(kToggleText[0], kToggleText[1], kToggleText[2], kToggleText[3]);
  custom_toggle_->SetDrawBitmap(1);
  input_controls_.push_back(custom_toggle_);

  // Widths from the language's layout table fit each text; every link starts where its box ends,
  // for example at 44 + w0.
  const int w0 = i18n::GetLayoutWidth(0);
  const int w1 = i18n::GetLayoutWidth(1);
  const int w2 = i18n::GetLayoutWidth(2);
  const int w3 = i18n::GetLayoutWidth(3);
  licence_box_ = check_box(44, H + 8, 44 + w0, H + 28, kIdLicenceBox, i18n::kStrAccept);
  // The licence starts accepted; unchecking it disables the install button in OnCommand.
  licence_box_->SetCheck(1);
  licence_link_ = link(44 + w0, H + 8, 44 + w0 + w1, H + 28, kIdLicenceLink, i18n::kStrLicenseAgreement);

  // Creating the native box can fail and leave a null box; every later use checks for that.
  install_path_box_ = platform::CreateNativeEdit(window_, kInstallPathRect, font14_.get());
  if (install_path_box_) install_path_box_->SetText(install_directory_);

  browse_button_ = AddControl(std::make_unique<ui::ButtonCtrlEx>(window_, 549, H + 43, 578, H + 69));
  browse_button_->SetId(kIdBrowse);
  browse_button_->SetBitmaps(Picture(ui::kBmpFolderNormal), Picture(ui::kBmpFolderHover),
                             Picture(ui::kBmpFolderPressed), nullptr);
  browse_button_->SetDrawBitmap(1);
  browse_button_->SetVisible(false);
  input_controls_.push_back(browse_button_);

  desktop_box_ = check_box(44, H + 79, W / 2 + 100, H + 99, kIdDesktopBox, i18n::kStrDesktopShortcut);
  // saved_options bit 0 sets the desktop box and bit 1 the experience box. For example, 0xFFFFFFFE
  // leaves the desktop box unchecked and the experience box checked.
  desktop_box_->SetCheck((saved & 1u) ? 1 : 0);

  core::IProductConfig& config = core::GetProductConfig();
  // When bit 0 of the option visibility shows the start-after box, the experience row moves 30
  // pixels down to make room.
  int experience_top = H + 109;
  if (config.GetOptionVisibility() & 1u) {
    start_after_box_ = check_box(44, H + 109, W / 2 + 100, H + 129, kIdStartAfterBox, i18n::kStrStartWhenFinished);
    start_after_box_->SetCheck((config.GetOptionDefaults() & 1u) ? 1 : 0);
    experience_top = H + 139;
  }
  experience_box_ = check_box(44, experience_top, 44 + w2, experience_top + 20, kIdExperienceBox, i18n::kStrJoin);
  experience_box_->SetCheck((saved & 2u) ? 1 : 0);
  experience_link_ =
      link(44 + w2, experience_top, 44 + w2 + w3, experience_top + 20, kIdExperienceLink, i18n::kStrExperienceProgram);
}

// SendMessage blocks until the GUI thread has handled the message, which calls back here on that
// thread. With no window, the page is set directly.
void SetupDlg::UpdateCtrlStatus(int page) {
  // Worker threads change pages too (a failed download); the page's controls and the window's
  // geometry belong to the window's thread.
  if (!platform::IsGuiThread() && window_ != nullptr) {
    platform::SendMessage(window_, kUpdateCtrlStatusMessage, static_cast<WPARAM>(page), 0);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  SetPageLocked(page);
}

// Does nothing until CreatePages has made the controls. Page 0 offers install, 1 hides almost
// everything, 2 is the finish page, and 3 offers a retry. Any other value changes nothing.
void SetupDlg::SetPageLocked(int page) {
  if (install_button_ == nullptr) return;
  const core::ThemeColors scheme = core::GetThemeColors();
  auto show_white_set = [this](bool white) {
    logo_on_white_->SetVisible(white);
    product_picture_->SetVisible(white);
    logo_on_colour_->SetVisible(!white);
  };
  // A page that offers the button shows it in its normal look at once: a button enabled again
  // keeps its disabled look until the mouse moves, and the pages change while the mouse rests.
  auto show_install_button = [this](bool enabled) {
    install_button_->SetEnabled(enabled);
    install_button_->SetVisible(true);
    if (enabled) install_button_->OnMouseMove(-1, -1);
    // A page that offers the button gives it the focus: Enter presses it.
    if (enabled) keyboard_.Focus(install_button_);
  };
  switch (page) {
    case 0:
      close_button_->SetVisible(true);
      minimize_button_->SetVisible(true);
      title_line_->SetVisible(!title_line_->GetText().empty());
      install_button_->SetText(i18n::GetText(i18n::kStrClickToInstall));
      show_install_button(true);
      show_white_set(true);
      if (custom_toggle_ != nullptr) {
        custom_toggle_->SetCheck(0);
        ShowCustomOptions(false);
        custom_toggle_->SetVisible(true);
      }
      break;
    case 1:
      // Once the download has finished, the close button and the options are hidden.
      close_button_->SetVisible(!download_finished_.load());
      minimize_button_->SetVisible(false);
      title_line_->SetVisible(false);
      install_button_->SetEnabled(false);
      install_button_->SetVisible(false);
      logo_on_white_->SetVisible(false);
      product_picture_->SetVisible(false);
      logo_on_colour_->SetVisible(false);
      status_line_->SetVisible(false);
      if (download_finished_.load()) HideOptionControls();
      break;
    case 2: {
      close_button_->SetBitmaps(Picture(ui::kBmpCloseOnColor), Picture(ui::kBmpCloseHover),
                                Picture(ui::kBmpClosePressed), nullptr);
      minimize_button_->SetBitmaps(Picture(ui::kBmpMinimizeOnColor), Picture(ui::kBmpMinimizeOnColorHover),
                                   Picture(ui::kBmpMinimizeOnColorPressed), nullptr);
      // A text-only button, 100 pixels wider on each side.
      RECT wide = InstallButtonRect();
      wide.left -= 100;
      wide.right += 100;
      install_button_->SetRect(wide);
      install_button_->SetColors(kFinishText[0], kFinishText[1], kFinishText[2], kFinishText[3]);
      install_button_->SetBorderColors(0, 0, 0, 0);
      install_button_->SetFillColors(0, 0, 0, 0);
      install_button_->SetText(i18n::GetText(restart_needed_.load() ? i18n::kStrRestartNow : i18n::kStrStartProduct));
      // With a zero result flag the button is shown disabled, which gives the failure look.
      show_install_button(install_result_flag_.load() != 0);
      close_button_->SetVisible(true);
      minimize_button_->SetVisible(true);
      show_white_set(false);
      break;
    }
    case 3:
      close_button_->SetVisible(true);
      show_white_set(true);
      // The retry page brings back the normal rectangle and text colours that page 2 changed.
      install_button_->SetRect(InstallButtonRect());
      install_button_->SetColors(scheme[0], scheme[1], scheme[2], scheme[3]);
      install_button_->SetText(i18n::GetText(i18n::kStrTryAgain));
      show_install_button(true);
      break;
    default:
      break;
  }
}

// Shows or hides every panel control and grows or shrinks the window to match. The window lock is
// released before the window is resized.
void SetupDlg::ShowCustomOptions(bool expand) {
  assert(window_ == nullptr || platform::IsGuiThread());
  std::unique_lock<std::recursive_mutex> lock(window_mutex_);
  if (custom_toggle_ == nullptr) return;
  int height = H;
  if (expand) {
    // The countdown stops for good: the user is choosing.
    platform::KillTimer(window_, kCountdownTimer);
    countdown_running_.store(false);
    status_line_->SetVisible(false);
    // The design height grows by the panel; it is scaled by DPI before the window is compared or
    // moved.
    height = H + kCustomPanelHeight;
  }
  if (install_path_box_) {
    install_path_box_->SetEnabled(expand);
    install_path_box_->SetVisible(expand);
  }
  for (ui::CommonCtrl* control :
       {static_cast<ui::CommonCtrl*>(licence_box_), static_cast<ui::CommonCtrl*>(licence_link_),
        static_cast<ui::CommonCtrl*>(browse_button_), static_cast<ui::CommonCtrl*>(desktop_box_),
        static_cast<ui::CommonCtrl*>(experience_box_), static_cast<ui::CommonCtrl*>(experience_link_),
        static_cast<ui::CommonCtrl*>(start_after_box_)}) {
    // start_after_box_ is null when the option is not visible, and every panel control is null in
    // a silent run.
    if (control != nullptr) control->SetVisible(expand);
  }
  panel_expanded_.store(expand);
  lock.unlock();
  // The window is the design size scaled to the screen's DPI (its frame is shown scaled).
  RECT rect;
  // The window moves only when its scaled height differs, which avoids resizing it again to the
  // size it already has.
  if (window_ != nullptr && platform::GetWindowRect(window_, &rect) && rect.bottom - rect.top != ScaleDpi(height)) {
    platform::MoveWindow(window_, rect.left, rect.top, ScaleDpi(W), ScaleDpi(height), true);
  }
}

// Closes the panel, clears the toggle and hides the toggle for good; it is used once the download
// has finished.
void SetupDlg::HideOptionControls() {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  if (custom_toggle_ == nullptr) return;
  custom_toggle_->SetCheck(0);
  ShowCustomOptions(false);
  custom_toggle_->SetVisible(false);
}

void SetupDlg::OnBtnBrower() {
  assert(platform::IsGuiThread());
  std::wstring path = GetInstallPathText();
  core::LogPrintf("OnBtnBrower() path = %s", core::NarrowOem(path).c_str());
  // The browser can only select a folder that exists.
  if (!path.empty() && path.size() <= kMaxPath && !platform::DirectoryExists(path)) {
    platform::CreateDirectories(path);
  }
  // Owned by the window: while the chooser is open the window takes no input (no install, no
  // close, no Escape), and the chooser goes with the window.
  std::optional<std::wstring> chosen = platform::BrowseForFolder(window_, i18n::GetText(i18n::kStrSelectFolder), path);
  // Cancelling the chooser leaves the install directory as it was.
  if (!chosen) {
    core::LogPrintf("OnBtnBrower()NULL == idl, error = %p", static_cast<void*>(nullptr));
    return;
  }
  // The folder was taken over when the installation started (PreInstallCheck checked it): a
  // folder chosen after that would reach nothing checked, so it is not used.
  if (e_install_.load() != 0 || closing_.load()) {
    core::LogPrintf("OnBtnBrower(): the installation has started, the chosen folder is not used.\n");
    return;
  }
  std::wstring folder = *chosen;
  const std::wstring product_folder = core::WidenAnsi(core::GetProductConfig().GetFolderName());
  // The product folder name is added unless the chosen path already contains it anywhere. For
  // example, choosing "D:/Apps" gives "D:/Apps/" followed by the folder name.
  if (folder.find(product_folder) == std::wstring::npos) folder = platform::PathAppend(folder, product_folder);
  SetInstallDirectory(folder);
}

// The box is made once and lives with the window; it is asked outside the window's lock because
// a box on the screen answers on the GUI thread.
std::wstring SetupDlg::GetInstallPathText() const {
  platform::NativeEdit* box = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(window_mutex_);
    box = install_path_box_.get();
    if (box == nullptr) return install_directory_;
  }
  return box->GetText();
}

// The field changes under the lock; the box is updated after the lock is released, for the same
// reason the box is read outside the lock.
void SetupDlg::SetInstallDirectory(const std::wstring& directory) {
  platform::NativeEdit* box = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(window_mutex_);
    install_directory_ = directory;
    box = install_path_box_.get();
  }
  if (box != nullptr) box->SetText(directory);
}

std::wstring SetupDlg::install_directory() const {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  return install_directory_;
}

void SetupDlg::OpenPage(const std::string& base_address) {
  // The addresses end in "v=": the product version completes them.
  OpenWebPageInBackground(base_address + version_);
}

void SetupDlg::OpenLicencePage() { OpenPage(core::GetLicenseUrl()); }
void SetupDlg::OpenExperiencePage() { OpenPage(core::GetExperienceUrl()); }

// Replaces the status text under the lock; it does nothing to the text when the status line does
// not exist.
void SetupDlg::SetStatusText(const std::wstring& text) {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  if (status_line_ != nullptr) status_line_->SetText(text);
  // Screen readers hear a new status (the countdown's ticks say which of theirs they hear).
  status_announced_.store(true);
}

void SetupDlg::SetVersionText(const std::wstring& text) {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  if (title_line_ == nullptr) return;
  title_line_->SetText(text);
  title_line_->SetVisible(!text.empty());
}

// Returns 1 for a message it handled and 0 for every other message. A nonzero answer to
// WM_ERASEBKGND tells the system the background was already erased.
LRESULT SetupDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case platform::WM_ERASEBKGND:
      return 1;
    case kUpdateCtrlStatusMessage:
      UpdateCtrlStatus(static_cast<int>(wparam));
      return 1;
    case kShowWorkingPageMessage:
      ShowWorkingPageIfWorking();
      return 1;
    case platform::WM_TIMER:
      OnTimer(static_cast<std::uintptr_t>(wparam));
      return 1;
    case platform::WM_CLOSE:
      OnClose();
      return 1;
    case platform::WM_GETDLGCODE:
    case platform::WM_KEYDOWN:
      return OnKeyMessage(message, wparam, lparam);
    case platform::WM_MOUSEMOVE:
      return ui::RouteMouseMessage(input_controls_, button_down_, message, wparam, lparam);
    case platform::WM_LBUTTONDOWN: {
      platform::OutputDebugString("SetupDlg::WM_LBUTTONDOWN\n");
      const LRESULT taken = ui::RouteMouseMessage(input_controls_, button_down_, message, wparam, lparam);
      // Only a press on a control keeps the button down for the routing; elsewhere the window
      // is being dragged.
      if (taken == 0) button_down_ = 0;
      // The value the router returned is passed back for the press.
      return taken;
    }
    case platform::WM_LBUTTONUP:
      platform::OutputDebugString("SetupDlg::WM_LBUTTONUP\n");
      return ui::RouteMouseMessage(input_controls_, button_down_, message, wparam, lparam);
    default:
      return 0;
  }
}

// The control id is in the low word of wparam. toggle flips a box's check under the lock and
// returns the new state, or 0 when the box does not exist.
LRESULT SetupDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = platform::LOWORD(wparam);
  auto toggle = [this](ui::CheckButtonCtrlEx* box) {
    std::lock_guard<std::recursive_mutex> lock(window_mutex_);
    if (box == nullptr) return 0;
    box->SetCheck(box->GetCheck() != 0 ? 0 : 1);
    return box->GetCheck();
  };
  switch (id) {
    case kIdMinimize:
      platform::ShowWindow(window_, platform::SW_MINIMIZE);
      return 1;
    case kIdCustomToggle:
      ShowCustomOptions(toggle(custom_toggle_) != 0);
      return 1;
    case kIdLicenceBox: {
      // The install button's enabled state follows the licence box's new state.
      const bool accepted = toggle(licence_box_) != 0;
      std::lock_guard<std::recursive_mutex> lock(window_mutex_);
      install_button_->SetEnabled(accepted);
      return 1;
    }
    case kIdLicenceLink:
      OpenLicencePage();
      return 1;
    case kIdBrowse:
      OnBtnBrower();
      return 1;
    case kIdDesktopBox:
      // The choices go into atomics that the install work reads.
      create_desktop_.store(toggle(desktop_box_) != 0);
      return 1;
    case kIdExperienceBox:
      add_plan_.store(toggle(experience_box_) != 0);
      return 1;
    case kIdStartAfterBox:
      // Only the box's check changes here.
      toggle(start_after_box_);
      return 1;
    case kIdExperienceLink:
      OpenExperiencePage();
      return 1;
    default:
      // Ids not handled above go to the controller first, and then to the base dialog.
      if (OnControllerCommand(id) != 0) return 1;
      return CommonDlg::OnCommand(wparam, lparam);
  }
}

// Returns a copy made under the window lock.
std::wstring SetupDlg::speed_text() const {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  return speed_text_;
}

std::wstring SetupDlg::percent_text() const {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  return percent_text_;
}

}  // namespace setup
