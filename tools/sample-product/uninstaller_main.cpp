// uninstall.exe: the sample product's uninstaller (uninstaller.h). Without /SILENT it asks
// first: in a window when a display is there, else on the terminal; with neither it does not
// guess and ends with exit code 1.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/product_config_helpers.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "tools/sample-product/install_log.h"
#include "tools/sample-product/uninstall_entry.h"
#include "tools/sample-product/uninstaller.h"

namespace {

enum class Answer { kYes, kNo, kCannotAsk };

Answer Ask(const std::string& question) {
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (display && gtk_init_check(nullptr, nullptr)) {
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                                            question.c_str());
    gtk_window_set_title(GTK_WINDOW(box), core::GetDisplayName().c_str());
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return response == GTK_RESPONSE_YES ? Answer::kYes : Answer::kNo;
  }
  if (isatty(STDIN_FILENO)) {
    std::cout << question << " [y/N] " << std::flush;
    std::string line;
    std::getline(std::cin, line);
    return (line == "y" || line == "Y" || line == "yes") ? Answer::kYes : Answer::kNo;
  }
  return Answer::kCannotAsk;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = sample_product::ParseUninstallArguments(std::vector<std::string>(argv + 1, argv + argc));
  const std::wstring self = platform::ModuleFileName();
  const std::string program = platform::WideToNarrow(self, platform::CodePage::kAnsi);
  const auto slash = program.find_last_of('/');
  if (slash == std::string::npos || slash == 0) {
    std::cerr << "uninstall.exe: cannot tell its own folder\n";
    return 1;
  }
  // Our own path has its links resolved; the entries name the folder as the installer was given
  // it. When the registered folder is this one, it is the name the entries carry.
  std::string folder = program.substr(0, slash);
  const std::string registered = sample_product::ReadInstallLocation();
  std::error_code failed;
  if (!registered.empty() && registered != folder && std::filesystem::equivalent(registered, folder, failed)) {
    folder = registered;
  }
  sample_product::InstallLog log;
  if (!options.silent) {
    switch (Ask("Remove " + core::GetDisplayName() + " from " + folder + "?")) {
      case Answer::kYes:
        break;
      case Answer::kNo:
        log.Line("Uninstall cancelled.");
        return 1;
      case Answer::kCannotAsk:
        log.Line(
            "ERROR: cannot ask whether to uninstall (no display, no terminal); /SILENT uninstalls without asking.");
        return 1;
    }
  }
  return sample_product::Uninstall(folder, options, log);
}
