/*
 * Tests CommonDlg through small dialogs driven without a display. A dialog hook runs as each
 * dialog opens and posts keys or commands to it, so the dialog's own loop handles them before
 * DoModal returns. The tests cover how the end flags decide whether Enter and Escape end a dialog,
 * how a left press becomes a window drag or a mouse capture, and how the erase-background answer
 * is passed on. They also check that a worker frees its dialog only after a nested handler
 * returns, and how window sizes follow the DPI.
 */
#include "ui/common_dlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui_window.h"
#include "tests/support/sandbox.h"

namespace ui {
namespace {

using platform::HWND;

// A dialog that records its commands and treats presses left of x = 50 as hitting a control.
class RecordingDlg : public CommonDlg {
 public:
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    // Presses with x below 50 answer 1 and are taken as hitting a control; the later test expects
    // a press at x 10 to capture the mouse and a press at x 120 to drag the window.
    if (message == platform::WM_LBUTTONDOWN) return platform::GET_X_LPARAM(lparam) < 50 ? 1 : 0;
    if (message == platform::WM_ERASEBKGND) return erase_answer;
    return 0;
  }
  LRESULT OnCommand(WPARAM wparam, LPARAM) override {
    commands.push_back(platform::LOWORD(wparam));
    // The result 77 tells an end by this command apart from the base's own end, which returns 0.
    if (platform::LOWORD(wparam) == kFinish) platform::EndDialog(window_, 77);
    return 1;
  }

  static constexpr int kFinish = 1234;
  std::vector<int> commands;
  LRESULT erase_answer = 0;
};

platform::DialogTemplate SmallTemplate() {
  platform::DialogTemplate dialog;
  dialog.width_du = 200;
  dialog.height_du = 100;
  return dialog;
}

// Posts keys to every dialog that opens while it lives.
class KeysOnOpen {
 public:
  explicit KeysOnOpen(std::vector<platform::WPARAM> keys, bool then_finish) {
    // The keys are captured by value because the hook outlives the constructor's argument. Posted
    // messages are handled in order, so the keys arrive first and kFinish last, and kFinish ends
    // any dialog the keys left open.
    platform::SetDialogHook([keys, then_finish](HWND window) {
      for (platform::WPARAM key : keys) platform::PostMessage(window, platform::WM_KEYDOWN, key, 0);
      if (then_finish) platform::PostMessage(window, platform::WM_COMMAND, RecordingDlg::kFinish, 0);
    });
  }
  // Clearing the hook keeps dialogs opened by later tests from receiving these keys.
  ~KeysOnOpen() { platform::SetDialogHook(nullptr); }
};

TEST(CommonDlg, EndFlagsDecideWhetherEnterAndEscapeEndTheDialog) {
  struct Case {
    std::uint32_t end_flags;
    platform::WPARAM key;
    bool ends;
  };
  const Case cases[] = {
      {0, platform::VK_ESCAPE, false},
      {0, platform::VK_RETURN, false},
      {CommonDlg::kEndOnCancel, platform::VK_ESCAPE, true},
      {CommonDlg::kEndOnCancel, platform::VK_RETURN, false},
      {CommonDlg::kEndOnOk, platform::VK_RETURN, true},
      {CommonDlg::kEndOnOk, platform::VK_ESCAPE, false},
      {3, platform::VK_ESCAPE, true},
      {3, platform::VK_RETURN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "end flags " << c.end_flags << ", key " << c.key);
    RecordingDlg dlg;
    dlg.SetEndFlags(c.end_flags);
    KeysOnOpen keys({c.key}, true);
    const LRESULT result = dlg.DoModal(SmallTemplate(), nullptr);
    // A key that does not end the dialog still reaches OnCommand as IDCANCEL (Escape) or IDOK
    // (Enter), ahead of kFinish.
    const int command = c.key == platform::VK_ESCAPE ? platform::IDCANCEL : platform::IDOK;
    if (c.ends) {
      // When the key ends the dialog, its command never reaches OnCommand, and the queued kFinish
      // is not handled because the loop has already stopped.
      EXPECT_EQ(result, 0);  // EndDialog(window, 0) by the base
      EXPECT_TRUE(dlg.commands.empty());
    } else {
      EXPECT_EQ(result, 77);  // only the finishing command ended it
      EXPECT_EQ(dlg.commands, (std::vector<int>{command, RecordingDlg::kFinish}));
    }
  }
}

class DialogWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Watch replaces the dialog's window procedure and records each WM_NCLBUTTONDOWN. previous_
    // and watched_ are static because a plain procedure pointer has no instance. They persist
    // across tests, so watched_ is cleared here.
    window_ = dlg_.CreateModeless(SmallTemplate(), nullptr);
    ASSERT_NE(window_, nullptr);
    previous_ = platform::SetWindowProc(window_, &Watch);
    watched_.clear();
  }
  void TearDown() override { platform::DestroyWindow(window_); }

  static LRESULT Watch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == platform::WM_NCLBUTTONDOWN) watched_.push_back({wparam, lparam});
    // Each message goes on to the replaced procedure, so the dialog behaves as it did before.
    return platform::CallWindowProc(previous_, window, message, wparam, lparam);
  }

  RecordingDlg dlg_;
  HWND window_ = nullptr;
  static inline platform::WNDPROC previous_ = nullptr;
  static inline std::vector<std::pair<WPARAM, LPARAM>> watched_;
};

TEST_F(DialogWindowTest, PressOnEmptySpotDragsTheWindowAndPressOnControlCaptures) {
  RECT rect;
  platform::GetWindowRect(window_, &rect);

  // At x 120 OnMessage answers 0, so the base sends WM_NCLBUTTONDOWN with HTCAPTION at the
  // window's left and top plus (120, 40), and does not take capture.
  platform::SendMessage(window_, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MAKELPARAM(120, 40));
  ASSERT_EQ(watched_.size(), 1u);
  EXPECT_EQ(watched_[0].first, platform::HTCAPTION);
  EXPECT_EQ(platform::GET_X_LPARAM(watched_[0].second), rect.left + 120);
  EXPECT_EQ(platform::GET_Y_LPARAM(watched_[0].second), rect.top + 40);
  EXPECT_EQ(platform::GetCapture(), nullptr);
  platform::SendMessage(window_, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(120, 40));

  // At x 10 OnMessage answers 1: no drag, the window captures the mouse, and the button-up
  // releases it.
  platform::SendMessage(window_, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MAKELPARAM(10, 40));
  EXPECT_EQ(watched_.size(), 1u);  // no drag
  EXPECT_EQ(platform::GetCapture(), window_);
  platform::SendMessage(window_, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(10, 40));
  EXPECT_EQ(platform::GetCapture(), nullptr);
}

TEST_F(DialogWindowTest, EraseBackgroundAnswersWhatOnMessageAnswered) {
  // DialogProc hands back exactly what OnMessage answered, including a value such as 5 that is
  // neither 0 nor 1.
  for (LRESULT answer : {LRESULT{0}, LRESULT{1}, LRESULT{5}}) {
    dlg_.erase_answer = answer;
    EXPECT_EQ(dlg_.DialogProc(window_, platform::WM_ERASEBKGND, 0, 0), answer);
  }
  // Left unhandled, the dialog manager paints the dialog colour; handled, the buffer stays.
  auto clear = platform::GetDC(window_);
  // A 10 by 10 square is painted first. While the answer is 1 the pixel at (5, 5) keeps this
  // colour. With 0 the default painting covers it.
  clear->FillSolidRect(RECT{0, 0, 10, 10}, platform::RGB(1, 2, 3));
  dlg_.erase_answer = 1;
  platform::SendMessage(window_, platform::WM_ERASEBKGND, 0, 0);
  EXPECT_EQ(platform::CopyWindowBuffer(window_)->Pixel(5, 5), platform::ColorToPixel(platform::RGB(1, 2, 3)));
  dlg_.erase_answer = 0;
  platform::SendMessage(window_, platform::WM_ERASEBKGND, 0, 0);
  EXPECT_EQ(platform::CopyWindowBuffer(window_)->Pixel(5, 5), platform::ColorToPixel(platform::RGB(0xF0, 0xF0, 0xF0)));
}

// What happened, in order, across the GUI thread and a worker.
class EventLog {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  // A copy is returned under the lock, so the test can read the events while the worker may still
  // add.
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// A box the outer dialog asks: it stays open until the worker has been released (which must not
// happen while the outer dialog's handler still runs) or 40 ticks of its timer have passed.
class InnerBox : public CommonDlg {
 public:
  InnerBox(EventLog& log, const std::atomic<bool>& released) : log_(log), released_(released) {}
  LRESULT OnInitDialog(HWND window) override {
    CommonDlg::OnInitDialog(window);
    platform::SetTimer(window, 1, 10);
    return 1;
  }
  LRESULT OnMessage(UINT message, WPARAM, LPARAM) override {
    // Once the worker has been released the box ends at the next tick. Otherwise it ends after 40
    // ticks of the 10 ms timer, which is the only way out when the release correctly waits for the
    // outer handler.
    if (message == platform::WM_TIMER && (released_.load() || ++ticks_ >= 40)) {
      platform::KillTimer(window_, 1);
      log_.Add("inner box ended");
      platform::EndDialog(window_, 0);
    }
    return 0;
  }

 private:
  EventLog& log_;
  // This is a reference to the test's flag, which must outlive the box.
  const std::atomic<bool>& released_;
  int ticks_ = 0;
};

// A dialog a worker shows and frees once it has its answer. Its command ends it and then asks
// the inner box (a nested loop on the GUI thread) before the handler returns.
class OuterDlg : public CommonDlg {
 public:
  static constexpr int kAsk = 4321;
  OuterDlg(EventLog& log, const std::atomic<bool>& released) : log_(log), released_(released) {}
  LRESULT OnCommand(WPARAM wparam, LPARAM) override {
    if (platform::LOWORD(wparam) != kAsk) return 0;
    // EndDialog only fixes the result at 5. The handler keeps running, and the nested DoModal
    // below runs a second loop on the GUI thread before the outer one can finish.
    platform::EndDialog(window_, 5);
    // Not owned by this dialog, so the dialog's end alone does not take the box with it.
    InnerBox inner(log_, released_);
    inner.DoModal(SmallTemplate(), nullptr);
    log_.Add("outer handler returned");
    return 1;
  }

 private:
  EventLog& log_;
  const std::atomic<bool>& released_;
};

// The worker frees its dialog as soon as DoModal returns: that must not happen while a handler
// of the dialog is still on the GUI thread's stack (here inside the box it opened).
TEST(DialogLifetimeThreads, AWorkersDialogEndedInsideItsHandlerIsReleasedAfterTheHandlerReturns) {
  platform::InitGui(platform::GuiMode::kHeadless);
  EventLog log;
  std::atomic<bool> released{false};
  HWND outer_window = nullptr;
  // The inner box also opens through this hook. Only the first dialog, the outer one, is recorded
  // and sent kAsk.
  platform::SetDialogHook([&](HWND window) {
    if (outer_window != nullptr) return;
    outer_window = window;
    platform::PostMessage(window, platform::WM_COMMAND, OuterDlg::kAsk, 0);
  });
  std::atomic<LRESULT> answer{0};
  std::thread worker([&] {
    auto outer = std::make_unique<OuterDlg>(log, released);
    answer = outer->DoModal(SmallTemplate(), nullptr);
    // The dialog is freed as soon as DoModal returns. The expected log shows this must come after
    // "outer handler returned".
    outer.reset();
    log.Add("worker released");
    released.store(true);
  });
  // The GUI thread pumps messages until the worker reports the release, or until the 20000 limit
  // passes. The result is kept and asserted only after the hook is cleared and the worker has
  // joined.
  const bool done = platform::PumpMessagesUntil([&] { return released.load(); }, 20000);
  platform::SetDialogHook(nullptr);
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(answer.load(), 5);
  EXPECT_EQ(log.events(), (std::vector<std::string>{"inner box ended", "outer handler returned", "worker released"}));
  EXPECT_FALSE(platform::IsWindow(outer_window));
}

TEST(CommonDlgLayout, DesignSizeIsScaledForTheScreenDpiAndCentred) {
  struct Case {
    const char* dpi;
    int width;
    int height;
  };
  // The 622 by 405 design size is scaled by dpi / 96 with truncation. At 144 that gives 933 and
  // 607 (from 607.5). At 120 it gives 777 (from 777.5) and 506 (from 506.25).
  for (const Case& c : {Case{"96", 622, 405}, Case{"144", 933, 607}, Case{"120", 777, 506}}) {
    SCOPED_TRACE(c.dpi);
    // ScopedEnv restores QUILLAR_DPI when each case ends.
    testing_support::ScopedEnv env;
    env.Set("QUILLAR_DPI", std::string(c.dpi));
    RecordingDlg dlg;
    dlg.SetUseDesignSize(true);
    dlg.SetDesignSize(622, 405);
    HWND window = dlg.CreateModeless(SmallTemplate(), nullptr);
    RECT rect;
    platform::GetWindowRect(window, &rect);
    const int screen_width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    const int screen_height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    EXPECT_EQ(rect.right - rect.left, c.width);
    EXPECT_EQ(rect.bottom - rect.top, c.height);
    // The window is centred with integer division, so an odd remainder leaves the extra pixel on
    // the right or bottom.
    EXPECT_EQ(rect.left, (screen_width - c.width) / 2);
    EXPECT_EQ(rect.top, (screen_height - c.height) / 2);
    platform::DestroyWindow(window);
  }
}

TEST(CommonDlgLayout, WithoutDesignSizeTheTemplateSizeIsCentred) {
  RecordingDlg dlg;
  HWND window = dlg.CreateModeless(SmallTemplate(), nullptr);
  RECT rect;
  platform::GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 300);  // 200 dialog units of 6/4 pixels
  EXPECT_EQ(rect.bottom - rect.top, 162);  // 100 units of 13/8 pixels
  EXPECT_EQ(rect.left, (platform::GetSystemMetrics(platform::SM_CXSCREEN) - 300) / 2);
  platform::DestroyWindow(window);
}

TEST(CreateUiFont, HeightFollowsTheDpiAndBoldSetsTheWeight) {
  testing_support::ScopedEnv env;
  env.Set("QUILLAR_DPI", std::string("144"));
  // At 144 DPI a size of 14 becomes a height of -21 (14 × 144 / 96), and 16 becomes -24.
  auto regular = CreateUiFont(14, false, nullptr, kUiFontFace);
  auto bold = CreateUiFont(16, true, nullptr, UI_FONT_FACE_DEFAULT);
  EXPECT_EQ(regular->log_font().height, -21);
  EXPECT_EQ(regular->log_font().weight, 0);
  EXPECT_EQ(regular->log_font().face, kUiFontFace);
  EXPECT_EQ(bold->log_font().height, -24);
  EXPECT_EQ(bold->log_font().weight, platform::FW_BOLD);
  const std::wstring long_face(40, L'x');
  // A 40-character face name is cut to 31 characters.
  EXPECT_EQ(CreateUiFont(10, false, nullptr, long_face.c_str())->log_font().face.size(), 31u);
}

}  // namespace
}  // namespace ui
