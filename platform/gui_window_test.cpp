#include "platform/gui_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Records the messages of one test window.
struct Recorded {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool on_gui_thread;
};
std::vector<Recorded> g_messages;

LRESULT RecordingProc(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND || message == WM_TIMER || message == WM_USER) {
    g_messages.push_back({message, wparam, lparam, IsGuiThread()});
  }
  return message == WM_USER ? static_cast<LRESULT>(wparam * 2) : 0;
}

class GuiWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    InitGui(GuiMode::kHeadless);
    g_messages.clear();
    DialogTemplate dialog;
    dialog.width_du = 40;
    dialog.height_du = 40;
    window_ = CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }
  HWND window_ = nullptr;
};

TEST_F(GuiWindowTest, PostedMessagesArriveInOrderOnTheGuiThread) {
  for (WPARAM i = 1; i <= 5; ++i) ASSERT_TRUE(PostMessage(window_, WM_COMMAND, i, 0));
  EXPECT_TRUE(g_messages.empty());  // posted: nothing until the loop runs
  PumpPendingMessages();
  ASSERT_EQ(g_messages.size(), 5u);
  for (WPARAM i = 1; i <= 5; ++i) EXPECT_EQ(g_messages[i - 1].wparam, i);
}

// Cross-thread messages (also run under ThreadSanitizer).
class GuiWindowThreads : public GuiWindowTest {};

TEST_F(GuiWindowThreads, SendMessageFromAnotherThreadRunsOnTheGuiThreadAndWaits) {
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = SendMessage(window_, WM_USER, 21, 0);
    done = true;
  });
  EXPECT_TRUE(PumpMessagesUntil([&] { return done.load(); }, 10000));
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_TRUE(g_messages[0].on_gui_thread);
}

TEST_F(GuiWindowTest, TimersRepeatUntilKilled) {
  ASSERT_TRUE(SetTimer(window_, 7, 10));
  EXPECT_TRUE(PumpMessagesUntil([] { return g_messages.size() >= 3; }, 10000));
  EXPECT_TRUE(KillTimer(window_, 7));
  const std::size_t seen = g_messages.size();
  PumpMessagesUntil([] { return false; }, 60);
  EXPECT_EQ(g_messages.size(), seen);
  for (const Recorded& r : g_messages) {
    EXPECT_EQ(r.message, WM_TIMER);
    EXPECT_EQ(r.wparam, 7u);
  }
  EXPECT_FALSE(KillTimer(window_, 7));
}

TEST_F(GuiWindowTest, AWindowThatHasGoneIsUnknownAndGetsNothing) {
  PostMessage(window_, WM_COMMAND, 1, 0);
  ASSERT_TRUE(DestroyWindow(window_));
  PumpPendingMessages();
  EXPECT_TRUE(g_messages.empty());
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(SendMessage(window_, WM_USER, 1, 0), 0);
  EXPECT_FALSE(PostMessage(window_, WM_COMMAND, 1, 0));
  EXPECT_FALSE(DestroyWindow(window_));
  EXPECT_EQ(GetDC(window_), nullptr);
  RECT rect;
  EXPECT_FALSE(GetWindowRect(window_, &rect));
}

TEST_F(GuiWindowTest, GeometryMessagesAndMinimising) {
  EXPECT_TRUE(MoveWindow(window_, 10, 20, 300, 200, false));
  RECT rect;
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect, (RECT{10, 20, 310, 220}));
  GetClientRect(window_, &rect);
  EXPECT_EQ(rect, (RECT{0, 0, 300, 200}));
  POINT point{5, 6};
  ClientToScreen(window_, &point);
  EXPECT_EQ(point.x, 15);
  EXPECT_EQ(point.y, 26);
  EXPECT_EQ(CopyWindowBuffer(window_)->width(), 300);

  ShowWindow(window_, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(window_));
  EXPECT_TRUE(IsWindowVisible(window_));
  ShowWindow(window_, SW_RESTORE);
  EXPECT_FALSE(IsIconic(window_));
  EXPECT_TRUE(ShowWindow(window_, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(window_));
}

TEST(PlainMessageBox, WithoutADisplayAnswersLikeTheFirstButton) {
  InitGui(GuiMode::kHeadless);
  if (HasDisplay()) GTEST_SKIP() << "a display is open";
  EXPECT_EQ(MessageBox(nullptr, L"The installer could not be started.", L"ERROR", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBox(nullptr, L"Restart now?", L"ERROR", MB_YESNO), IDYES);
}

}  // namespace
}  // namespace platform
