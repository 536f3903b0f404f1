#include "platform/gui_window.h"

#include <gtest/gtest.h>

#include "platform/accessibility.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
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

// Boxes opened by worker threads, with their answers (a box's param is its worker's index).
struct WorkerBoxes {
  std::mutex mutex;
  HWND box[2] = {nullptr, nullptr};
};
WorkerBoxes* g_worker_boxes = nullptr;

LRESULT WorkerBoxProc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    std::lock_guard<std::mutex> lock(g_worker_boxes->mutex);
    g_worker_boxes->box[lparam] = window;
  }
  return 0;
}

TEST(GuiWindowBoxesThreads, BoxesOfTwoThreadsAreIndependentAndEachAnswersItsThreadAtOnce) {
  InitGui(GuiMode::kHeadless);
  struct Case {
    int first;  // the box answered first
  };
  for (const Case c : {Case{0}, Case{1}}) {
    SCOPED_TRACE(testing::Message() << "box " << c.first << " answered first");
    WorkerBoxes boxes;
    g_worker_boxes = &boxes;
    std::atomic<LRESULT> answers[2] = {-2, -2};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
      workers.emplace_back([&answers, i] {
        DialogTemplate dialog;
        dialog.width_du = 40;
        dialog.height_du = 40;
        answers[i] = DialogBoxParam(dialog, nullptr, &WorkerBoxProc, i);
      });
    }
    auto opened = [&](int i) {
      std::lock_guard<std::mutex> lock(boxes.mutex);
      return boxes.box[i] != nullptr;
    };
    ASSERT_TRUE(PumpMessagesUntil([&] { return opened(0) && opened(1); }, 10000));
    const int second = 1 - c.first;
    EndDialog(boxes.box[c.first], 100 + c.first);
    // The other box stays open, and the first worker has its answer without it.
    EXPECT_TRUE(PumpMessagesUntil([&] { return answers[c.first].load() != -2; }, 5000));
    EXPECT_EQ(answers[c.first].load(), 100 + c.first);
    EXPECT_EQ(answers[second].load(), -2);
    EXPECT_TRUE(IsWindow(boxes.box[second]));
    EXPECT_FALSE(IsWindow(boxes.box[c.first]));
    EndDialog(boxes.box[second], 100 + second);
    EXPECT_TRUE(PumpMessagesUntil([&] { return answers[second].load() != -2; }, 5000));
    EXPECT_EQ(answers[second].load(), 100 + second);
    if (answers[0].load() == -2 || answers[1].load() == -2) {
      // A box held in another box's loop: end both so the workers can be joined.
      for (HWND box : boxes.box) EndDialog(box, -1);
      PumpMessagesUntil([&] { return answers[0].load() != -2 && answers[1].load() != -2; }, 10000);
    }
    for (auto& worker : workers) worker.join();
    g_worker_boxes = nullptr;
  }
}

// A window whose WM_CLOSE handler waits for a worker that is sending to the window meanwhile.
struct CloseWait {
  std::thread worker;
  std::atomic<bool> closing{false};
  std::atomic<bool> joined{false};
};
CloseWait* g_close_wait = nullptr;

LRESULT CloseWaitProc(HWND, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_CLOSE) {
    g_close_wait->closing = true;
    JoinDispatching(g_close_wait->worker);
    g_close_wait->joined = true;
    return 1;
  }
  return message == WM_USER ? static_cast<LRESULT>(wparam + 1) : 0;
}

TEST(GuiWindowWaitsThreads, ACloseHandlerThatWaitsForAThreadBlockedInSendMessageCompletes) {
  InitGui(GuiMode::kHeadless);
  DialogTemplate dialog;
  dialog.width_du = 40;
  dialog.height_du = 40;
  const HWND window = CreateDialogParam(dialog, nullptr, &CloseWaitProc, 0);
  ASSERT_NE(window, nullptr);
  CloseWait wait;
  g_close_wait = &wait;
  std::atomic<LRESULT> answer{0};
  wait.worker = std::thread([&] {
    while (!wait.closing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    answer = SendMessage(window, WM_USER, 41, 0);  // while the close handler waits for this thread
  });
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(wait.joined.load());
  EXPECT_EQ(answer.load(), 42);
  g_close_wait = nullptr;
  DestroyWindow(window);
}

TEST(GuiWindowWaitsThreads, WaitDispatchingOnTheGuiThreadServesSendersAndHonoursItsBound) {
  InitGui(GuiMode::kHeadless);
  DialogTemplate dialog;
  const HWND window = CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
  ASSERT_NE(window, nullptr);
  std::atomic<LRESULT> answer{0};
  std::thread sender([&] { answer = SendMessage(window, WM_USER, 5, 0); });
  EXPECT_TRUE(WaitDispatching([&] { return answer.load() != 0; }, 10000));
  sender.join();
  EXPECT_EQ(answer.load(), 10);
  EXPECT_FALSE(WaitDispatching([] { return false; }, 20));
  DestroyWindow(window);
}

TEST(GuiWindowWaitsThreads, SendMessageTimeoutGivesUpWhileTheGuiThreadDoesNotServeAndNeverDeliversLater) {
  InitGui(GuiMode::kHeadless);
  g_messages.clear();
  DialogTemplate dialog;
  const HWND window = CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
  ASSERT_NE(window, nullptr);
  LRESULT answer = -1;
  std::atomic<bool> done{false};
  bool delivered = true;
  // The GUI thread is busy (not dispatching) for the whole bound.
  std::thread sender([&] {
    delivered = SendMessageTimeout(window, WM_USER, 3, 0, 50, &answer);
    done = true;
  });
  while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sender.join();
  EXPECT_FALSE(delivered);
  EXPECT_EQ(answer, -1);
  PumpPendingMessages();
  EXPECT_TRUE(g_messages.empty());  // given up: never delivered afterwards

  std::thread served([&] {
    delivered = SendMessageTimeout(window, WM_USER, 3, 0, 10000, &answer);
    done = false;
  });
  EXPECT_TRUE(PumpMessagesUntil([&] { return !done.load(); }, 10000));
  served.join();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(answer, 6);
  DestroyWindow(window);
}

// A dialog whose timer handler opens a modal box and counts the ticks that arrive meanwhile.
struct TimerBox {
  int ticks = 0;
  int ticks_while_box_open = 0;
  bool box_open = false;
  HWND box = nullptr;
};
TimerBox* g_timer_box = nullptr;

LRESULT TimerBoxProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message != WM_TIMER) return 0;
  TimerBox& t = *g_timer_box;
  ++t.ticks;
  if (t.box_open) {
    if (++t.ticks_while_box_open == 3) EndDialog(t.box, 0);
    return 1;
  }
  if (t.ticks == 1) {
    t.box_open = true;
    SetDialogHook([](HWND box) { g_timer_box->box = box; });
    DialogTemplate box;
    // The box also ends by itself after two seconds, so a silenced timer cannot keep it open.
    DialogBoxParam(box, window, [](HWND box, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_INITDIALOG) SetTimer(box, 2, 2000);
      if (message == WM_TIMER) EndDialog(box, 0);
      return 0;
    }, 0);
    SetDialogHook(nullptr);
    t.box_open = false;
  }
  return 1;
}

TEST(GuiWindowTimers, ATimerKeepsFiringWhileItsHandlerRunsAModalBox) {
  InitGui(GuiMode::kHeadless);
  TimerBox t;
  g_timer_box = &t;
  DialogTemplate dialog;
  const HWND window = CreateDialogParam(dialog, nullptr, &TimerBoxProc, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SetTimer(window, 1, 10));
  EXPECT_TRUE(PumpMessagesUntil([&] { return t.ticks > 1 && !t.box_open; }, 10000));
  // The third tick that arrived while the box was open ended it.
  EXPECT_GE(t.ticks_while_box_open, 3);
  DestroyWindow(window);
  g_timer_box = nullptr;
}

TEST(GuiWindowModality, AModalDialogDisablesItsOwnerOnlyUntilItEnds) {
  InitGui(GuiMode::kHeadless);
  DialogTemplate dialog;
  const HWND owner = CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
  const HWND other = CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(other, nullptr);
  bool owner_enabled = true;
  bool other_enabled = false;
  SetDialogHook([&](HWND box) {
    owner_enabled = IsWindowEnabled(owner);
    other_enabled = IsWindowEnabled(other);
    PostMessage(box, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  DialogBoxParam(dialog, owner, [](HWND box, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
    if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) EndDialog(box, IDCANCEL);
    return 0;
  }, 0);
  SetDialogHook(nullptr);
  EXPECT_FALSE(owner_enabled);
  EXPECT_TRUE(other_enabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
  DestroyWindow(other);
}

// A screen reader's click is input like the mouse's: refused while a modal box holds the
// window, and for a control that is not sensitive; taken again once the box has ended.
TEST_F(GuiWindowTest, AnAccessibleClickIsRefusedWhileAModalBoxHoldsTheWindow) {
  std::vector<AccessibleNode> nodes(2);
  for (AccessibleNode& node : nodes) {
    node.role = AccessibleRole::kPushButton;
    node.clickable = true;
    node.states = kAccessibleVisible | kAccessibleSensitive;
  }
  nodes[0].click_wparam = 1614;
  nodes[1].click_wparam = 1612;
  nodes[1].states = kAccessibleVisible;  // a disabled control
  PublishAccessibleTree(window_, nodes);
  bool under_box = true;
  SetDialogHook([&](HWND box) {
    under_box = DoAccessibleClick(window_, 0);
    PostMessage(box, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  DialogTemplate dialog;
  DialogBoxParam(dialog, window_, [](HWND box, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
    if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) EndDialog(box, IDCANCEL);
    return 0;
  }, 0);
  SetDialogHook(nullptr);
  EXPECT_FALSE(under_box);
  EXPECT_FALSE(DoAccessibleClick(window_, 1));
  PumpMessagesUntil([] { return false; }, 50);
  EXPECT_TRUE(g_messages.empty()) << "a click reached the window";
  EXPECT_TRUE(DoAccessibleClick(window_, 0));
  PumpMessagesUntil([] { return !g_messages.empty(); }, 1000);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].wparam, 1614u);
}

// A window that goes takes its published nodes with it, and a painter that publishes once more
// afterwards brings nothing back.
TEST(GuiWindowAccessibility, ADestroyedWindowLeavesNoNodesBehind) {
  InitGui(GuiMode::kHeadless);
  DialogTemplate dialog;
  const HWND window = CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
  ASSERT_NE(window, nullptr);
  std::vector<AccessibleNode> nodes(1);
  nodes[0].name = L"Are you sure?";
  nodes[0].states = kAccessibleVisible;
  PublishAccessibleTree(window, nodes);
  ASSERT_EQ(GetAccessibleTree(window).size(), 1u);
  DestroyWindow(window);
  EXPECT_TRUE(GetAccessibleTree(window).empty());
  PublishAccessibleTree(window, nodes);
  EXPECT_TRUE(GetAccessibleTree(window).empty());
}

// Exit. The child of each death test re-runs only its own test (threadsafe style).
class GuiExitThreads : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GuiExitThreads, AProcessThatExitsWhileAThreadPaintsEndsCleanly) {
  EXPECT_EXIT(
      {
        alarm(60);  // an exit that hangs fails (SIGALRM) instead of holding the test
        InitGui(GuiMode::kHeadless);
        DialogTemplate dialog;
        dialog.width_du = 100;
        dialog.height_du = 60;
        const HWND window = CreateDialogParam(dialog, nullptr, &DefWindowProc, 0);
        std::atomic<int> frames{0};
        // Left running on purpose, as the setup leaves its threads when it ends.
        std::thread([window, &frames] {
          Bitmap frame(150, 100);
          while (true) {
            auto memory = DrawContext::ForBitmap(frame);
            memory->FillSolidRect(RECT{0, 0, 150, 100}, RGB(1, 2, 3));
            RECT text{0, 0, 150, 100};
            memory->DrawText(L"frame", &text, DT_SINGLELINE);
            if (auto dc = GetDC(window)) dc->BitBlt(0, 0, 150, 100, &frame, 0, 0);
            InvalidateRect(window, nullptr, false);
            IsWindow(window);
            frames.fetch_add(1);
          }
        }).detach();
        // And one that waits for the GUI thread, which no longer dispatches.
        std::thread([window] { SendMessage(window, WM_USER, 1, 0); }).detach();
        while (frames.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The same with threads that only lay text out (long lines of several scripts), so that one is
// inside the text libraries whenever the process ends: the libraries' exit handlers must not
// free what a layout in progress reads, and the exit must not wait for threads that go on.
TEST_F(GuiExitThreads, AProcessThatExitsWhileThreadsLayOutTextEndsCleanly) {
  EXPECT_EXIT(
      {
        alarm(60);
        InitGui(GuiMode::kHeadless);
        // The rest of the process's exit work (its own exit handlers and static destructors),
        // slowed: the text threads go on meanwhile.
        atexit(+[] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
        std::wstring text;
        for (int i = 0; i < 40; ++i) text += L"Quillar \u5b89\u88c5\u7a0b\u5e8f \u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430 ";
        std::atomic<int> layouts{0};
        for (int i = 0; i < 3; ++i) {
          std::thread([&text, &layouts] {
            Bitmap frame(400, 100);
            while (true) {
              auto memory = DrawContext::ForBitmap(frame);
              RECT rect{0, 0, 400, 100};
              memory->DrawText(text, &rect, DT_WORDBREAK);
              memory->GetTextExtent(text);
              layouts.fetch_add(1);
            }
          }).detach();
        }
        while (layouts.load() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(GuiExitThreads, AfterShutdownCallsFromOtherThreadsReturnAtOnce) {
  EXPECT_EXIT(
      {
        InitGui(GuiMode::kHeadless);
        DialogTemplate dialog;
        const HWND window = CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
        std::atomic<int> returned{0};
        // Waiting for the GUI thread, which does not dispatch, when the GUI shuts down.
        std::thread waiting([&] {
          SendMessage(window, WM_USER, 1, 0);
          returned.fetch_add(1);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ShutdownGui();
        std::thread later([&] {
          const bool sent = SendMessageTimeout(window, WM_USER, 1, 0, kWaitForever, nullptr);
          const LRESULT box = DialogBoxParam(dialog, window, &RecordingProc, 0);
          if (!sent && box == -1 && SendMessage(window, WM_USER, 1, 0) == 0 && !PostMessage(window, WM_USER, 1, 0))
            returned.fetch_add(1);
        });
        for (int i = 0; i < 10000 && returned.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (returned.load() < 2) _exit(3);
        waiting.join();
        later.join();
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(PlainMessageBox, WithoutADisplayAnswersLikeTheFirstButton) {
  InitGui(GuiMode::kHeadless);
  if (HasDisplay()) GTEST_SKIP() << "a display is open";
  EXPECT_EQ(MessageBox(nullptr, L"The installer could not be started.", L"ERROR", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBox(nullptr, L"Restart now?", L"ERROR", MB_YESNO), IDYES);
}

}  // namespace
}  // namespace platform
