// Internal to the GUI layer's message core (the platform/gui_window_*_linux.cpp files): the
// window table, the GUI thread's task queue and cross-thread calls, dispatch, and the painting
// and geometry steps the files share. Everything here runs on the GUI thread unless it says
// otherwise.
//
// The tables, queues and locks are never destroyed: threads that the process leaves running
// when it ends (a paint thread, a downloader) may still look a window up, post or draw while
// static destructors run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/gui_types.h"
#include "platform/gui_window.h"
#include "platform/gui_window_state.h"

namespace platform {

// The window table (gui_window_registry_linux.cpp); any thread.
struct Registry {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<Window>> windows;  // ordered: FindWindow takes the oldest
  std::uintptr_t next_id = 0x10010;
};
Registry& TheRegistry();

extern std::atomic<bool> g_initialised;
extern std::atomic<bool> g_display;
extern std::atomic<std::thread::id> g_gui_thread;
extern std::atomic<bool> g_shut_down;
// The window that has the mouse capture (gui_window_input_linux.cpp).
extern std::atomic<WindowTag*> g_capture;

// Prepares the GUI (InitGui) on first use; any thread.
void EnsureGui();
// A new window in the table, with a fresh handle.
std::shared_ptr<Window> NewWindow();

// Runs task on the GUI thread's loop, after what is already queued; dropped once the GUI has
// shut down. Any thread.
void PostTask(std::function<void()> task);

// Calls that other threads hand to the GUI thread and wait for, and the modal results they
// wait for. One lock and one condition for all of them: ShutdownGui releases every waiter.
struct CrossCalls {
  std::mutex mutex;
  std::condition_variable changed;
};
CrossCalls& Calls();

// A call's progress, under the cross-call lock. A call still queued when its caller gives up
// (deadline, shutdown) is abandoned and never runs, so a task may refer to its caller's frame.
struct CrossCall {
  enum State { kQueued, kRunning, kDone, kAbandoned };
  State state = kQueued;
};
bool BeginCall(CrossCall& call);
void EndCall(CrossCall& call);
// Waits for the call; true when it ran. A call that started is always waited for.
bool AwaitCall(CrossCall& call, std::uint32_t timeout_ms);

// Runs fn on the GUI thread and returns its result; called on the GUI thread, it simply runs.
// Nothing (and fn never runs) when the GUI has shut down or the GUI thread has not started it
// within timeout_ms.
template <typename Fn>
auto TryOnGuiThread(Fn&& fn, std::uint32_t timeout_ms = kWaitForever) -> std::optional<decltype(fn())> {
  using R = decltype(fn());
  if (IsGuiThread()) return fn();
  if (g_shut_down.load()) return std::nullopt;
  auto call = std::make_shared<CrossCall>();
  std::optional<R> result;
  PostTask([call, &fn, &result] {
    if (!BeginCall(*call)) return;
    result.emplace(fn());
    EndCall(*call);
  });
  if (!AwaitCall(*call, timeout_ms)) return std::nullopt;
  return result;
}

// The same without a bound; the failure value is R's default (0, null, false).
template <typename Fn>
auto OnGuiThread(Fn&& fn) -> decltype(fn()) {
  auto result = TryOnGuiThread(fn);
  return result ? std::move(*result) : decltype(fn()){};
}

// Calls the window's procedure, counting the handlers of the window that are running; what
// waited for the last one to return happens once it has.
LRESULT Dispatch(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam);
// Delivers a message the way the message loop does: a dialog translates Escape and Enter
// into its commands first (IsDialogMessage).
LRESULT DeliverQueued(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam);

// Painting (gui_window_paint_linux.cpp).
void DeliverPaint(const std::shared_ptr<Window>& window);
void SchedulePaint(const std::shared_ptr<Window>& window);
void Invalidate(const std::shared_ptr<Window>& window, bool erase);

// Geometry (gui_window_geometry_linux.cpp): the state other threads read, written under
// WindowStateMutex().
void SetRectLocked(Window& window, const RECT& rect);
void SetVisibleLocked(Window& window, bool visible);
void SetMinimizedLocked(Window& window, bool minimized);
void ApplyGeometry(const std::shared_ptr<Window>& window, const RECT& target, bool repaint);

// Destroys an ended dialog of another thread, or, while a handler of it still runs, once the
// last one has returned (gui_window_modal_linux.cpp).
void DestroyEndedDialog(HWND handle);

}  // namespace platform
