// Every text the windows show, in every language, fits the rectangle it is drawn into: measured
// with the real font (the UI face resolves to WenQuanYi Micro Hei) at 96 DPI, in the setup
// window's controls, the download and failure texts of its pages, and the boxes' controls. A
// translation that is edited later cannot be clipped again unnoticed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_window_preview.h"
#include "platform/codepage.h"
#include "platform/draw_context.h"
#include "platform/gui_window.h"
#include "ui/common_dlg.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"
#include "ui/uninstall_message_box.h"

namespace setup {
namespace {

using platform::HWND;

struct Language {
  const char* code;
  const char* langid;
};
constexpr Language kLanguages[] = {
    {"ENU", "0x0409"}, {"CHT", "0x0404"}, {"CHS", "0x0804"}, {"JPN", "0x0411"}, {"FRA", "0x040C"}, {"GER", "0x0407"},
    {"RUS", "0x0419"}, {"CSY", "0x0405"}, {"ESP", "0x0C0A"}, {"HUN", "0x040E"}, {"ITA", "0x0410"}, {"NLD", "0x0413"},
    {"NOR", "0x0414"}, {"POL", "0x0415"}, {"BRA", "0x0416"}, {"SVE", "0x041D"},
};

// A text as something draws it: the rectangle it must fit, the font and the format.
struct Placed {
  std::string what;
  std::wstring text;
  const platform::Font* font;
  RECT area;
  UINT format;
};

// Ink: clearly darker than the white it is drawn on (the faint edge of antialiasing is not).
bool IsInk(std::uint32_t pixel) {
  const int green = (pixel >> 8) & 0xFF;
  return green < 0xA0;
}

// Empty when the text fits its rectangle; otherwise how far its ink reaches beyond it. The text
// is drawn as its control draws it, but unclipped, on white with a margin around the rectangle:
// any ink in the margin is what the control's clipping would cut off.
std::string Overflow(const Placed& placed) {
  constexpr int kMargin = 64;
  const int width = placed.area.right - placed.area.left;
  const int height = placed.area.bottom - placed.area.top;
  platform::Bitmap canvas(width + 2 * kMargin + 400, height + 2 * kMargin);
  auto dc = platform::DrawContext::ForBitmap(canvas);
  dc->FillSolidRect(RECT{0, 0, canvas.width(), canvas.height()}, platform::RGB(0xFF, 0xFF, 0xFF));
  dc->SelectFont(placed.font);
  dc->SetBkMode(platform::TRANSPARENT);
  dc->SetTextColor(platform::RGB(0, 0, 0));
  RECT rect{kMargin, kMargin, kMargin + width, kMargin + height};
  dc->DrawText(placed.text, &rect, placed.format | platform::DT_NOCLIP);
  int beyond_x = 0;
  int beyond_y = 0;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (!IsInk(canvas.Pixel(x, y))) continue;
      beyond_x = std::max({beyond_x, kMargin - x, x - (kMargin + width - 1)});
      beyond_y = std::max({beyond_y, kMargin - y, y - (kMargin + height - 1)});
    }
  }
  // A glyph may overhang its pen position by a pixel (a J's hook, an ogonek) as it does on
  // Windows: more than that is text that does not fit.
  constexpr int kOverhang = 1;
  if (beyond_x <= kOverhang && beyond_y <= kOverhang) return "";
  return placed.what + " \"" + platform::WideToNarrow(placed.text, platform::CodePage::kAnsi) + "\" reaches " +
         std::to_string(std::max(beyond_x, 0)) + " px beyond the sides and " + std::to_string(std::max(beyond_y, 0)) +
         " px beyond the top or bottom of its " + std::to_string(width) + " x " + std::to_string(height) + " rectangle";
}

// What was measured while the window and its fonts lived: one entry per text, empty when it fits.
using Results = std::vector<std::string>;

void Measure(Results& out, const Placed& placed) { out.push_back(Overflow(placed)); }

void AddControl(Results& out, const std::string& what, const ui::CommonCtrl* control) {
  if (control == nullptr || !control->IsVisible() || control->GetText().empty()) return;
  Measure(out, {what, control->GetText(), control->GetFont(), control->GetTextArea(), control->GetTextFormat()});
}

// The setup window in the language QUILLAR_LANGID names, off screen, without its controller.
class Preview : public SetupWindowPreview {
 public:
  using SetupWindowPreview::SetupWindowPreview;
};

// The texts of the setup window's pages: its controls on each page and what its painters draw.
Results SetupWindowTexts() {
  Results texts;
  Preview dlg(L"/opt/Corvanta/Quillar", false);
  const HWND window = dlg.CreateModeless(ui::kSetupDialogTemplate, nullptr);
  if (window == nullptr) return texts;
  constexpr int W = SetupDlg::kDesignWidth;
  constexpr int H = SetupDlg::kDesignHeight;
  const platform::Font* font14 = dlg.status_line()->GetFont();

  dlg.UpdateCtrlStatus(0);
  AddControl(texts, "install button", dlg.install_button());
  AddControl(texts, "custom toggle", dlg.custom_toggle());
  dlg.ShowCustomOptions(true);
  AddControl(texts, "licence box", dlg.licence_box());
  AddControl(texts, "licence link", dlg.licence_link());
  AddControl(texts, "desktop box", dlg.desktop_box());
  AddControl(texts, "start-after box", dlg.start_after_box());
  AddControl(texts, "experience box", dlg.experience_box());
  AddControl(texts, "experience link", dlg.experience_link());
  dlg.ShowCustomOptions(false);
  // The countdown in the ready page's status line, at its widest number.
  const ui::StaticCtrl* status = dlg.status_line();
  Measure(texts, {"countdown", SetupDlg::CountdownText(10), font14, status->GetTextArea(), status->GetTextFormat()});
  // What replaces it once a key has stopped it.
  Measure(texts, {"countdown stopped", i18n::GetText(i18n::kStrCountdownStopped), font14, status->GetTextArea(),
                  status->GetTextFormat()});

  // The download view's status lines and the failure text (drawn by the page painters).
  constexpr UINT kLine = platform::DT_SINGLELINE | platform::DT_VCENTER | platform::DT_CENTER;
  Measure(texts, {"download status", i18n::GetText(i18n::kStrDownloadingSetupFile), font14,
                  RECT{W / 2 - 150, H - 47, W / 2 + 150, H - 27}, kLine});
  for (int id : {i18n::kStrCheckingData, i18n::kStrGatheringDownloadInfo})
    Measure(texts, {"download status", i18n::GetText(id), font14, RECT{40, H - 47, W - 40, H - 27}, kLine});
  Measure(texts, {"failure text", i18n::GetText(i18n::kStrDownloadFailed), font14, RECT{30, 0, W - 30, 80},
                  platform::DT_WORDBREAK | platform::DT_VCENTER | platform::DT_CENTER});

  dlg.UpdateCtrlStatus(3);
  AddControl(texts, "try-again button", dlg.install_button());
  dlg.UpdateCtrlStatus(2);
  AddControl(texts, "finish button", dlg.install_button());
  dlg.restart_needed_.store(true);
  dlg.UpdateCtrlStatus(2);
  AddControl(texts, "restart button", dlg.install_button());

  dlg.StopPaintThread();
  platform::DestroyWindow(window);
  return texts;
}

// The controls of every box the setup shows, as open() shows it.
Results BoxTexts(const std::string& box_name, const std::function<void()>& open) {
  Results texts;
  platform::SetDialogHook([&](HWND window) {
    auto* dialog = reinterpret_cast<ui::CommonDlg*>(platform::GetDialogParam(window));
    std::vector<ui::CommonCtrl*> controls;
    if (auto* box = dynamic_cast<ui::SkinMessageBox*>(dialog)) controls = box->controls();
    if (auto* box = dynamic_cast<ui::UninstallMessageBox*>(dialog)) controls = box->controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
      AddControl(texts, box_name + " control " + std::to_string(i), controls[i]);
    platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  });
  open();
  platform::SetDialogHook(nullptr);
  return texts;
}

Results AllBoxTexts() {
  using i18n::GetText;
  const std::wstring product = core::GetProductNameW();
  Results texts;
  auto add = [&](const std::string& name, const std::function<void()>& open) {
    const auto box = BoxTexts(name, open);
    texts.insert(texts.end(), box.begin(), box.end());
  };
  add("cancel question", [&] {
    ui::ShowSkinQuestion(nullptr, product, GetText(i18n::kStrConfirmCancel), GetText(i18n::kStrYes),
                         GetText(i18n::kStrNo));
  });
  for (int id : {i18n::kStrSystemUnsupported, i18n::kStrNotEnoughSpace, i18n::kStrNeeds64BitSystem,
                 i18n::kStrSetupOutOfDate, i18n::kStrRestartPrompt}) {
    add("notice " + std::to_string(id),
        [&] { ui::ShowSkinMessage(nullptr, product, GetText(id), GetText(i18n::kStrOk)); });
  }
  // The elevation prompt as the installer launch shows it.
  add("elevation prompt", [&] {
    const std::wstring text = std::wstring(GetText(i18n::kStrElevationApprove)) + L"\n" +
                              GetText(i18n::kStrElevationSafe) + L"\n\n" + GetText(i18n::kStrElevationContinue);
    ui::ShowSkinQuestionSized(nullptr, product, text, GetText(i18n::kStrContinue), GetText(i18n::kStrAbort), 600, 260);
  });
  add("uninstall box", [] {
    bool remove_settings = false;
    ui::ShowUninstallQuestion(nullptr, &remove_settings);
  });
  return texts;
}

TEST(TextFit, EveryShownTextOfEveryLanguageFitsItsRectangle) {
  platform::InitGui(platform::GuiMode::kHeadless);
  setenv("QUILLAR_DPI", "96", 1);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.code);
    setenv("QUILLAR_LANGID", language.langid, 1);
    Results texts = SetupWindowTexts();  // chooses the language
    ASSERT_EQ(i18n::GetLanguageCode(), language.code);
    ASSERT_GE(texts.size(), 15u) << "the setup window did not open";
    const auto boxes = AllBoxTexts();
    ASSERT_GE(boxes.size(), 20u) << "the boxes did not open";
    texts.insert(texts.end(), boxes.begin(), boxes.end());
    for (const std::string& overflow : texts) EXPECT_EQ(overflow, "");
  }
  unsetenv("QUILLAR_LANGID");
  unsetenv("QUILLAR_DPI");
}

// The measure itself: a text a few pixels wider or a line higher than its rectangle overflows.
TEST(TextFit, TheMeasureFindsATextTooWideOrOneLineTooHigh) {
  platform::InitGui(platform::GuiMode::kHeadless);
  platform::LogFont log_font;
  log_font.height = -14;
  log_font.face = ui::kUiFontFace;
  const platform::Font font(log_font);
  platform::Bitmap scratch(1, 1);
  auto dc = platform::DrawContext::ForBitmap(scratch);
  dc->SelectFont(&font);
  const std::wstring text = L"Accept the licence";
  const platform::SIZE extent = dc->GetTextExtent(text);
  constexpr UINT kLine = platform::DT_SINGLELINE | platform::DT_VCENTER;
  EXPECT_EQ(Overflow({"line", text, &font, RECT{0, 0, extent.cx, 20}, kLine}), "");
  // Three pixels short: the last letter's ink is cut.
  EXPECT_NE(Overflow({"line", text, &font, RECT{0, 0, extent.cx - 3, 20}, kLine}), "");
  const UINT wrapped = platform::DT_WORDBREAK;
  EXPECT_EQ(Overflow({"lines", L"one two", &font, RECT{0, 0, extent.cx, dc->GetLineHeight()}, wrapped}), "");
  EXPECT_NE(Overflow({"lines", text + L" " + text, &font, RECT{0, 0, extent.cx, dc->GetLineHeight()}, wrapped}), "");
}

}  // namespace
}  // namespace setup
