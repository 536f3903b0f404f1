// The setup window by keyboard and for screen readers: the picture-only buttons' names, the
// focus order (the install button first, so Enter installs; the title-bar buttons last), the
// keys, and what each page publishes for screen readers: its visible controls and the texts and
// progress the painters draw themselves.
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/gui_window.h"

namespace setup {
namespace {

bool IsIdeographic(wchar_t c) { return c >= 0x2E80; }

// A sentence drawn in two parts: a space between them, except between two ideographic
// scripts' characters, which are written without one.
std::wstring JoinSentence(const std::wstring& first, const std::wstring& rest) {
  if (first.empty() || rest.empty()) return first + rest;
  if (IsIdeographic(first.back()) && IsIdeographic(rest.front())) return first + rest;
  return first + L" " + rest;
}

}  // namespace

void SetupDlg::SetUpKeyboard() {
  close_button_->SetAccessibleName(i18n::GetText(i18n::kStrCloseName));
  minimize_button_->SetAccessibleName(i18n::GetText(i18n::kStrMinimizeName));
  if (browse_button_ != nullptr) browse_button_->SetAccessibleName(i18n::GetText(i18n::kStrBrowseName));
  install_folder_label_.SetName(i18n::GetText(i18n::kStrInstallFolderName));
  std::vector<ui::ButtonCtrlEx*> body;
  for (ui::ButtonCtrlEx* control : input_controls_) {
    if (control != close_button_ && control != minimize_button_) body.push_back(control);
  }
  keyboard_.SetControls(std::move(body), {close_button_, minimize_button_});
  // The install-path box is read between the licence line and the folder button.
  keyboard_.SetTextField(install_path_box_.get());
  // The ring takes the install button's border colour; the other controls take the same.
  keyboard_.SetMarkColor(core::GetThemeColors()[4]);
  // Escape is the close button: the same command, so the same confirmation during the download.
  keyboard_.SetEscapeAction([this] { close_button_->AccessibleClick(); });
  keyboard_.Focus(install_button_);
}

LRESULT SetupDlg::OnKeyMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (install_button_ == nullptr) return 0;
  if (message == platform::WM_GETDLGCODE) return keyboard_.WantsKey(wparam) ? platform::DLGC_WANTALLKEYS : 0;
  if (message != platform::WM_KEYDOWN) return 0;
  // Whoever moves the focus is finding their way round the page: the countdown must not install
  // under them (as opening the custom options stops it, so does this).
  if (wparam == platform::VK_TAB) StopCountdownForKeyboard();
  // A command handler may open a box (a nested loop); the lock is not held across it.
  const bool handled = keyboard_.OnKeyDown(wparam, lparam);
  if (handled) platform::InvalidateRect(window_, nullptr, false);
  return handled ? 1 : 0;
}

void SetupDlg::PublishAccessibility() {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  if (install_button_ == nullptr || window_ == nullptr) return;
  std::vector<const ui::AccessibleCtrl*> items;
  const int page = e_install_.load();
  download_progress_.SetVisible(false);
  download_speed_.SetVisible(false);
  install_progress_item_.SetVisible(false);
  failure_text_.SetVisible(false);
  install_folder_label_.SetVisible(install_path_box_ != nullptr && install_path_box_->IsVisible());
  if (page == 1 && !download_finished_.load()) {
    // The download view: its status text and percentage as a progress bar, and the speed.
    const std::int64_t total = download_total_.load();
    const std::int64_t downloaded = download_pos_.load();
    const bool running = downloaded > 0 && downloaded < total;
    const int status = running ? i18n::kStrDownloadingSetupFile
                               : (total > 0 ? i18n::kStrCheckingData : i18n::kStrGatheringDownloadInfo);
    download_progress_.SetName(i18n::GetText(status));
    download_progress_.SetValue(total > 0 ? static_cast<int>(downloaded * 100 / total) : 0);
    download_progress_.SetVisible(true);
    download_speed_.SetName(speed_text_);
    download_speed_.SetVisible(running && !speed_text_.empty());
    items = {&download_progress_, &download_speed_};
  } else if (page == 1) {
    if (phase_.load() == 1) {
      const int percent = install_progress_.load() / 10;
      install_progress_item_.SetName(i18n::GetText(i18n::kStrInstallingProduct));
      install_progress_item_.SetValue(percent);
      install_progress_item_.SetVisible(true);
    }
    items = {&install_progress_item_};
    for (ui::CommonCtrl* control : paint_controls_) items.push_back(control);
  } else if (page == 3) {
    failure_text_.SetName(i18n::GetText(i18n::kStrDownloadFailed));
    failure_text_.SetVisible(true);
    items = {&failure_text_, install_button_};
  } else {
    for (ui::CommonCtrl* control : paint_controls_) items.push_back(control);
    items.push_back(&install_folder_label_);
  }
  // The title bar's buttons are read last; the pictures (logos, product picture) have no name
  // and are left out.
  std::vector<const ui::AccessibleCtrl*> body;
  for (const ui::AccessibleCtrl* item : items) {
    if (item == close_button_ || item == minimize_button_) continue;
    if (item->GetAccessibleRole() == platform::AccessibleRole::kPicture) continue;
    body.push_back(item);
  }
  std::vector<const ui::AccessibleCtrl*> title_bar = {close_button_};
  if (page != 1 || download_finished_.load()) title_bar.push_back(minimize_button_);

  // Where the focus is. A page where nothing can be pressed yet (the download before a Tab, the
  // installer's progress) rests it on its progress bar, so that the page is announced.
  const ui::AccessibleCtrl* focused = keyboard_.Focused();
  for (ui::AccessibleItem* bar : {&download_progress_, &install_progress_item_}) {
    const bool rests_here = focused == nullptr && !keyboard_.TextFieldFocused() &&
                            (bar->GetAccessibleStates() & platform::kAccessibleVisible) != 0;
    bar->SetFocusable(rests_here);
    if (rests_here) focused = bar;
  }

  ui::AccessibleExtras extras;
  const ui::AccessibleCtrl* status = status_line_;
  const ui::AccessibleCtrl* folder_label = &install_folder_label_;
  const bool status_announced = status_announced_.load();
  const std::wstring failure = page == 3 ? failure_text_.GetAccessibleName() : std::wstring();
  const ui::AccessibleCtrl* retry = page == 3 ? install_button_ : nullptr;
  // A check box is named by its whole sentence, which a link beside it finishes.
  std::vector<std::pair<const ui::AccessibleCtrl*, const ui::AccessibleCtrl*>> sentences;
  if (licence_box_ != nullptr) sentences.emplace_back(licence_box_, licence_link_);
  if (experience_box_ != nullptr) sentences.emplace_back(experience_box_, experience_link_);
  extras.amend = [&](const ui::AccessibleCtrl& item, platform::AccessibleNode& node) {
    if (&item == status) {
      // The countdown and what replaces it are a polite live region.
      node.live = platform::AccessibleLive::kPolite;
      node.announce_name = status_announced;
    }
    if (&item == folder_label) node.labels_text_field = true;
    if (&item == retry) node.description = failure;
    for (const auto& [box, link] : sentences) {
      if (&item == box && link != nullptr) node.name = JoinSentence(node.name, link->GetAccessibleName());
    }
  };
  extras.labelled_by = sentences;
  if (retry != nullptr) extras.described_by.emplace_back(retry, &failure_text_);
  ui::PublishAccessibleControls(window_, body, title_bar, focused, extras);
}

}  // namespace setup
