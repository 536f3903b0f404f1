// Message dispatch on the GUI thread and the waits around it: the task queue, calls handed over
// by other threads, sending and posting, window procedures, and the waits that keep dispatching.

#include <glib.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/gui_window.h"
#include "platform/gui_window_core.h"
#include "platform/gui_window_state.h"

namespace platform {

namespace {

// Tasks for the GUI thread, in order. Each queued task gets an idle source of its own that runs
// the oldest task: a modal loop nested in a task keeps running the ones behind it. The lock is
// also what hands a task's data from the posting thread to the GUI thread.
struct TaskQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};
TaskQueue& Tasks() {
  static TaskQueue* const queue = new TaskQueue();
  return *queue;
}

gboolean RunOldestTask(gpointer) {
  std::function<void()> task;
  {
    TaskQueue& queue = Tasks();
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.tasks.empty()) return G_SOURCE_REMOVE;
    task = std::move(queue.tasks.front());
    queue.tasks.pop_front();
  }
  task();
  return G_SOURCE_REMOVE;
}

}  // namespace

void PostTask(std::function<void()> task) {
  EnsureGui();
  if (g_shut_down.load()) return;
  {
    TaskQueue& queue = Tasks();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.tasks.push_back(std::move(task));
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, &RunOldestTask, nullptr, nullptr);
}

CrossCalls& Calls() {
  static CrossCalls* const calls = new CrossCalls();
  return *calls;
}

bool BeginCall(CrossCall& call) {
  std::lock_guard<std::mutex> lock(Calls().mutex);
  if (call.state != CrossCall::kQueued) return false;
  call.state = CrossCall::kRunning;
  return true;
}

void EndCall(CrossCall& call) {
  CrossCalls& calls = Calls();
  std::lock_guard<std::mutex> lock(calls.mutex);
  call.state = CrossCall::kDone;
  calls.changed.notify_all();
}

bool AwaitCall(CrossCall& call, std::uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  CrossCalls& calls = Calls();
  std::unique_lock<std::mutex> lock(calls.mutex);
  while (true) {
    if (call.state == CrossCall::kDone) return true;
    if (call.state == CrossCall::kQueued) {
      const bool expired = timeout_ms != kWaitForever && std::chrono::steady_clock::now() >= deadline;
      if (g_shut_down.load() || expired) {
        call.state = CrossCall::kAbandoned;
        return false;
      }
    }
    if (timeout_ms != kWaitForever && call.state == CrossCall::kQueued) {
      calls.changed.wait_until(lock, deadline);
    } else {
      calls.changed.wait(lock);
    }
  }
}

LRESULT Dispatch(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = window->proc;
  if (proc == nullptr) return 0;
  ++window->dispatch_depth;
  const LRESULT result = proc(window->handle(), message, wparam, lparam);
  if (--window->dispatch_depth == 0) {
    if (window->release_when_idle) {
      window->release_when_idle = false;
      if (window->waiter) FulfilModal(*window->waiter, window->result);
    }
    if (window->destroy_when_idle) {
      window->destroy_when_idle = false;
      // After the message in hand, as an ended dialog always goes.
      const HWND handle = window->handle();
      PostTask([handle] { DestroyEndedDialog(handle); });
    }
  }
  return result;
}

LRESULT DeliverQueued(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam) {
  // A dialog that keeps a keyboard focus of its own presses its focused control with Enter (and
  // may answer Escape itself): asked first, as the dialog manager asks the focused control.
  if (window->dialog && message == WM_KEYDOWN && (wparam == VK_ESCAPE || wparam == VK_RETURN) &&
      (Dispatch(window, WM_GETDLGCODE, wparam, 0) & DLGC_WANTALLKEYS) == 0) {
    const int id = wparam == VK_ESCAPE ? IDCANCEL : IDOK;
    Dispatch(window, WM_COMMAND, MAKEWPARAM(static_cast<std::uint16_t>(id), 0), 0);
    return 1;
  }
  return Dispatch(window, message, wparam, lparam);
}

bool RunOnGuiThreadAndWait(const std::function<void()>& task) {
  return OnGuiThread([&] {
    task();
    return true;
  });
}

LRESULT SendMessage(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  auto window = LookupWindow(handle);
  if (!window) return 0;
  return OnGuiThread([&]() -> LRESULT {
    if (!IsWindow(handle)) return 0;
    return Dispatch(window, message, wparam, lparam);
  });
}

bool SendMessageTimeout(HWND handle, UINT message, WPARAM wparam, LPARAM lparam, std::uint32_t timeout_ms,
                        LRESULT* result) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  const std::optional<std::optional<LRESULT>> answer = TryOnGuiThread(
      [&]() -> std::optional<LRESULT> {
        if (!IsWindow(handle)) return std::nullopt;
        return Dispatch(window, message, wparam, lparam);
      },
      timeout_ms);
  if (!answer || !*answer) return false;
  if (result != nullptr) *result = **answer;
  return true;
}

bool PostMessage(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsWindow(handle) || g_shut_down.load()) return false;
  PostTask([handle, message, wparam, lparam] {
    auto window = LookupWindow(handle);
    // A modal dialog that has ended takes nothing more from its queue: it is about to go.
    if (!window || (window->modal && window->ended)) return;
    DeliverQueued(window, message, wparam, lparam);
  });
  return true;
}

WNDPROC SetWindowProc(HWND handle, WNDPROC proc) {
  auto window = LookupWindow(handle);
  if (!window) return nullptr;
  return OnGuiThread([&] {
    WNDPROC previous = window->proc;
    window->proc = proc;
    return previous;
  });
}

LRESULT CallWindowProc(WNDPROC proc, HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  return proc != nullptr ? proc(handle, message, wparam, lparam) : 0;
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  auto window = LookupWindow(handle);
  if (!window) return 0;
  switch (message) {
    case WM_SYSCOMMAND:
      if (wparam == SC_CLOSE) SendMessage(handle, WM_CLOSE, 0, 0);
      if (wparam == SC_MINIMIZE) ShowWindow(handle, SW_MINIMIZE);
      return 0;
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wparam == HTCAPTION && window->native) {
        window->geometry_requested = false;
        window->native->BeginMoveDrag(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      }
      return 0;
    default:
      return 0;
  }
}

void OutputDebugString(const char* text) {
  const char* on = getenv("QUILLAR_DEBUG_OUTPUT");
  if (on != nullptr && on[0] == '1' && on[1] == '\0' && text != nullptr) fputs(text, stderr);
}

bool PumpMessagesUntil(const std::function<bool()>& done, std::uint32_t timeout_ms) {
  EnsureGui();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool WaitDispatching(const std::function<bool()>& done, std::uint32_t timeout_ms) {
  if (IsGuiThreadNoInit()) {
    if (timeout_ms != kWaitForever) return PumpMessagesUntil(done, timeout_ms);
    while (!PumpMessagesUntil(done, 60000)) {
    }
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (timeout_ms != kWaitForever && std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void JoinDispatching(std::thread& thread) {
  if (!thread.joinable()) return;
  if (!IsGuiThreadNoInit()) {
    thread.join();
    return;
  }
  // std::thread cannot say whether it has ended: a helper joins it while this thread dispatches.
  std::atomic<bool> ended{false};
  std::thread joiner([&] {
    thread.join();
    ended.store(true);
    g_main_context_wakeup(nullptr);
  });
  WaitDispatching([&] { return ended.load(); }, kWaitForever);
  joiner.join();
}

void PumpPendingMessages() {
  EnsureGui();
  // Bounded: a timer that is always due would otherwise keep this busy.
  for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

}  // namespace platform
