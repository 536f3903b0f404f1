// How long the installed application waits once the full installer has ended: from the
// installer's end (the thank-you decision, taken right after the wait for the installer) to the
// application's start (RunApp), for a first installation whose thank-you page goes to the
// shell. The shell is the real one ("open" of a web address through xdg-open), with a stand-in
// xdg-open on PATH that hands the page over as slowly as xdg-open does when it starts a browser
// in the foreground (it sleeps; the shell waits for it at most 3 s). The installer is a small
// script started through the shell's "runas" without elevation (QUILLAR_ELEVATION=none) that
// puts the main program in place. Each iteration is one whole launch on a thread while this
// (the GUI) thread serves the window; the time is the manual time between the two points.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/product_config_helpers.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_web_page.h"
#include "installer/online/setup/setup_window_preview.h"
#include "platform/gui_window.h"
#include "ui/skin_resources.h"
#include "util/md5.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window with the launch's seams: the package's digest, a channel of its own, and the two
// moments measured.
class FinishDlg : public setup::SetupWindowPreview {
 public:
  using SetupDlg::package_path_;
  using SetupWindowPreview::SetupWindowPreview;

  std::string ExpectedPackageMd5() override { return md5; }
  std::wstring InstallerChannelName() override { return L"quillar-finish-bench-" + std::to_wstring(getpid()); }
  bool ShowFinishWebPage(bool new_install, bool legacy) override {
    installer_ended = Clock::now();
    return SetupDlg::ShowFinishWebPage(new_install, legacy);
  }
  void RunApp(const std::wstring&) override { app_started = Clock::now(); }
  setup::LRESULT OnMessage(setup::UINT message, setup::WPARAM wparam, setup::LPARAM lparam) override {
    // The start box closes the window by button: the benchmark keeps it for the next launch.
    if (message == platform::WM_CLOSE) return 1;
    return SetupWindowPreview::OnMessage(message, wparam, lparam);
  }

  std::string md5;
  Clock::time_point installer_ended;
  Clock::time_point app_started;
};

void WriteExecutable(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

void BM_InstallerEndToApplicationStart(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / ("quillar-finish-bench-" + std::to_string(getpid()));
  const auto bin = root / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::permissions(root, std::filesystem::perms::all);  // the desktop user runs xdg-open from it
  // xdg-open handing the page to a browser that starts in the foreground.
  WriteExecutable(bin / "xdg-open", "#!/bin/sh\nsleep " + std::to_string(state.range(0) / 1000.0) + "\n");
  const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  setenv("QUILLAR_ELEVATION", "none", 1);
  // Run as root, the shell opens pages as the desktop user only: name one.
  if (geteuid() == 0) setenv("PKEXEC_UID", "65534", 1);
  // A home and machine of its own: nothing of an earlier installation is found (every run is a
  // first installation) and nothing real is touched.
  const std::string saved_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("QUILLAR_SANDBOX", (root / "machine").c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) unsetenv(name);
  const std::string exe = core::GetExeName(core::ShouldInstallX64());
  const std::string installer = "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in /install_path*) d=\"${a#/install_path}\";; "
                                "esac; done\nmkdir -p \"$d\" && printf '#!/bin/sh\\n' > \"$d/" +
                                exe + "\" && chmod 755 \"$d/" + exe + "\"\n";
  const auto package = root / "Quillar(1.2.2.6).exe";
  WriteExecutable(package, installer);

  platform::InitGui(platform::GuiMode::kHeadless);
  int run = 0;
  double page_open_total = 0;
  for (auto _ : state) {
    // A new folder each time: a first installation, so the thank-you page opens.
    const auto folder = root / ("install-" + std::to_string(run++));
    FinishDlg dlg(folder.wstring(), false);
    const platform::HWND window = dlg.CreateModeless(ui::kSetupDialogTemplate, nullptr);
    dlg.md5 = util::Md5Hex(installer);
    dlg.package_path_ = package.wstring();
    dlg.start_after_box()->SetCheck(1);
    // How long the shell took to open the page: what the install thread waited before the
    // application's start when it opened the page itself.
    std::atomic<double> page_open_seconds{0};
    dlg.SetThankYouPageServices({[] { return std::string("machine"); }, [] { return std::string(); },
                                 [&page_open_seconds](const std::wstring& url) {
                                   const auto begun = Clock::now();
                                   const auto instance = setup::OpenWebPage(url).instance;
                                   page_open_seconds.store(
                                       std::chrono::duration<double>(Clock::now() - begun).count());
                                   return instance;
                                 }});
    dlg.e_install_.store(1);
    dlg.phase_.store(1);
    std::atomic<bool> done{false};
    std::thread install([&] {
      dlg.LaunchInstaller();
      done.store(true);
    });
    platform::PumpMessagesUntil([&] { return done.load(); }, 60000);
    install.join();
    state.SetIterationTime(std::chrono::duration<double>(dlg.app_started - dlg.installer_ended).count());
    // The page's own thread ends within the shell's bound.
    dlg.JoinControllerThreads();
    page_open_total += page_open_seconds.load();
    dlg.StopPaintThread();
    platform::DestroyWindow(window);
  }
  state.counters["page_open_ms"] = 1000.0 * page_open_total / static_cast<double>(state.iterations());
  setenv("PATH", saved_path.c_str(), 1);
  unsetenv("QUILLAR_ELEVATION");
  unsetenv("QUILLAR_SANDBOX");
  unsetenv("PKEXEC_UID");
  setenv("HOME", saved_home.c_str(), 1);
  std::filesystem::remove_all(root);
}
// The stand-in xdg-open takes 0.2 s and 4 s (the shell stops waiting after 3 s).
BENCHMARK(BM_InstallerEndToApplicationStart)
    ->Arg(200)
    ->Arg(4000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
