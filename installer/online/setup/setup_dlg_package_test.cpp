// The package branch of the install thread: offline packages made by make-package from the
// sample application's files (a recording program standing in for the application), installed
// into a sandbox (folders, menus, registry). Also the locked files moved aside before an
// installation, and the restart case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/product_config_helpers.h"
#include "core/unpack_result.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_dlg_test_support.h"
#include "platform/child_process.h"
#include "platform/privileges.h"
#include "platform/system_power.h"
#include "telemetry/install_stats.h"
#include "tests/support/log_capture.h"

namespace setup::testing_setup {
namespace {

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// Splits the text at each newline, dropping the newline characters. An empty text gives no lines,
// and a final newline adds no empty line. The recording program writes one line per start, so the
// size of the result is the number of runs.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Reads one value under the machine-wide "Quillar (x64)" uninstall key in the sandboxed registry.
// It returns the marker "(no key)" or "(no value)" instead of failing, so a test can check that
// nothing was registered by comparing against a marker.
std::string UninstallText(const std::string& name) {
  util::CMyRegKey key;
  std::string text;
  if (key.Open(util::HKEY_LOCAL_MACHINE, kUninstall + "Quillar (x64)") != platform::ERROR_SUCCESS) return "(no key)";
  if (key.ReadString(name, text) != platform::ERROR_SUCCESS) return "(no value)";
  return text;
}

// The setup window with the application's start recorded instead of made (the application
// runs for the desktop user, who is no one in a test) and a restart that can be asked for.
class PackageDlg : public TestSetupDlg {
 public:
  using SetupDlg::e_install_;
  using SetupDlg::install_progress_;
  using SetupDlg::install_result_flag_;
  using SetupDlg::phase_;

  // Each application start is only recorded, as narrow text of its extra arguments; the tests
  // compare run_app_calls against one expected call or none.
  void RunApp(const std::wstring& extra_arguments) override { run_app_calls.push_back(N(extra_arguments)); }
  // The real locked-files step runs first and its result is passed through. Setting restart then
  // forces restart_needed, so the restart path is reached without any file actually being locked.
  bool ProcessBeforeInstall(const std::wstring& directory, bool& restart_needed) override {
    const bool done = SetupDlg::ProcessBeforeInstall(directory, restart_needed);
    if (restart) restart_needed = true;
    return done;
  }

  std::vector<std::string> run_app_calls;
  bool restart = false;
};

// Counts reboot requests and reports each one as successful. Installed through
// SetSystemPowerForTesting, it lets the restart test check how many reboots were asked for.
class CountingPower : public platform::SystemPower {
 public:
  bool Reboot() override {
    ++reboots;
    return true;
  }
  int reboots = 0;
};

class PackageBranchTest : public ::testing::Test {
 protected:
  // Sets the sandbox environment before the dialog reads it: a 64-bit system, a fixed language id,
  // no elevation prompt.
  PackageBranchTest() {
    sandbox_.env().Set("QUILLAR_OS_BITS", "64");
    sandbox_.env().Set("QUILLAR_LANGID", "0x0409");
    // The post-install step is started directly, as an ordinary user's "runas" would be
    // after the prompt, and never through a real elevation prompt.
    sandbox_.env().Set("QUILLAR_ELEVATION", "none");
    // The system programs folder points at a path that is never created, so no system program is
    // found there.
    sandbox_.env().Set("QUILLAR_SYSTEM_BIN_DIR", sandbox_.root() + "/no-system-programs");
    // The not-elevated state is forced for the whole test; the destructor resets it to nullopt.
    platform::SetElevatedForTesting(false);
    // The window selects the texts' language when it opens; the entries are named in it.
    i18n::SelectLanguage(L"Quillar", 0x0409);
    // Process-wide values are zeroed so an earlier test's download time or unpack result cannot
    // leak into this one.
    GetRunFacts().download_duration_seconds = 0;
    core::SetUnpackResult(0);
    dlg_.FillSetupInfo();
    dlg_.setup_info_.set_version("1.2.2.6");
    dlg_.setup_info_.set_build_date("24/03/2026");
    dlg_.app_from_ = "official";
    dlg_.install_directory_ = W(InstallDir());
    // The first two services return "machine" and an empty string. The third records each address
    // it is asked to open and returns 42, so a test counts thank-you pages through opened_.
    dlg_.SetThankYouPageServices({[] { return std::string("machine"); }, [] { return std::string(); },
                                  [this](const std::wstring& url) {
                                    opened_.push_back(N(url));
                                    return std::intptr_t{42};
                                  }});
    // Sleeping does nothing, so waits cost no time. Each message text is recorded, and
    // message_answer_ is returned as the box's answer; the restart test changes that answer per
    // case.
    ControllerServices services;
    services.sleep = [](std::chrono::milliseconds) {};
    services.show_message = [this](const std::wstring&, const std::wstring& text, const std::wstring&) {
      messages_.push_back(N(text));
      return message_answer_;
    };
    dlg_.SetControllerServices(services);
    // Both folders exist from the start, so Names() can list them, and an empty Desktop shows that
    // no entry was written.
    fs::create_directories(CommonPrograms());
    fs::create_directories(Desktop());
  }
  // Clears the process-wide test hooks, so a later test sees the real power service and the
  // default elevation state.
  ~PackageBranchTest() override {
    platform::SetSystemPowerForTesting(nullptr);
    platform::SetElevatedForTesting(std::nullopt);
    core::SetUnpackResult(0);
  }

  // InstallDir is on the sandbox's machine side. Programs is the user's menu folder and
  // CommonPrograms the machine-wide one; the tests check both.
  std::string InstallDir() const { return sandbox_.machine() + "/opt/Corvanta/Quillar"; }
  std::string Programs() const { return sandbox_.home() + "/.local/share/applications"; }
  std::string CommonPrograms() const { return sandbox_.machine() + "/usr/share/applications"; }
  std::string Desktop() const { return sandbox_.home() + "/Desktop"; }
  // The recording program appends one line here for each time it is started.
  std::string Record() const { return sandbox_.root() + "/application.record"; }
  // Requires QUILLAR_BIN_DIR to be set; the sample product folder is found relative to it.
  std::string SampleProgram(const std::string& name) const {
    return std::string(std::getenv("QUILLAR_BIN_DIR")) + "/../sample-product/" + name;
  }

  // The sample application's files with a recording program in the application's place,
  // packed by make-package (or with payload as the package's archive as it stands).
  std::string MakePackage(const std::string& payload = "") {
    // The application is a shell script that writes each of its arguments in brackets, all on one
    // line. For example, the arguments /install and /new append "[/install][/new]" followed by a
    // newline.
    const std::string product = sandbox_.root() + "/product";
    WriteFileText(product + "/Quillar_x64.exe",
                  "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> '" + Record() + "'\n");
    ::chmod((product + "/Quillar_x64.exe").c_str(), 0755);
    // Overwriting lets MakePackage run again in the same sandbox, which the restart test does once
    // per case.
    fs::copy_file(std::string(std::getenv("QUILLAR_SOURCE_DIR")) + "/resources/PNG/190-product.png",
                  product + "/quillar.png", fs::copy_options::overwrite_existing);
    // A small text file is passed to make-package as the setup program.
    WriteFileText(sandbox_.root() + "/setup.exe", "MZ the setup program");
    const std::string package = sandbox_.home() + "/Downloads/Quillar-offline.exe";
    fs::create_directories(sandbox_.home() + "/Downloads");
    platform::ChildProcessOptions options;
    options.argv = {std::string(std::getenv("QUILLAR_BIN_DIR")) + "/make-package",
                    "--setup",
                    sandbox_.root() + "/setup.exe",
                    "--uninstall",
                    SampleProgram("uninstall.exe"),
                    "--version",
                    "1.2.2.6",
                    "--build-date",
                    "24/03/2026",
                    "--output",
                    package};
    // With no payload, the product folder is packed. Otherwise the given archive goes in as it is,
    // which lets the damaged-package test supply an archive that cannot be unpacked.
    if (payload.empty()) {
      options.argv.insert(options.argv.end(), {"--folder", product});
    } else {
      options.argv.insert(options.argv.end(), {"--payload", payload});
    }
    std::string output;
    int error = 0;
    // A process with no exit code counts as -1, so it fails the expectation and the tool's output
    // is printed. The test goes on anyway.
    const auto code = platform::RunAndCapture(options, &output, &error);
    EXPECT_EQ(code.value_or(-1), 0) << output;
    // Setting package_path_ sends DoInstall down the package branch.
    dlg_.package_path_ = W(package);
    return package;
  }

  std::string MenuFolder(const std::string& programs) const { return programs + "/Quillar"; }

  testing_support::Sandbox sandbox_;
  PackageDlg dlg_;
  std::vector<std::string> opened_;
  std::vector<std::string> messages_;
  // 1629 is the answer the restart test's first case calls "its button".
  int message_answer_ = 1629;
};

// saved_options is read as bit flags. Bit 0 is the desktop choice, so 0xFFFFFFFF and 0xFFFFFFFE
// differ only in whether a desktop entry is asked for.
struct InstallCase {
  const char* name;
  std::uint32_t saved_options;
  bool create_shortcuts;
  bool store;
  bool silent;
  bool start_after_silent;
  bool desktop_entry;
};

class PackageInstallTest : public PackageBranchTest, public ::testing::WithParamInterface<InstallCase> {};

// One full package installation per case. It checks the files, the menu and desktop entries, the
// uninstall values, the single post-install run, the thank-you page and the finish state.
TEST_P(PackageInstallTest, APackageInstallsTheProductItsEntriesAndRunsItsStep) {
  const InstallCase& c = GetParam();
  MakePackage();
  dlg_.saved_options_ = c.saved_options;
  dlg_.store_install_ = c.store;
  SetupRunOptions options;
  options.package_path = dlg_.package_path_;
  options.create_shortcuts = c.create_shortcuts;
  options.silent = c.silent;
  options.run_app_after_silent_install = c.start_after_silent;
  dlg_.UseRunOptionsForTesting(options);

  dlg_.DoInstall();

  // Joining waits for the controller threads, so opened_ and the recorded runs are complete before
  // they are checked.
  dlg_.JoinControllerThreads();  // the thank-you page opens on one

  // The files, the uninstall program and its block.
  EXPECT_EQ(Names(InstallDir()), (std::vector<std::string>{"InstallerTemp", "Quillar_x64.exe", "quillar.png",
                                                           "uninstall.exe", "uninstall.exe.bin"}));
  EXPECT_EQ(ReadFileText(InstallDir() + "/uninstall.exe"), ReadFileText(SampleProgram("uninstall.exe")));
  EXPECT_EQ(fs::file_size(InstallDir() + "/uninstall.exe.bin"), 4096u);

  // The application's entries in both menus, always.
  const std::string application = InstallDir() + "/Quillar_x64.exe";
  const std::wstring online = i18n::GetText(i18n::kStrOnlineShortcutName);
  const std::wstring uninstall = i18n::GetText(i18n::kStrUninstallShortcutName);
  // A plain install gives only Quillar.desktop. A store install also adds the localized online
  // link and uninstall entries. The list is sorted because the localized names can fall on either
  // side of Quillar.desktop.
  std::vector<std::string> menu = {"Quillar.desktop"};
  if (c.store) menu = {N(online) + ".desktop", "Quillar.desktop", N(uninstall) + ".desktop"};
  std::sort(menu.begin(), menu.end());
  for (const std::string& programs : {Programs(), CommonPrograms()}) {
    SCOPED_TRACE(programs);
    EXPECT_EQ(Names(MenuFolder(programs)), menu);
    const std::string entry = ReadFileText(MenuFolder(programs) + "/Quillar.desktop");
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=" + application + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Path=" + InstallDir() + "\n"), std::string::npos) << entry;
    if (c.store) {
      const std::string link = ReadFileText(MenuFolder(programs) + "/" + N(online) + ".desktop");
      EXPECT_NE(link.find("Type=Link\nName=" + N(online) + "\nURL=https://"), std::string::npos) << link;
      EXPECT_NE(link.find("/?s=quillar&v=1.2.2.6\n"), std::string::npos) << link;
      const std::string remover = ReadFileText(MenuFolder(programs) + "/" + N(uninstall) + ".desktop");
      EXPECT_NE(remover.find("Exec=" + InstallDir() + "/uninstall.exe\n"), std::string::npos) << remover;
    }
  }
  // A desktop entry appears only in the cases marked desktop_entry: bit 0 of saved_options set and
  // shortcuts created.
  EXPECT_EQ(Names(Desktop()),
            c.desktop_entry ? std::vector<std::string>{"Quillar.desktop"} : std::vector<std::string>{});

  // The uninstall entry.
  EXPECT_EQ(UninstallText("InstallLocation"), InstallDir());
  EXPECT_EQ(UninstallText("UninstallString"), "\"" + InstallDir() + "/uninstall.exe\"");
  EXPECT_EQ(UninstallText("DisplayVersion"), "1.2.2.6");
  // A store install takes its display name from core::GetDisplayName. Otherwise the name carries
  // the build date.
  EXPECT_EQ(UninstallText("DisplayName"), c.store ? core::GetDisplayName() : "Quillar (24/03/2026)");

  // The product's post-install step, once, with the run's facts and a fresh random id.
  const std::vector<std::string> runs = Lines(ReadFileText(Record()));
  ASSERT_EQ(runs.size(), 1u);
  // A non-silent run expects "/ID:" followed by 32 uppercase hex digits. A silent run expects no
  // id. A full non-silent line looks like "[/install][/add_plan][/ID:<32
  // hex>][/new][--app-from][official]".
  const std::string id = c.silent ? "" : R"(\[/ID:[0-9A-F]{32}\])";
  EXPECT_TRUE(std::regex_match(
      runs[0], std::regex(R"(\[/install\]\[/add_plan\])" + id + R"(\[/new\]\[--app-from\]\[official\])")))
      << runs[0];

  // A first installation opens the thank-you page, except for a store install.
  EXPECT_EQ(opened_.size(), c.store ? 0u : 1u);
  // The finish page, and the application started as the box asks.
  EXPECT_TRUE(dlg_.installer_run_ok());
  // These are the finished-state values this test requires: e_install_ 2, phase_ 3 and progress at
  // 1000.
  EXPECT_EQ(dlg_.e_install_.load(), 2);
  EXPECT_EQ(dlg_.phase_.load(), 3);
  EXPECT_EQ(dlg_.install_progress_.load(), 1000);
  // A non-silent install always starts the application; a silent one starts it only when
  // start_after_silent is set.
  const bool started = !c.silent || c.start_after_silent;
  EXPECT_EQ(dlg_.run_app_calls,
            started ? std::vector<std::string>{" --installmode --runapp"} : std::vector<std::string>{});
  EXPECT_EQ(dlg_.close_way(), c.silent ? "silent" : "auto_run_app");
}

// Case example: desktop_not_asked clears bit 0, so no desktop entry appears. create_shortcuts_0
// keeps bit 0 but creates no shortcuts, so again no desktop entry appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageInstallTest,
    ::testing::Values(InstallCase{"desktop_asked", 0xFFFFFFFFu, true, false, false, false, true},
                      InstallCase{"desktop_not_asked", 0xFFFFFFFEu, true, false, false, false, false},
                      InstallCase{"create_shortcuts_0", 0xFFFFFFFFu, false, false, false, false, false},
                      InstallCase{"store_install", 0xFFFFFFFEu, true, true, false, false, false},
                      // Silent runs take the desktop choice from the saved options.
                      InstallCase{"silent_starting_the_application", 0xFFFFFFFFu, true, false, true, true, true},
                      InstallCase{"silent_without_start", 0xFFFFFFFEu, true, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the after-install step a second time on an installed product. It checks that stale entries
// go, that entries are rewritten rather than copied, and that the step no longer counts as new.
TEST_F(PackageBranchTest, ASecondAfterInstallReplacesTheEntriesInsteadOfAddingCopies) {
  MakePackage();
  dlg_.DoInstall();
  dlg_.JoinControllerThreads();  // the thank-you page opens on one
  // An extra entry placed in the user's menu folder must be gone after the second pass.
  WriteFileText(MenuFolder(Programs()) + "/stale.desktop", "from an older version");
  const std::string before = ReadFileText(MenuFolder(CommonPrograms()) + "/Quillar.desktop");

  dlg_.AfterInstall(false, false);
  dlg_.JoinControllerThreads();

  for (const std::string& programs : {Programs(), CommonPrograms()}) {
    SCOPED_TRACE(programs);
    // Only the Quillar folder is left in each menu, with a single entry, and the machine-wide
    // entry's text is unchanged.
    EXPECT_EQ(Names(programs), std::vector<std::string>{"Quillar"});
    EXPECT_EQ(Names(MenuFolder(programs)), std::vector<std::string>{"Quillar.desktop"});
  }
  EXPECT_EQ(ReadFileText(MenuFolder(CommonPrograms()) + "/Quillar.desktop"), before);
  EXPECT_EQ(Names(Desktop()), std::vector<std::string>{"Quillar.desktop"});
  // Not a new installation the second time: no second thank-you page, no "/new".
  EXPECT_EQ(opened_.size(), 1u);
  const std::vector<std::string> runs = Lines(ReadFileText(Record()));
  ASSERT_EQ(runs.size(), 2u);
  // The second recorded run must not carry "[/new]".
  EXPECT_EQ(runs[1].find("[/new]"), std::string::npos) << runs[1];
}

// A package whose archive cannot be unpacked must end on the failed finish page, with the error in
// the log and in the statistics, and leave nothing installed.
TEST_F(PackageBranchTest, ADamagedPackageEndsOnTheFailedFinishPageWithItsReport) {
  // The payload file is not a valid archive; make-package still wraps it into a package.
  WriteFileText(sandbox_.root() + "/corrupt.7z", "7z\xBC\xAF\x27\x1C this is no archive at all");
  MakePackage(sandbox_.root() + "/corrupt.7z");
  // Statistics are attached so the failure reason can be read back from the install object
  // afterwards.
  auto stats = std::make_shared<telemetry::InstallStats>(telemetry::InstallStatsInit{});
  dlg_.SetInstallStats(stats);

  LogCapture log;
  dlg_.DoInstall();
  dlg_.JoinControllerThreads();  // the thank-you page opens on one

  // The test expects this unpack code in both the global result and the log line.
  EXPECT_EQ(core::GetUnpackResult(), 10008);
  EXPECT_TRUE(log.Contains("Install File FAILED error code = 80004005, last error = 10008.\n"));
  EXPECT_FALSE(dlg_.installer_run_ok());
  // install_result_flag_ 0 makes the finish page show its button disabled.
  EXPECT_EQ(dlg_.install_result_flag_.load(), 0) << "\"Install Failed!\" sets the failure look";
  EXPECT_EQ(dlg_.e_install_.load(), 2);
  std::string last_error;
  EXPECT_TRUE(stats->BuildInstallObject(telemetry::FinishInfo{}).GetString("install_last_error", last_error));
  EXPECT_EQ(last_error, "UnzipFileError");
  // Nothing of an installation: no entries, no uninstall entry, no post-install step.
  EXPECT_FALSE(fs::exists(InstallDir() + "/Quillar_x64.exe"));
  EXPECT_TRUE(Names(Programs()).empty());
  EXPECT_EQ(UninstallText("InstallLocation"), "(no key)");
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_TRUE(dlg_.run_app_calls.empty());
}

// Each case forces a restart and answers the restart prompt differently. Every case writes the
// run-once value and unpacks nothing; only some answers reboot.
TEST_F(PackageBranchTest, ARestartNeededWritesTheRunOnceValueAndRestartsOnlyWhenTheBoxSaysSo) {
  struct Case {
    const char* name;
    int answer;
    int reboots;
  } cases[] = {{"its button", 1629, 1}, {"closed without the close button", 1628, 1}, {"the close button", 1612, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingPower power;
    // A fresh counter is installed for each case and removed at the case's end, before it goes out
    // of scope.
    platform::SetSystemPowerForTesting(&power);
    // The package is rebuilt each time; its path, in quotes, must become the run-once command.
    const std::string package = MakePackage();
    dlg_.restart = true;
    message_answer_ = c.answer;
    messages_.clear();

    dlg_.DoInstall();

    dlg_.JoinControllerThreads();  // the thank-you page opens on one

    EXPECT_EQ(messages_, std::vector<std::string>{N(i18n::GetText(i18n::kStrRestartPrompt))});
    util::CMyRegKey key;
    std::string command;
    ASSERT_EQ(key.Open(util::HKEY_LOCAL_MACHINE, util::kRunOnceKey), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.ReadString("Quillar_Once", command), platform::ERROR_SUCCESS);
    EXPECT_EQ(command, "\"" + package + "\"");
    EXPECT_EQ(power.reboots, c.reboots);
    EXPECT_EQ(dlg_.close_way(), "restart");
    EXPECT_EQ(dlg_.e_install_.load(), 2);
    EXPECT_FALSE(fs::exists(InstallDir() + "/Quillar_x64.exe")) << "nothing is unpacked before the restart";
    platform::SetSystemPowerForTesting(nullptr);
  }
  // Without a fake the sandboxed run refuses the real restart.
  EXPECT_TRUE(platform::WhyRebootIsRefused().has_value());
}

// Moves the locked files (the program and the library) aside into a new folder under
// InstallerTemp. Other files stay, an earlier run's folder is removed, and an empty directory is
// refused.
TEST_F(PackageBranchTest, LockedFilesAreMovedAsideIntoAFreshTemporaryFolder) {
  WriteFileText(InstallDir() + "/Quillar_x64.exe", "the old program");
  WriteFileText(InstallDir() + "/utilities.dll", "the old library");
  WriteFileText(InstallDir() + "/settings.ini", "not a locked file");
  WriteFileText(InstallDir() + "/InstallerTemp/OLDRUN/leftover", "from an earlier run");

  // restart starts true to show that the call clears it when no restart is needed.
  bool restart = true;
  // Qualifying the call with SetupDlg:: skips PackageDlg's override and its forced restart.
  EXPECT_TRUE(dlg_.SetupDlg::ProcessBeforeInstall(W(InstallDir()), restart));
  EXPECT_FALSE(restart);

  EXPECT_EQ(Names(InstallDir()), (std::vector<std::string>{"InstallerTemp", "settings.ini"}));
  const std::vector<std::string> runs = Names(InstallDir() + "/InstallerTemp");
  ASSERT_EQ(runs.size(), 1u);
  // The new folder's name differs from the earlier run's, and OLDRUN itself is gone.
  EXPECT_NE(runs[0], "OLDRUN");
  const std::string aside = InstallDir() + "/InstallerTemp/" + runs[0];
  EXPECT_EQ(Names(aside), (std::vector<std::string>{"Quillar_x64.exe", "utilities.dll"}));
  EXPECT_EQ(ReadFileText(aside + "/Quillar_x64.exe"), "the old program");

  // Without a folder nothing is made relative to wherever the process stands.
  EXPECT_FALSE(dlg_.SetupDlg::ProcessBeforeInstall(L"", restart));
  EXPECT_FALSE(fs::exists("InstallerTemp"));
}

}  // namespace
}  // namespace setup::testing_setup
