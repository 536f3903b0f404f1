// The fixtures of the setup window's controller tests: a fake downloader whose answers the
// test scripts, the controller with its launch and application start recorded instead of run,
// the boxes and reports the controller's services record, and the window-backed variant.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/hresult.h"
#include "core/log.h"
#include "i18n/language.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/gui_window.h"
#include "tests/support/sandbox.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"

namespace setup::testing_controller {

using testing_support::WriteFileText;

// A downloader whose answers the test chooses. Start "downloads" at once on a thread of its
// own, as the real one calls back from its threads.
class FakeDownloader : public download::IDownloader {
 public:
  struct Script {
    std::int32_t status = 5;
    bool write_file = true;        // the destination file exists afterwards
    bool already_present = false;  // callback 5 with b = 1
    bool leave_cfg = true;         // a leftover descriptor download beside the destination
    // The progress reports (done, total) before the end, and the end's callback code.
    std::vector<std::pair<std::int32_t, std::int32_t>> progress = {{50, 100}};
    std::int32_t end_code = 5;
    // A download that lasts: it ends only when stopped (then without a callback, as the
    // engine's does) or after this long.
    std::chrono::milliseconds lasts{0};
    std::vector<download::UrlCfg> used;
    std::vector<download::DomainStat> domains;
    std::vector<download::CdnSubstitution> substitutions;
  };
  explicit FakeDownloader(Script script) : script_(std::move(script)) {}
  ~FakeDownloader() override {
    if (worker_.joinable()) worker_.join();
  }

  core::HRESULT StartFromText(const char* text, std::size_t length, const std::string& destination) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      descriptor_.assign(text, length);
      destination_ = destination;
    }
    running_.store(true);
    worker_ = std::thread([this, destination] {
      if (script_.leave_cfg) WriteFileText(destination + ".cfg", "<descriptor/>");
      for (const auto& [done, total] : script_.progress) callback_(3, done, total);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_requested_.wait_for(lock, script_.lasts, [this] { return stopped_; })) {
          running_.store(false);
          return;
        }
      }
      if (script_.write_file) WriteFileText(destination, "installer bytes");
      callback_(script_.end_code, 0, script_.already_present ? 1 : 0);
      running_.store(false);
    });
    return 0;
  }
  core::HRESULT StartFromUrl(const std::string&, const std::string&) override { return 0; }
  core::HRESULT LoadDescriptorFile(const std::wstring&, const std::string&) override { return 0; }
  core::HRESULT BeginDownload(download::DownloadInfo*) override { return 0; }
  core::HRESULT Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stopped before it ended: what a close must do to a download that lasts.
    if (running_.load()) stopped_while_running_ = true;
    stopped_ = true;
    stop_requested_.notify_all();
    return 0;
  }
  bool IsRunning() override { return running_.load(); }
  core::HRESULT SetCallback(const download::DownloaderCallback& callback) override {
    callback_ = callback;
    return 0;
  }
  core::HRESULT GetProgress(download::DownloadProgress&) override { return 0; }
  std::int32_t GetStatus() override { return script_.status; }
  void SetProxy(const download::ProxySettings&) override {}
  bool IsCdnUsed() override { return !script_.substitutions.empty(); }
  std::int32_t GetError() override { return script_.status == 5 ? 0 : 16; }
  std::string GetErrorName() override { return script_.status == 5 ? "" : "DispatchFailError"; }
  std::string GetFailedUrl() override { return ""; }
  std::string GetRepairUrl() override { return ""; }
  std::int32_t GetLastCurlError() override { return 0; }
  std::vector<download::UrlCfg> GetAllUrlInfos() override { return script_.used; }
  std::vector<download::UrlCfg> GetUsedUrls() override { return script_.used; }
  download::DomainStat GetCdnStat() override { return {}; }
  std::vector<download::DomainStat> GetDomainStats() override { return script_.domains; }
  std::vector<download::CdnSubstitution> GetCdnSubstitutions() override { return script_.substitutions; }

  std::string destination() {
    std::lock_guard<std::mutex> lock(mutex_);
    return destination_;
  }
  std::string descriptor() {
    std::lock_guard<std::mutex> lock(mutex_);
    return descriptor_;
  }
  bool stopped_while_running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_while_running_;
  }

 private:
  Script script_;
  download::DownloaderCallback callback_;
  std::atomic<bool> running_{false};
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopped_ = false;
  bool stopped_while_running_ = false;
  std::string descriptor_;
  std::string destination_;
};

// The controller with its launch and application start recorded instead of run.
class TestController : public QuillarSetupDlg {
 public:
  using SetupDlg::OnDownloadViewFigures;
  using SetupDlg::online_;
  using SetupDlg::run_options_;
  using SetupDlg::setup_info_;
  using SetupDlg::version_;

  // The window's look without the rest of the initialisation (no statistics, no threads).
  LRESULT OnInitDialog(HWND window) override {
    SetUseDesignSize(true);
    SetDesignSize(kDesignWidth, kDesignHeight);
    ui::CommonDlg::OnInitDialog(window);
    CreatePages();
    return 1;
  }
  void LaunchInstaller() override {
    launched_path = package_path();
    launches.fetch_add(1);
    if (launch_hook) launch_hook();
  }
  void RunApp(const std::wstring& arguments) override { run_app_arguments = arguments; }

  std::function<void()> launch_hook;  // runs on the install thread in place of the installer
  std::atomic<int> launches{0};
  std::wstring launched_path;  // written before launches is counted
  std::wstring run_app_arguments;
};

struct Boxes {
  std::mutex mutex;
  std::vector<std::wstring> messages;
  std::vector<std::pair<std::wstring, std::wstring>> plain;
  std::vector<std::wstring> questions;
  int question_answer = ui::kResultButton1;
  std::vector<std::wstring> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
};

class SetupControllerTest : public ::testing::Test {
 protected:
  SetupControllerTest() {
    platform::InitGui(platform::GuiMode::kHeadless);
    i18n::SelectLanguage(L"Quillar", 0x0409);
    sandbox_.env().Set("QUILLAR_OS_BITS", "64");
    sandbox_.env().Set("QUILLAR_OS_VERSION", "10.0.19045");
    dlg_.FillSetupInfo();
    dlg_.online_ = 1;
    dlg_.run_options_.silent = false;
    dlg_.version_ = "1.2.2.6";
    install_dir_ = core::WidenAnsi(sandbox_.machine() + "/opt/Corvanta/Quillar");
    dlg_.SetInstallDirectory(install_dir_);
    ControllerServices services;
    services.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    services.free_space_mb = [this](const std::wstring& folder) {
      std::lock_guard<std::mutex> lock(boxes_.mutex);
      free_space_folders_.push_back(folder);
      return free_mb_;
    };
    services.show_message = [this](const std::wstring&, const std::wstring& text, const std::wstring&) {
      std::lock_guard<std::mutex> lock(boxes_.mutex);
      boxes_.messages.push_back(text);
      return ui::kResultButton1;
    };
    services.show_plain_box = [this](const std::wstring& text, const std::wstring& caption) {
      std::lock_guard<std::mutex> lock(boxes_.mutex);
      boxes_.plain.emplace_back(text, caption);
    };
    services.show_question = [this](const std::wstring&, const std::wstring& text, const std::wstring&,
                                    const std::wstring&) {
      std::lock_guard<std::mutex> lock(boxes_.mutex);
      boxes_.questions.push_back(text);
      return boxes_.question_answer;
    };
    services.load_resource_text = [this](int id, const char* type, std::string& out) {
      auto found = resources_.find({id, type});
      if (found == resources_.end() || found->second.empty()) return false;
      out = found->second;
      return true;
    };
    services.create_downloader = [this]() -> download::IDownloader* {
      if (!downloader_script_) return nullptr;
      auto* fake = new FakeDownloader(*downloader_script_);
      std::lock_guard<std::mutex> lock(boxes_.mutex);
      downloaders_.push_back(fake);
      return fake;
    };
    services.delete_downloader = [](download::IDownloader*) {};  // the test owns them
    services.report_result = [this](const telemetry::FinishInfo& finish) {
      std::lock_guard<std::mutex> lock(boxes_.mutex);
      reports_.push_back(finish);
      return reports_.size() > static_cast<std::size_t>(report_failures_);
    };
    services_ = services;
    dlg_.SetControllerServices(services);
    resources_[{SetupDlg::kDescriptor64, "XML"}] = "<download version=\"1\"/>";
  }
  ~SetupControllerTest() override {
    dlg_.JoinControllerThreads();
    for (FakeDownloader* fake : downloaders_) delete fake;
  }

  std::wstring Text(int id) const { return i18n::GetText(id); }
  std::string Downloads() const { return sandbox_.home() + "/Downloads/Corvanta/Quillar"; }

  // Presses install and waits (bounded) until the install thread has ended in a page.
  void InstallAndWait() {
    dlg_.OnBtnInstall();
    dlg_.JoinControllerThreads();
  }

  testing_support::Sandbox sandbox_;
  TestController dlg_;
  std::wstring install_dir_;
  Boxes boxes_;
  std::uint64_t free_mb_ = 100000;
  std::vector<std::wstring> free_space_folders_;
  std::map<std::pair<int, std::string>, std::string> resources_;
  std::optional<FakeDownloader::Script> downloader_script_ = FakeDownloader::Script{};
  std::vector<FakeDownloader*> downloaders_;
  std::vector<telemetry::FinishInfo> reports_;
  int report_failures_ = 0;
  ControllerServices services_;
};

// The window-backed tests: the pages exist, off-screen.
class SetupControllerWindowThreads : public SetupControllerTest {
 protected:
  void SetUp() override {
    window_ = dlg_.CreateModeless(ui::kSetupDialogTemplate, nullptr);
    ASSERT_NE(window_, nullptr);
    dlg_.SetInstallDirectory(install_dir_);
  }
  void TearDown() override {
    // The install thread may be sending to the window: answer until it has ended.
    JoinWhilePumping();
    dlg_.StopPaintThread();
    platform::DestroyWindow(window_);
  }
  // The controller's threads may be sending to the window: answer them until they have ended.
  void JoinWhilePumping() {
    std::atomic<bool> joined{false};
    std::thread joiner([this, &joined] {
      dlg_.JoinControllerThreads();
      joined.store(true);
    });
    EXPECT_TRUE(platform::PumpMessagesUntil([&joined] { return joined.load(); }, 20000));
    joiner.join();
  }
  HWND window_ = nullptr;
};

}  // namespace setup::testing_controller
