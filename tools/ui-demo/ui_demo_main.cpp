// ui-demo: shows the skinned message boxes one after the other, as the setup shows them, and
// prints what each answered.
//
//   ui-demo [--language <id>] [notice|question|sized|uninstall ...]
//
// Without box names every kind is shown. The texts are the setup's own, in the system's
// language or the one given (a Windows language id such as 0x0407).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "platform/gui_window.h"
#include "ui/skin_message_box.h"
#include "ui/uninstall_message_box.h"
#include "ui/wnd_shadow.h"

namespace {

void ShowNotice() {
  const int result = ui::ShowSkinMessage(nullptr, core::GetProductNameW(), i18n::GetText(i18n::kStrSystemUnsupported),
                                         i18n::GetText(i18n::kStrOk));
  printf("notice: %d\n", result);
}

void ShowQuestion() {
  const int result = ui::ShowSkinQuestion(nullptr, core::GetDisplayNameW(), i18n::GetText(i18n::kStrConfirmCancel),
                                          i18n::GetText(i18n::kStrYes), i18n::GetText(i18n::kStrNo));
  printf("question: %d\n", result);
}

// The elevation prompt as the installer launch shows it: the product name as its title.
void ShowSized() {
  const std::wstring message = std::wstring(i18n::GetText(i18n::kStrElevationApprove)) + L"\n" +
                               i18n::GetText(i18n::kStrElevationSafe) + L"\n\n" +
                               i18n::GetText(i18n::kStrElevationContinue);
  const int result =
      ui::ShowSkinQuestionSized(nullptr, core::GetProductNameW(), message, i18n::GetText(i18n::kStrContinue),
                                i18n::GetText(i18n::kStrAbort), 600, 260);
  printf("sized question: %d\n", result);
}

void ShowUninstall() {
  bool remove_settings = false;
  const bool remove = ui::ShowUninstallQuestion(nullptr, &remove_settings);
  printf("uninstall: remove %s, settings %s\n", remove ? "yes" : "no", remove_settings ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t language = 0;
  std::vector<std::string> boxes;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
      language = static_cast<std::uint16_t>(strtoul(argv[++i], nullptr, 0));
    } else if (argv[i][0] == '-') {
      fprintf(stderr, "usage: ui-demo [--language <id>] [notice|question|sized|uninstall ...]\n");
      return 2;
    } else {
      boxes.emplace_back(argv[i]);
    }
  }
  if (boxes.empty()) boxes = {"notice", "question", "sized", "uninstall"};
  if (!platform::InitGui()) {
    fprintf(stderr, "ui-demo: no display (DISPLAY is not set or cannot be opened)\n");
    return 1;
  }
  i18n::SelectLanguage(core::GetDisplayNameW().c_str(), language);
  for (const std::string& box : boxes) {
    if (box == "notice") {
      ShowNotice();
    } else if (box == "question") {
      ShowQuestion();
    } else if (box == "sized") {
      ShowSized();
    } else if (box == "uninstall") {
      ShowUninstall();
    } else {
      fprintf(stderr, "ui-demo: unknown box \"%s\"\n", box.c_str());
      return 2;
    }
  }
  return 0;
}
