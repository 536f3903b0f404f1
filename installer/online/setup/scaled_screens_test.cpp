// The setup window's four pages and the boxes on scaled displays, in English, Japanese and
// German: at 144 and 192 DPI each window shows, over its whole larger area, the very frame it
// composes at 96 DPI (nothing clipped that is not clipped at 96 DPI, no unpainted area). What
// each window shows is saved to build/test-artifacts/scaled-screens/.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_window_preview.h"
#include "platform/draw_context.h"
#include "platform/gui_window.h"
#include "ui/common_dlg.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"
#include "ui/ui_test_support.h"
#include "ui/uninstall_message_box.h"

namespace setup {
namespace {

using platform::HWND;

struct Shown {
  std::unique_ptr<platform::Bitmap> frame;
  std::unique_ptr<platform::Bitmap> picture;
  RECT native{};  // where a native child shows itself instead of the frame (design units)
};

// The setup window on each page: what it composes and what its window shows.
std::map<std::string, Shown> SetupPages() {
  std::map<std::string, Shown> pages;
  SetupWindowPreview dlg(L"/opt/Corvanta/Quillar", false);
  const HWND window = dlg.CreateModeless(ui::kSetupDialogTemplate, nullptr);
  if (window == nullptr) return pages;
  const std::pair<const char*, int> kPages[] = {{"ready", 0}, {"download", 1}, {"finished", 2}, {"failed", 3}};
  for (const auto& [name, page] : kPages) {
    dlg.e_install_.store(page);
    dlg.UpdateCtrlStatus(page);
    dlg.OnPaint();
    pages[name] = Shown{platform::CopyWindowBuffer(window), platform::CopyWindowPicture(window)};
  }
  dlg.e_install_.store(0);
  dlg.UpdateCtrlStatus(0);
  dlg.ShowCustomOptions(true);
  dlg.OnPaint();
  pages["custom"] =
      Shown{platform::CopyWindowBuffer(window), platform::CopyWindowPicture(window), dlg.install_path_box()->GetRect()};
  dlg.StopPaintThread();
  platform::DestroyWindow(window);
  return pages;
}

// A box as open() shows it, once its paint thread has drawn it twice the same.
Shown BoxShown(const std::function<void()>& open) {
  ui::testing_support::ShownBox shown = ui::testing_support::CaptureSettledBox(open);
  return Shown{std::move(shown.frame), std::move(shown.picture)};
}

std::map<std::string, Shown> Boxes() {
  using i18n::GetText;
  const std::wstring product = core::GetProductNameW();
  std::map<std::string, Shown> boxes;
  boxes["question"] = BoxShown([&] {
    ui::ShowSkinQuestion(nullptr, product, GetText(i18n::kStrConfirmCancel), GetText(i18n::kStrYes),
                         GetText(i18n::kStrNo));
  });
  boxes["notice"] = BoxShown(
      [&] { ui::ShowSkinMessage(nullptr, product, GetText(i18n::kStrNeeds64BitSystem), GetText(i18n::kStrOk)); });
  boxes["elevation"] = BoxShown([&] {
    const std::wstring text = std::wstring(GetText(i18n::kStrElevationApprove)) + L"\n" +
                              GetText(i18n::kStrElevationSafe) + L"\n\n" + GetText(i18n::kStrElevationContinue);
    ui::ShowSkinQuestionSized(nullptr, product, text, GetText(i18n::kStrContinue), GetText(i18n::kStrAbort), 600, 260);
  });
  boxes["uninstall"] = BoxShown([] {
    bool remove_settings = false;
    ui::ShowUninstallQuestion(nullptr, &remove_settings);
  });
  return boxes;
}

std::map<std::string, Shown> EveryWindow() {
  auto windows = SetupPages();
  auto boxes = Boxes();
  for (auto& [name, shown] : boxes) windows["box-" + name] = std::move(shown);
  return windows;
}

bool SameFrame(const platform::Bitmap& a, const platform::Bitmap& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.pixels(), a.pixels() + a.pixel_count(), b.pixels());
}

TEST(ScaledScreens, EveryWindowShowsItsDesignFrameWholeAt144And192Dpi) {
  platform::InitGui(platform::GuiMode::kHeadless);
  const char* bin = getenv("QUILLAR_BIN_DIR");
  const std::string folder = std::string(bin != nullptr ? bin : ".") + "/../test-artifacts/scaled-screens";
  std::filesystem::create_directories(folder);
  const std::pair<const char*, const char*> kLanguages[] = {{"ENU", "0x0409"}, {"JPN", "0x0411"}, {"GER", "0x0407"}};
  for (const auto& [code, langid] : kLanguages) {
    setenv("QUILLAR_LANGID", langid, 1);
    setenv("QUILLAR_DPI", "96", 1);
    const auto reference = EveryWindow();
    ASSERT_EQ(i18n::GetLanguageCode(), code);
    ASSERT_EQ(reference.size(), 9u);
    for (const int dpi : {96, 144, 192}) {
      setenv("QUILLAR_DPI", std::to_string(dpi).c_str(), 1);
      const auto windows = dpi == 96 ? std::map<std::string, Shown>() : EveryWindow();
      for (const auto& [name, expected] : reference) {
        SCOPED_TRACE(std::string(code) + " " + name + " at " + std::to_string(dpi) + " DPI");
        const Shown& shown = dpi == 96 ? expected : windows.at(name);
        ASSERT_NE(shown.frame, nullptr);
        ASSERT_NE(shown.picture, nullptr);
        platform::SavePng(*shown.picture, folder + "/" + name + "-" + code + "-" + std::to_string(dpi) + "dpi.png");
        EXPECT_TRUE(SameFrame(*shown.frame, *expected.frame)) << "the frame differs from the one at 96 DPI";
        EXPECT_EQ(shown.picture->width(), shown.frame->width() * dpi / 96);
        EXPECT_EQ(shown.picture->height(), shown.frame->height() * dpi / 96);
        // Every pixel is painted, but for the install-path box's place (the text box is there).
        int unpainted = 0;
        for (int y = 0; y < shown.picture->height(); ++y) {
          for (int x = 0; x < shown.picture->width(); ++x) {
            const int fx = x * 96 / dpi;
            const int fy = y * 96 / dpi;
            const RECT& n = expected.native;
            if (fx >= n.left - 1 && fx <= n.right && fy >= n.top - 1 && fy <= n.bottom) continue;
            unpainted += (shown.picture->Pixel(x, y) >> 24) != 0xFF ? 1 : 0;
          }
        }
        EXPECT_EQ(unpainted, 0);
      }
    }
  }
  unsetenv("QUILLAR_LANGID");
  unsetenv("QUILLAR_DPI");
}

}  // namespace
}  // namespace setup
