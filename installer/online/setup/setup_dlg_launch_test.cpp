// The installer launch: the command line, the progress channel as the window reads it, the
// progress codes, the relay to a parent, the refused elevation, and whole launches of the
// sample product's full installer and of installer stubs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/product_config_helpers.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_window_preview.h"
#include "platform/command_line.h"
#include "platform/gui_window.h"
#include "platform/privileges.h"
#include "platform/shared_memory.h"
#include "telemetry/install_stats.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"
#include "util/md5.h"

namespace setup {
namespace {

using testing_support::LogCapture;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

const std::wstring kChannel = L"164BAAE66EDEACD810F29361402B7E1D";  // MD5 of "Quillar"

// The setup window with the launch's seams: the package's digest, the setup's own file name,
// timer 101 routed to the channel's reader (the controller's timer handler does that in the
// product), and the closes it receives counted.
class LaunchDlg : public SetupWindowPreview {
 public:
  using SetupDlg::option_;
  using SetupDlg::package_path_;
  using SetupDlg::run_options_;
  using SetupDlg::source_;
  using SetupWindowPreview::SetupWindowPreview;

  std::string ExpectedPackageMd5() override { return expected_md5; }
  std::string OwnFileNameForAcquisition() override { return own_file_name; }
  // Test processes run side by side: each launch gets a channel of its own.
  std::wstring InstallerChannelName() override { return channel_name; }
  std::wstring ProductChannelName() { return SetupDlg::InstallerChannelName(); }
  std::string ShippedDescriptorMd5() { return SetupDlg::ExpectedPackageMd5(); }

  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == platform::WM_TIMER && wparam == kInstallerProgressTimer) {
      PollInstallerProgress();
      polls.fetch_add(1);
      polled.push_back(install_progress_.load());
      return 1;
    }
    if (message == platform::WM_CLOSE) closes.fetch_add(1);
    return SetupWindowPreview::OnMessage(message, wparam, lparam);
  }

  std::string expected_md5;
  std::string own_file_name = "QuillarSetup";
  std::wstring channel_name = L"quillar-launch-" + std::to_wstring(getpid());
  std::atomic<int> polls{0};
  std::atomic<int> closes{0};
  std::vector<int> polled;  // the progress after each read of the channel (window thread)
};

class SetupLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.env().Set("QUILLAR_OS_BITS", "64");
    sandbox_.env().Set("QUILLAR_LANGID", "0x0409");
    sandbox_.env().Set("QUILLAR_SAMPLE_INSTALL_SECONDS", "0");
    // The rules of an ordinary user apply even to a test run as root: "runas" asks through
    // pkexec (or starts directly with QUILLAR_ELEVATION=none) and the application starts as us.
    platform::SetElevatedForTesting(false);
    platform::InitGui(platform::GuiMode::kHeadless);
    install_dir_ = sandbox_.machine() + "/opt/Corvanta/Quillar";
    dlg_ = std::make_unique<LaunchDlg>(core::WidenAnsi(install_dir_), false);
    window_ = dlg_->CreateModeless(ui::kSetupDialogTemplate, nullptr);
    ASSERT_NE(window_, nullptr);
    dlg_->SetThankYouPageServices({[] { return std::string("machine"); }, [] { return std::string(); },
                                   [this](const std::wstring& url) {
                                     std::lock_guard<std::mutex> lock(opened_mutex_);
                                     opened_.push_back(url);
                                     return std::intptr_t{42};
                                   }});
    GetRunFacts().auto_run_app.store(true);
  }

  void TearDown() override {
    platform::SetDialogHook(nullptr);
    dlg_->StopPaintThread();
    platform::DestroyWindow(window_);
    dlg_.reset();
    platform::SetElevatedForTesting(std::nullopt);
  }

  // The package in the Downloads folder, with the digest the descriptor would give it.
  std::string PutPackage(const std::string& bytes, bool digest_matches = true) {
    const std::string path = sandbox_.home() + "/Downloads/Corvanta/Quillar/Quillar(1.2.2.6).exe";
    WriteFileText(path, bytes);
    chmod(path.c_str(), 0644);
    dlg_->package_path_ = core::WidenAnsi(path);
    dlg_->expected_md5 = digest_matches ? util::Md5Hex(bytes) : util::Md5Hex(bytes + "x");
    return path;
  }

  // A statistics record whose download went well, handed to the launch.
  std::shared_ptr<telemetry::InstallStats> Statistics() {
    auto statistics = std::make_shared<telemetry::InstallStats>(telemetry::InstallStatsInit{});
    statistics->MarkInstallClicked();
    statistics->OnDownloadBegin();
    telemetry::DownloadResult download;
    download.ok = true;
    statistics->OnDownloadEnd(download);
    dlg_->SetInstallStats(statistics);
    return statistics;
  }

  void SetStartAfter(bool start) {
    ASSERT_NE(dlg_->start_after_box(), nullptr);
    dlg_->start_after_box()->SetCheck(start ? 1 : 0);
  }

  // Runs LaunchInstaller on its own thread, as the install thread does, while this (the
  // window's) thread handles the window's messages, until it returns.
  void RunInstallThread(int limit_ms = 120000) {
    dlg_->e_install_.store(1);
    dlg_->phase_.store(1);
    std::atomic<bool> done{false};
    std::thread install([&] {
      dlg_->LaunchInstaller();
      done.store(true);
    });
    EXPECT_TRUE(platform::PumpMessagesUntil([&] { return done.load(); }, limit_ms));
    install.join();
  }
  void Launch() {
    RunInstallThread();
    // The thank-you page opens on a thread of its own.
    dlg_->JoinControllerThreads();
  }

  std::string MainProgram() const { return install_dir_ + "/" + core::GetExeName(core::ShouldInstallX64()); }
  std::vector<std::wstring> Opened() {
    std::lock_guard<std::mutex> lock(opened_mutex_);
    return opened_;
  }

  testing_support::Sandbox sandbox_;
  std::string install_dir_;
  std::unique_ptr<LaunchDlg> dlg_;
  platform::HWND window_ = nullptr;
  std::mutex opened_mutex_;
  std::vector<std::wstring> opened_;
};

// Whole launches: LaunchInstaller on the install thread while the window thread handles the
// window's messages and reads the channel.
class SetupLaunchThreads : public SetupLaunchTest {};

TEST_F(SetupLaunchTest, CommandLineInItsExactForm) {
  struct Case {
    bool desktop;
    const char* own_name;
    std::wstring tail;  // after the install path
    const char* option;
    const char* source;
  };
  const Case cases[] = {
      {true, "QuillarSetup", L"", "", ""},
      {false, "QuillarSetup", L"", "", ""},
      {false, "quillar_readme_12_local", L" /option:readme /source:local /app_from:local", "readme", "local"},
      {true, "Quillar_Readme_12_Local", L" /option:readme /source:local /app_from:local", "readme", "local"},
      {false, "quillar_readme_3", L" /option:readme", "readme", ""},
      {false, "quillar_12_web", L" /source:web /app_from:web", "", "web"},
      // Values that would end the switch or open a quote stay one argument each.
      {false, "quillar_my opt_3_a\"b", L" /option:\"my opt\" /source:\"a\\\"b\" /app_from:\"a\\\"b\"", "my opt",
       "a\"b"},
  };
  const std::wstring folder = core::WidenAnsi(install_dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own_name);
    dlg_->desktop_box()->SetCheck(c.desktop ? 1 : 0);
    dlg_->own_file_name = c.own_name;
    dlg_->option_ = "stale";
    dlg_->source_ = "stale";
    const std::wstring line = dlg_->InstallerCommandLine(kChannel);
    EXPECT_EQ(line, L"/start_mode_online /very_silent /output_progress:" + kChannel + (c.desktop ? L" /desktop" : L"") +
                        L" /install_path\"" + folder + L"\"" + c.tail);
    EXPECT_EQ(dlg_->option_, c.option);
    EXPECT_EQ(dlg_->source_, c.source);
    // What the installer receives.
    const std::vector<std::wstring> arguments = platform::SplitCommandLineArguments(line);
    EXPECT_EQ(arguments.at(c.desktop ? 4 : 3), L"/install_path" + folder);
    if (*c.option != '\0') EXPECT_EQ(arguments.at(c.desktop ? 5 : 4), L"/option:" + core::WidenAnsi(c.option));
    if (*c.source != '\0') EXPECT_EQ(arguments.back(), L"/app_from:" + core::WidenAnsi(c.source));
  }
}

TEST_F(SetupLaunchTest, FolderEndingInBackslashesKeepsItsClosingQuote) {
  for (const std::wstring folder : {L"/opt/odd\\", L"/opt/odd\\\\", L"/opt/a\\b"}) {
    dlg_->SetInstallDirectory(folder);
    dlg_->own_file_name = "quillar_readme_12_local";
    const std::vector<std::wstring> arguments =
        platform::SplitCommandLineArguments(dlg_->InstallerCommandLine(kChannel));
    ASSERT_GE(arguments.size(), 4u);
    EXPECT_EQ(arguments[arguments.size() - 4], L"/install_path" + folder);
    EXPECT_EQ(arguments[arguments.size() - 3], L"/option:readme");
  }
}

TEST_F(SetupLaunchTest, DefaultsAreTheProductsChannelAndTheShippedDescriptorsDigest) {
  // The product's digest, then a random part: each run's channel has a name of its own that no
  // other account can make first.
  const std::wstring first = dlg_->ProductChannelName();
  const std::wstring second = dlg_->ProductChannelName();
  for (const std::wstring& name : {first, second}) {
    ASSERT_EQ(name.size(), kChannel.size() + 17) << core::NarrowOem(name);
    EXPECT_TRUE(name.starts_with(kChannel + L"-")) << core::NarrowOem(name);
    EXPECT_EQ(name.find_first_not_of(L"0123456789ABCDEF", kChannel.size() + 1), std::wstring::npos);
  }
  EXPECT_NE(first, second);
  EXPECT_EQ(dlg_->ShippedDescriptorMd5(), "6E0602A8F9532AA98FB887E39831443C");
}

TEST_F(SetupLaunchTest, ChannelTextsMoveTheProgressOnlyWhenTheyReadAsAPerMilleValue) {
  const std::wstring name = L"quillar-launch-test-" + std::to_wstring(getpid());
  ASSERT_TRUE(dlg_->CreateProgressChannel(name));
  EXPECT_FALSE(dlg_->CreateProgressChannel(name));  // one channel at a time
  auto installer_side = platform::SharedMemory::Open(core::NarrowOem(name));
  ASSERT_NE(installer_side, nullptr);
  struct Case {
    const char* text;
    int progress;
  };
  const Case cases[] = {{"pos:500", 500}, {"x:1000", 1000}, {"pos:1001", 200}, {"pos:", 200},
                        {"a:b:c", 200},   {"pos:-1", 200},  {"pos:0", 0},      {"", 200}};
  for (const Case& c : cases) {
    dlg_->install_progress_.store(200);
    installer_side->WriteText(c.text);
    EXPECT_EQ(dlg_->ReadProgressChannel(), c.text);
    dlg_->PollInstallerProgress();
    EXPECT_EQ(dlg_->install_progress_.load(), c.progress) << c.text;
  }
  dlg_->CloseProgressChannel();
  EXPECT_EQ(dlg_->ReadProgressChannel(), "");
}

TEST_F(SetupLaunchTest, ProgressCodes) {
  struct Case {
    int code;
    int value;
    int flag_before;
    int progress;
    int flag;
  };
  const Case cases[] = {
      {0, 700, 1, 0, 1},     {1, 100, 0, 1000, 1}, {1, 3, 0, 1000, 1},   {2, 0, 1, 200, 0},    {3, 500, 1, 500, 1},
      {3, 1000, 1, 1000, 1}, {3, 1001, 1, 200, 1}, {3, -1, 1, 200, 1},   {100, 50, 1, 500, 1}, {100, 100, 1, 1000, 1},
      {100, -3, 1, 0, 1},    {7, 900, 1, 200, 1},  {-1, 900, 0, 200, 0},
  };
  for (const Case& c : cases) {
    dlg_->install_progress_.store(200);
    dlg_->install_result_flag_.store(c.flag_before);
    EXPECT_EQ(dlg_->OnInstallProgress(c.code, c.value), 1);
    EXPECT_EQ(dlg_->install_progress_.load(), c.progress) << c.code << " " << c.value;
    EXPECT_EQ(dlg_->install_result_flag_.load(), c.flag) << c.code << " " << c.value;
  }
}

TEST_F(SetupLaunchTest, ProgressIsRelayedToAParentChannel) {
  const std::string name = "quillar-parent-test-" + std::to_string(getpid());
  EXPECT_FALSE(dlg_->OpenParentChannel(core::WidenAnsi(name)));  // the parent has none yet
  ProgressChannel parent;
  ASSERT_TRUE(parent.Create(name));
  ASSERT_TRUE(dlg_->OpenParentChannel(core::WidenAnsi(name)));
  EXPECT_FALSE(dlg_->OpenParentChannel(core::WidenAnsi(name)));
  dlg_->install_progress_.store(0);
  dlg_->OnInstallProgress(3, 640);
  EXPECT_EQ(parent.Read(), "pos:640");
  dlg_->OnInstallProgress(3, 5000);  // refused: the last value is written again
  EXPECT_EQ(parent.Read(), "pos:640");
  dlg_->OnInstallProgress(100, 12);
  EXPECT_EQ(parent.Read(), "pos:120");
  // The own channel is another block: the parent's text is not read as the installer's.
  EXPECT_EQ(dlg_->ReadProgressChannel(), "");
}

// At start-up the parent's channel is opened only when the run options ask for it, and the log
// says whether that worked (with the system error when it did not).
TEST_F(SetupLaunchTest, TheParentChannelAskedForAtStartUpIsOpenedAndLogged) {
  struct Case {
    const char* what;
    bool asked;
    bool parent_has_one;
    bool success_logged;
    bool failure_logged;  // with ENOENT: the parent made no channel
  };
  const Case cases[] = {
      {"not asked", false, true, false, false},
      {"asked, the parent has one", true, true, true, false},
      {"asked, the parent has none", true, false, false, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string name = "quillar-start-parent-" + std::to_string(getpid()) + "-" + std::to_string(round++);
    ProgressChannel parent;
    if (c.parent_has_one) {
      ASSERT_TRUE(parent.Create(name));
    }
    auto dlg = std::make_unique<LaunchDlg>(core::WidenAnsi(install_dir_), false);
    dlg->run_options_.open_parent_channel = c.asked;
    dlg->run_options_.parent_channel_name = core::WidenAnsi(name);
    testing_support::LogCapture log;
    dlg->ConnectParentChannel();
    if (!c.asked) {
      EXPECT_EQ(log.CountContaining("Create Shared Memory"), 0u) << c.what;
    }
    EXPECT_EQ(log.Contains("Create Shared Memory success!"), c.success_logged) << c.what;
    EXPECT_EQ(log.Contains("Create Shared Memory fail! 2 "), c.failure_logged) << c.what;
    // Progress reaches the parent only through a channel opened here.
    dlg->OnInstallProgress(3, 420);
    if (c.parent_has_one) {
      EXPECT_EQ(parent.Read(), c.asked ? "pos:420" : "") << c.what;
    }
  }
}

// The box after a refused elevation: Continue asks for the elevation again, Abort ends the run
// on the finish page and closes the window by button.
TEST_F(SetupLaunchThreads, RefusedElevationAsksAgainUntilTheUserAborts) {
  const std::string stubs = sandbox_.root() + "/stubs";
  const std::string calls = sandbox_.root() + "/pkexec-calls";
  WriteFileText(stubs + "/pkexec", "#!/bin/sh\necho \"$@\" >> '" + calls + "'\nexit 126\n");
  chmod((stubs + "/pkexec").c_str(), 0755);
  ASSERT_EQ(symlink("/usr/bin/env", (stubs + "/env").c_str()), 0);  // what pkexec would run
  sandbox_.env().Set("QUILLAR_SYSTEM_BIN_DIR", stubs);
  sandbox_.env().Set("QUILLAR_ELEVATION", "pkexec");
  const std::string marker = sandbox_.root() + "/installer-ran";
  PutPackage("#!/bin/sh\ntouch '" + marker + "'\n");
  auto statistics = Statistics();

  std::vector<std::string> answered;
  platform::SetDialogHook([&](platform::HWND box_window) {
    auto* box =
        dynamic_cast<ui::SkinMessageBox*>(reinterpret_cast<ui::CommonDlg*>(platform::GetDialogParam(box_window)));
    if (box == nullptr) return;
    // The first time Continue, then Abort.
    ui::ButtonCtrlEx* button = answered.empty() ? box->button1() : box->button2();
    answered.push_back(answered.empty() ? "continue" : "abort");
    const RECT rect = button->GetRect().Rect();
    const LPARAM point = platform::MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    platform::PostMessage(box_window, platform::WM_MOUSEMOVE, 0, point);
    platform::PostMessage(box_window, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, point);
    platform::PostMessage(box_window, platform::WM_LBUTTONUP, 0, point);
  });
  Launch();

  EXPECT_EQ(answered, (std::vector<std::string>{"continue", "abort"}));
  // Two elevation prompts, none approved: the installer never ran.
  std::ifstream in(calls);
  int prompts = 0;
  for (std::string line; std::getline(in, line);) ++prompts;
  EXPECT_EQ(prompts, 2);
  EXPECT_NE(access(marker.c_str(), F_OK), 0);

  EXPECT_TRUE(dlg_->uac_recorded_.load());
  EXPECT_TRUE(dlg_->uac_shown_.load());
  EXPECT_TRUE(dlg_->uac_dialog_shown_.load());
  EXPECT_FALSE(dlg_->uac_dialog_continued_.load());
  EXPECT_FALSE(dlg_->uac_continued_.load());
  telemetry::FinishInfo finish;
  dlg_->FillElevationFacts(finish);
  EXPECT_TRUE(finish.uac_recorded && finish.uac_shown && finish.uac_dialog_shown);
  EXPECT_FALSE(finish.uac_dialog_continued || finish.uac_continued);

  EXPECT_EQ(dlg_->close_way(), "botton");
  EXPECT_EQ(dlg_->closes.load(), 1);
  EXPECT_EQ(dlg_->e_install_.load(), 2);
  EXPECT_TRUE(dlg_->package_path_.empty());
  EXPECT_FALSE(dlg_->installer_run_ok());
  EXPECT_EQ(dlg_->ReadProgressChannel(), "");  // closed
  EXPECT_TRUE(Opened().empty());
}

TEST_F(SetupLaunchThreads, SampleFullInstallerInstallsAndTheRunFinishes) {
  const char* bin_dir = std::getenv("QUILLAR_BIN_DIR");
  ASSERT_NE(bin_dir, nullptr);
  const std::string installer = ReadFileText(std::string(bin_dir) + "/quillar-full-installer");
  ASSERT_FALSE(installer.empty()) << "build the target quillar-full-installer";
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  const std::string package = PutPackage(installer);
  dlg_->desktop_box()->SetCheck(1);
  SetStartAfter(false);
  auto statistics = Statistics();

  Launch();

  EXPECT_TRUE(dlg_->installer_run_ok());
  EXPECT_EQ(access(MainProgram().c_str(), X_OK), 0) << MainProgram();
  EXPECT_EQ(dlg_->install_progress_.load(), 1000);
  EXPECT_EQ(dlg_->install_result_flag_.load(), 1);
  EXPECT_EQ(dlg_->e_install_.load(), 2);
  EXPECT_EQ(dlg_->phase_.load(), 3);
  EXPECT_EQ(statistics->GetInstallStatus(), "success");
  // A first installation opens the thank-you page, decided before the installer ran.
  ASSERT_EQ(Opened().size(), 1u);
  EXPECT_TRUE(dlg_->thank_you_shown());
  // The start box was cleared: the window stays on the finish page.
  EXPECT_FALSE(GetRunFacts().auto_run_app.load());
  EXPECT_EQ(dlg_->closes.load(), 0);
  EXPECT_EQ(dlg_->close_way(), "");
  // The verified download is executable; the channel is gone.
  struct stat status {};
  ASSERT_EQ(stat(package.c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(dlg_->ReadProgressChannel(), "");
  EXPECT_TRUE(dlg_->uac_continued_.load());
  EXPECT_FALSE(dlg_->uac_dialog_shown_.load());
}

// Timer 101 reads the channel while the installer runs, and only then.
TEST_F(SetupLaunchThreads, ProgressBarFollowsTheInstallerWhileItRuns) {
  const char* bin_dir = std::getenv("QUILLAR_BIN_DIR");
  ASSERT_NE(bin_dir, nullptr);
  const std::string installer = ReadFileText(std::string(bin_dir) + "/quillar-full-installer");
  ASSERT_FALSE(installer.empty()) << "build the target quillar-full-installer";
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  sandbox_.env().Set("QUILLAR_SAMPLE_INSTALL_SECONDS", "2");
  PutPackage(installer);
  SetStartAfter(false);

  Launch();

  ASSERT_GE(dlg_->polls.load(), 2);
  const std::vector<int> seen = dlg_->polled;
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The installer writes 50 once its payload is checked, about 0.1 s into the run.
  EXPECT_GE(seen.back(), 50);
  EXPECT_LE(seen.back(), 1000);
  EXPECT_EQ(dlg_->install_progress_.load(), 1000);
  // The timer ended with the installer.
  const int polls = dlg_->polls.load();
  platform::PumpMessagesUntil([] { return false; }, 1200);
  EXPECT_EQ(dlg_->polls.load(), polls);
}

TEST_F(SetupLaunchThreads, StartBoxStartsTheApplicationAndClosesByButton) {
  const std::string args_file = sandbox_.root() + "/installer-args";
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  // An installer that puts the main program in place and answers "restart needed" (5): the
  // code is logged, the run is a success.
  const std::string app_marker = sandbox_.root() + "/app-started";
  PutPackage("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_file +
             "'\nfor a in \"$@\"; do case \"$a\" in /install_path*) d=\"${a#/install_path}\";; esac; done\n"
             "mkdir -p \"$d\" && printf '#!/bin/sh\\ntouch \"" +
             app_marker + "\"\\n' > \"$d/" + core::GetExeName(core::ShouldInstallX64()) + "\" && chmod 755 \"$d/" +
             core::GetExeName(core::ShouldInstallX64()) + "\"\nexit 5\n");
  dlg_->desktop_box()->SetCheck(0);
  SetStartAfter(true);
  auto statistics = Statistics();

  Launch();

  EXPECT_TRUE(dlg_->installer_run_ok());
  EXPECT_EQ(statistics->GetInstallStatus(), "success");
  EXPECT_EQ(dlg_->install_result_flag_.load(), 1);
  EXPECT_TRUE(GetRunFacts().auto_run_app.load());
  EXPECT_EQ(dlg_->close_way(), "botton");
  EXPECT_EQ(dlg_->closes.load(), 1);
  // The application was started (it runs on its own: wait a bounded time for its mark).
  for (int i = 0; i < 200 && access(app_marker.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(access(app_marker.c_str(), F_OK), 0);
  // The installer received the command line as its argument vector.
  EXPECT_EQ(ReadFileText(args_file), "/start_mode_online\n/very_silent\n/output_progress:" +
                                         core::NarrowOem(dlg_->channel_name) + "\n/install_path" + install_dir_ + "\n");
}

// The shell may take seconds to hand the thank-you page to a browser: the install thread does
// not wait for it, so the application starts (and the window closes) while the page is still
// being opened; the shell's answer is logged when it arrives.
TEST_F(SetupLaunchThreads, TheThankYouPageDoesNotHoldTheApplicationsStart) {
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  const std::string exe = core::GetExeName(core::ShouldInstallX64());
  PutPackage("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in /install_path*) d=\"${a#/install_path}\";; esac; done\n"
             "mkdir -p \"$d\" && printf '#!/bin/sh\\n' > \"$d/" + exe + "\" && chmod 755 \"$d/" + exe + "\"\n");
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::atomic<bool> opening{false};
  dlg_->SetThankYouPageServices({[] { return std::string("machine"); }, [] { return std::string(); },
                                 [&](const std::wstring&) {
                                   opening.store(true);
                                   std::unique_lock<std::mutex> lock(mutex);
                                   // A slow shell; bounded, so the old behaviour ends too.
                                   changed.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
                                   return std::intptr_t{42};
                                 }});
  SetStartAfter(true);
  auto statistics = Statistics();
  LogCapture log;
  RunInstallThread(60000);
  bool still_opening = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    still_opening = !released;
    released = true;
  }
  changed.notify_all();
  dlg_->JoinControllerThreads();

  EXPECT_TRUE(opening.load());
  EXPECT_TRUE(still_opening) << "the install thread waited for the page";
  EXPECT_TRUE(dlg_->thank_you_shown());
  EXPECT_TRUE(GetRunFacts().auto_run_app.load());
  EXPECT_EQ(dlg_->closes.load(), 1);
  EXPECT_TRUE(log.Contains("ShellExecute return : 42"));
  EXPECT_EQ(GetRunFacts().shell_execute_return.load(), 42);
  // The application's start was logged before the shell's answer.
  const std::vector<std::string> lines = log.Lines();
  const auto started = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("Run Zyf!!!"); });
  const auto answered = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.starts_with("ShellExecute return"); });
  EXPECT_LT(started - lines.begin(), answered - lines.begin());
}

// An installer that ends without installing the product: a failed installation, whatever its
// exit code.
TEST_F(SetupLaunchThreads, InstallerThatLeavesNoProgramFailsTheRun) {
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  for (const int exit_code : {0, 3}) {
    SCOPED_TRACE(exit_code);
    const std::string marker = sandbox_.root() + "/installer-ran-" + std::to_string(exit_code);
    PutPackage("#!/bin/sh\ntouch '" + marker + "'\nexit " + std::to_string(exit_code) + "\n");
    SetStartAfter(true);
    dlg_->install_result_flag_.store(1);
    GetRunFacts().auto_run_app.store(true);
    auto statistics = Statistics();

    Launch();

    EXPECT_EQ(access(marker.c_str(), F_OK), 0);  // it did run
    EXPECT_FALSE(dlg_->installer_run_ok());
    EXPECT_EQ(dlg_->install_result_flag_.load(), 0);  // the failure look of the finish page
    EXPECT_EQ(dlg_->e_install_.load(), 2);
    EXPECT_EQ(dlg_->phase_.load(), 3);
    EXPECT_EQ(statistics->GetInstallStatus(), "install_fail");
    EXPECT_TRUE(Opened().empty());  // no thank-you page
    EXPECT_FALSE(dlg_->thank_you_shown());
    EXPECT_FALSE(GetRunFacts().auto_run_app.load());  // no application start
    EXPECT_EQ(dlg_->closes.load(), 0);
    EXPECT_EQ(dlg_->close_way(), "");
  }
}

// A root run whose Downloads folder is another user's (sudo -E kept that user's HOME): a link that
// user puts in place of the verified package must not give root's file it points at the
// execute bits meant for the package.
TEST_F(SetupLaunchThreads, ALinkInPlaceOfThePackageLeavesItsTargetsModeAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant as another user";
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  const std::string marker = sandbox_.root() + "/installer-ran";
  const std::string bytes = "#!/bin/sh\ntouch '" + marker + "'\n";
  const std::string package = PutPackage(bytes);
  const std::string secret = sandbox_.root() + "/root-only";
  WriteFileText(secret, bytes);
  ASSERT_EQ(chmod(secret.c_str(), 0644), 0);
  const std::string folder = package.substr(0, package.find_last_of('/'));
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  ASSERT_EQ(unlink(package.c_str()), 0);
  ASSERT_EQ(symlink(secret.c_str(), package.c_str()), 0);
  ASSERT_EQ(lchown(package.c_str(), 65534, 65534), 0);
  Statistics();

  Launch();

  struct stat status {};
  ASSERT_EQ(stat(secret.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u) << "the link was followed";
}

// The user confirmed the close while the installer ran, and it ends without installing: the run
// is recorded as failed, but no "Install Failed!" box opens for a window the user has left.
TEST_F(SetupLaunchThreads, AnInstallerFailingAfterTheCloseOpensNoBox) {
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  const std::string started = sandbox_.root() + "/installer-started";
  const std::string release = sandbox_.root() + "/installer-may-end";
  PutPackage("#!/bin/sh\ntouch '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\nexit 0\n");
  SetStartAfter(true);
  auto statistics = Statistics();
  dlg_->e_install_.store(1);
  dlg_->phase_.store(1);
  ::testing::internal::CaptureStderr();
  std::atomic<bool> done{false};
  std::thread install([&] {
    dlg_->LaunchInstaller();
    done.store(true);
  });
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return access(started.c_str(), F_OK) == 0; }, 60000));
  dlg_->closing_.store(true);  // "Yes" while the installer runs
  WriteFileText(release, "");
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return done.load(); }, 60000));
  install.join();
  const std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(said.find("Install Failed!"), std::string::npos) << said;
  EXPECT_EQ(dlg_->install_result_flag_.load(), 1);
  EXPECT_EQ(dlg_->e_install_.load(), 1) << "the finish page was shown for a closed window";
  EXPECT_FALSE(dlg_->installer_run_ok());
  EXPECT_EQ(statistics->GetInstallStatus(), "install_fail");
  EXPECT_TRUE(Opened().empty());
  EXPECT_EQ(dlg_->closes.load(), 0);
  EXPECT_EQ(dlg_->ReadProgressChannel(), "");
}

// A package that is not the verified download never runs.
TEST_F(SetupLaunchThreads, PackageThatDoesNotMatchTheDescriptorIsNotStarted) {
  sandbox_.env().Set("QUILLAR_ELEVATION", "none");
  const std::string marker = sandbox_.root() + "/installer-ran";
  PutPackage("#!/bin/sh\ntouch '" + marker + "'\n", false);
  auto statistics = Statistics();

  Launch();

  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  EXPECT_FALSE(dlg_->installer_run_ok());
  EXPECT_EQ(dlg_->install_result_flag_.load(), 0);
  EXPECT_EQ(dlg_->e_install_.load(), 2);
  EXPECT_EQ(statistics->GetInstallStatus(), "install_fail");
  EXPECT_TRUE(Opened().empty());
  EXPECT_EQ(dlg_->ReadProgressChannel(), "");
}

}  // namespace
}  // namespace setup
