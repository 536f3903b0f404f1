// Closing the setup window while something it started still runs: the countdown under the close
// question, a slow result report, a worker that closes while the question is open, a download
// that lasts, and the end of the work before the process exits. Off-screen, with the
// controller's fakes; the countdown ticks every few milliseconds instead of every second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "i18n/string_ids.h"
#include "installer/online/setup/setup_controller_test_fixture.h"
#include "platform/accessibility.h"
#include "tests/support/log_capture.h"
#include "ui/skin_message_box.h"

namespace setup {
namespace {

using namespace std::chrono_literals;
using testing_controller::SetupControllerWindowThreads;
using testing_controller::TestController;
using testing_support::LogCapture;

constexpr auto kTick = 20ms;
// Five ticks are left: the labels read 4 to 0, then the countdown installs.
constexpr int kFiveTicksLeft = 4;

class SetupCloseThreads : public SetupControllerWindowThreads {
 protected:
  // The close question stays open for `open` (the window keeps serving its messages, as the
  // box's loop does), then answers.
  void AnswerQuestionAfter(std::chrono::milliseconds open, int answer) {
    ControllerServices services = services_;
    services.show_question = [this, open, answer](const std::wstring&, const std::wstring& text, const std::wstring&,
                                                  const std::wstring&) {
      {
        std::lock_guard<std::mutex> lock(boxes_.mutex);
        boxes_.questions.push_back(text);
      }
      platform::PumpMessagesUntil([] { return false; }, static_cast<std::uint32_t>(open.count()));
      return answer;
    };
    SetServices(services);
  }
  void SetServices(const ControllerServices& services) {
    services_ = services;
    dlg_.SetControllerServices(services);
  }
  void StartShortCountdown() {
    dlg_.countdown_.store(kFiveTicksLeft);
    dlg_.StartCountdown(kTick);
  }
  void Close() { platform::SendMessage(window_, platform::WM_CLOSE, 0, 0); }
  std::size_t Reports() {
    std::lock_guard<std::mutex> lock(boxes_.mutex);
    return reports_.size();
  }
  std::size_t Downloads() {
    std::lock_guard<std::mutex> lock(boxes_.mutex);
    return downloaders_.size();
  }
  // Lets the window's timers run for a while.
  static void Serve(std::chrono::milliseconds duration) {
    platform::PumpMessagesUntil([] { return false; }, static_cast<std::uint32_t>(duration.count()));
  }
};

// Close pressed five ticks before the countdown ends, answered "Yes" well after its end: the
// countdown never installed under the question, and the run ends with its one report.
TEST_F(SetupCloseThreads, YesAfterTheCountdownsEndInstallsNothing) {
  StartShortCountdown();
  AnswerQuestionAfter(kTick * 20, ui::kResultButton1);
  Close();
  JoinWhilePumping();
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(Downloads(), 0u) << "a download started under the question";
  EXPECT_EQ(dlg_.launches.load(), 0);
  EXPECT_FALSE(dlg_.auto_install_.load());
  EXPECT_EQ(dlg_.countdown_.load(), kFiveTicksLeft);
  EXPECT_TRUE(dlg_.closing_.load());
  // Nothing starts later either.
  Serve(kTick * 10);
  EXPECT_EQ(Downloads(), 0u);
}

// "No": the window stays and the countdown goes on from where the question paused it.
TEST_F(SetupCloseThreads, NoResumesTheCountdownWhereTheQuestionPausedIt) {
  StartShortCountdown();
  AnswerQuestionAfter(kTick * 20, ui::kResultButton2);
  Close();
  EXPECT_EQ(dlg_.countdown_.load(), kFiveTicksLeft);
  EXPECT_EQ(Downloads(), 0u);
  EXPECT_EQ(Reports(), 0u);
  EXPECT_FALSE(dlg_.closing_.load());
  EXPECT_TRUE(platform::PumpMessagesUntil([this] { return dlg_.launches.load() == 1; }, 10000));
  EXPECT_TRUE(dlg_.auto_install_.load());
}

// "Yes" while the maker takes its time to confirm the report (past the countdown's end): the
// window waits for the report without installing meanwhile.
TEST_F(SetupCloseThreads, YesWithASlowReportInstallsNothingMeanwhile) {
  StartShortCountdown();
  ControllerServices services = services_;
  services.report_result = [this](const telemetry::FinishInfo& finish) {
    std::this_thread::sleep_for(kTick * 20);
    std::lock_guard<std::mutex> lock(boxes_.mutex);
    reports_.push_back(finish);
    return true;
  };
  SetServices(services);
  Close();
  JoinWhilePumping();
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(Downloads(), 0u) << "the countdown installed while the report was on its way";
  EXPECT_EQ(dlg_.launches.load(), 0);
  EXPECT_FALSE(dlg_.auto_install_.load());
}

// The installer ends while the question is open and its thread closes the window (the
// application was started): that close only ends the question; the run closes once, whatever
// the user answers afterwards.
TEST_F(SetupCloseThreads, TheInstallerFinishingUnderTheQuestionClosesOnce) {
  for (const int answer : {ui::kResultButton1, ui::kResultButton2}) {
    SCOPED_TRACE(answer);
    TestController dlg;
    dlg.FillSetupInfo();
    dlg.SetControllerServices(services_);
    const HWND window = dlg.CreateModeless(ui::kSetupDialogTemplate, nullptr);
    ASSERT_NE(window, nullptr);
    dlg.e_install_.store(1);
    reports_.clear();
    int questions = 0;
    ControllerServices services = services_;
    services.show_question = [&](const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) {
      ++questions;
      std::atomic<bool> closed{false};
      std::thread install_thread([&] {
        dlg.e_install_.store(2);
        dlg.CloseByButton();
        closed.store(true);
      });
      EXPECT_TRUE(platform::PumpMessagesUntil([&] { return closed.load(); }, 10000));
      install_thread.join();
      return answer;
    };
    dlg.SetControllerServices(services);
    platform::SendMessage(window, platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Reports(), 1u);
    EXPECT_TRUE(dlg.closing_.load());
    EXPECT_EQ(dlg.close_way(), "botton");
    dlg.StopPaintThread();
    platform::DestroyWindow(window);
  }
}

// The same with the skinned question itself: the worker's close ends the open box.
TEST_F(SetupCloseThreads, AWorkersCloseEndsTheOpenQuestionBox) {
  ControllerServices services = services_;
  services.show_question = nullptr;
  SetServices(services);
  dlg_.e_install_.store(1);
  std::thread install_thread([this] {
    std::this_thread::sleep_for(300ms);
    dlg_.e_install_.store(2);
    dlg_.CloseWithReason("auto_run_app");
  });
  Close();  // returns once the box has ended
  install_thread.join();
  EXPECT_EQ(Reports(), 1u);
  EXPECT_EQ(dlg_.close_way(), "auto_run_app");
  EXPECT_TRUE(dlg_.closing_.load());
}

// Close confirmed while the download runs: it is stopped at once, and no installer follows.
TEST_F(SetupCloseThreads, YesDuringADownloadStopsItAndInstallsNothing) {
  downloader_script_->lasts = 3s;  // then it would succeed
  dlg_.OnBtnInstall();
  ASSERT_TRUE(platform::PumpMessagesUntil([this] { return Downloads() == 1 && downloaders_[0]->IsRunning(); }, 10000));
  LogCapture log;
  Close();
  JoinWhilePumping();
  EXPECT_TRUE(downloaders_[0]->stopped_while_running()) << "the download ran on after the close";
  EXPECT_EQ(dlg_.launches.load(), 0) << "an installer started after the close";
  EXPECT_EQ(Reports(), 1u);
  EXPECT_FALSE(log.Contains("Begin install..."));
  // The end of the work before the exit asks again: still one stop, one line.
  EXPECT_TRUE(dlg_.EndWorkBeforeExit(10s));
  EXPECT_EQ(log.CountContaining("SetupDlg: closing, the download is stopped."), 1u);
}

// The close tests that do not run under ThreadSanitizer yet (see each).
using SetupCloseTest = SetupCloseThreads;

// The download ends while the close question is open: nothing is launched before the user has
// answered; after "Yes" nothing at all, after "No" the installation goes on.
// (Run in the AddressSanitizer tree only for now: under ThreadSanitizer one run in a few reported
// a race on a text between this test's two windows, not yet understood.)
TEST_F(SetupCloseTest, ADownloadEndingUnderTheOpenQuestionLaunchesOnlyAfterNo) {
  struct Case {
    int answer;
    int launches_after;
  };
  for (const Case c : {Case{ui::kResultButton1, 0}, Case{ui::kResultButton2, 1}}) {
    SCOPED_TRACE(c.answer);
    TestController dlg;
    dlg.FillSetupInfo();
    dlg.version_ = "1.2.2.6";
    dlg.SetInstallDirectory(install_dir_);
    const HWND window = dlg.CreateModeless(ui::kSetupDialogTemplate, nullptr);
    ASSERT_NE(window, nullptr);
    dlg.SetInstallDirectory(install_dir_);
    downloader_script_->lasts = 300ms;  // then it succeeds, under the question
    int launches_under_question = -1;
    ControllerServices services = services_;
    services.show_question = [&](const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) {
      // The question stays open well past the download's end (the window serves its messages).
      platform::PumpMessagesUntil([] { return false; }, 1500);
      launches_under_question = dlg.launches.load();
      return c.answer;
    };
    dlg.SetControllerServices(services);
    dlg.OnBtnInstall();
    ASSERT_TRUE(platform::PumpMessagesUntil(
        [this] {
          std::lock_guard<std::mutex> lock(boxes_.mutex);
          return !downloaders_.empty() && downloaders_.back()->IsRunning();
        },
        10000));
    platform::SendMessage(window, platform::WM_CLOSE, 0, 0);
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
      dlg.JoinControllerThreads();
      joined.store(true);
    });
    EXPECT_TRUE(platform::PumpMessagesUntil([&joined] { return joined.load(); }, 20000));
    joiner.join();
    EXPECT_EQ(launches_under_question, 0) << "the installer started before the question was answered";
    EXPECT_EQ(dlg.launches.load(), c.launches_after);
    dlg.StopPaintThread();
    dlg.StopRenderThread();
    platform::DestroyWindow(window);
  }
}

// A screen reader's click goes no further than the mouse's: while the close question is open
// the window's own controls (install, close) take no action, and the question is answered only
// by its box.
TEST_F(SetupCloseThreads, AScreenReadersClickUnderTheCloseQuestionDoesNothing) {
  ControllerServices services = services_;
  services.show_question = nullptr;  // the skinned question itself
  SetServices(services);
  dlg_.OnPaint();  // publishes the ready page's controls
  const std::vector<platform::AccessibleNode> nodes = platform::GetAccessibleTree(window_);
  auto index_of = [&nodes](int command) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].clickable && nodes[i].click_wparam == static_cast<platform::WPARAM>(command)) return i;
    }
    return nodes.size();
  };
  const std::size_t install = index_of(SetupDlg::kIdInstall);
  const std::size_t close = index_of(SetupDlg::kIdClose);
  ASSERT_LT(install, nodes.size());
  ASSERT_LT(close, nodes.size());
  bool clicked_install = true, clicked_close = true;
  platform::SetDialogHook([&](HWND box_window) {
    if (box_window == window_) return;
    clicked_install = platform::DoAccessibleClick(window_, install);
    clicked_close = platform::DoAccessibleClick(window_, close);
    // Whatever those clicks posted arrives before the box is answered "No".
    platform::PostMessage(box_window, platform::WM_COMMAND, ui::kResultButton2, 0);
  });
  Close();
  platform::SetDialogHook(nullptr);
  Serve(kTick * 10);
  JoinWhilePumping();
  EXPECT_FALSE(clicked_install);
  EXPECT_FALSE(clicked_close);
  EXPECT_EQ(Downloads(), 0u) << "the install button worked under the question";
  EXPECT_EQ(Reports(), 0u) << "the window closed after No";
  EXPECT_FALSE(dlg_.closing_.load());
  // Answered, the window takes the click again.
  EXPECT_TRUE(platform::DoAccessibleClick(window_, install));
  EXPECT_TRUE(platform::PumpMessagesUntil([this] { return Downloads() == 1; }, 10000));
}

// Once the close is confirmed, neither "Try Again" nor the countdown starts anything.
TEST_F(SetupCloseThreads, NothingStartsOnceClosing) {
  dlg_.closing_.store(true);
  for (const int state : {0, 3}) {
    dlg_.e_install_.store(state);
    LogCapture log;
    dlg_.OnBtnInstall();
    EXPECT_TRUE(log.Contains("SetupDlg::OnBtnInstall: the window is closing."));
    EXPECT_EQ(dlg_.e_install_.load(), state);
  }
  dlg_.countdown_.store(0);
  dlg_.OnTimer(SetupDlg::kCountdownTimerId);
  JoinWhilePumping();
  EXPECT_EQ(Downloads(), 0u);
  EXPECT_FALSE(dlg_.auto_install_.load());
}

// Before the process exits: a running download is stopped and its thread waited for.
TEST_F(SetupCloseThreads, TheEndOfTheWorkStopsTheDownloadAndWaitsForIt) {
  downloader_script_->lasts = 30s;
  dlg_.OnBtnInstall();
  ASSERT_TRUE(platform::PumpMessagesUntil([this] { return Downloads() == 1 && downloaders_[0]->IsRunning(); }, 10000));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(dlg_.EndWorkBeforeExit(20s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_TRUE(downloaders_[0]->stopped_while_running());
  EXPECT_EQ(dlg_.launches.load(), 0);
}

// A thread that outlives the wait: the answer says so, and the process must not run its exit
// handlers under it. (Not yet in the ThreadSanitizer run: there the fixture's wait for the
// released install thread does not end.)
TEST_F(SetupCloseTest, TheEndOfTheWorkTellsOfAThreadThatOutlivesTheWait) {
  std::atomic<bool> release{false};
  dlg_.launch_hook = [&release] {
    while (!release.load()) std::this_thread::sleep_for(5ms);
  };
  // Released however the test ends (a failed assertion too): the fixture then waits for it.
  struct Release {
    std::atomic<bool>& release;
    ~Release() { release.store(true); }
  } released_at_end{release};
  dlg_.OnBtnInstall();
  ASSERT_TRUE(platform::PumpMessagesUntil([this] { return dlg_.launches.load() == 1; }, 10000));
  LogCapture log;
  EXPECT_FALSE(dlg_.EndWorkBeforeExit(200ms));
  EXPECT_TRUE(log.Contains("Setup: work still running as the setup ends."));
}

}  // namespace
}  // namespace setup
