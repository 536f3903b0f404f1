// The message core of the GUI layer: window registry, message dispatch, the dialog manager,
// modal loops, timers, capture and geometry, on the GLib main loop (with or without a display).
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/gui_window.h"
#include "platform/gui_window_state.h"

namespace platform {

struct ModalWaiter {
  bool done = false;  // guarded by the cross-call lock
  LRESULT result = -1;
};

namespace {

// The layer's tables, queues and locks. They are never destroyed: threads that the process
// leaves running when it ends (a paint thread, a downloader) may still look a window up, post
// or draw while static destructors run.
struct Registry {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<Window>> windows;  // ordered: FindWindow takes the oldest
  std::uintptr_t next_id = 0x10010;
};
Registry& TheRegistry() {
  static Registry* const registry = new Registry();
  return *registry;
}

std::mutex& InitMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

std::atomic<bool> g_initialised{false};
std::atomic<bool> g_display{false};
std::atomic<std::thread::id> g_gui_thread{};
std::atomic<bool> g_shut_down{false};

std::atomic<WindowTag*> g_capture{nullptr};

struct Hooks {
  std::mutex mutex;
  DialogHook dialog_hook;
};
Hooks& TheHooks() {
  static Hooks* const hooks = new Hooks();
  return *hooks;
}

// The dialog colour an unhandled WM_ERASEBKGND paints (COLOR_BTNFACE).
constexpr COLORREF kDialogFaceColor = RGB(0xF0, 0xF0, 0xF0);
// SetTimer's shortest period (USER_TIMER_MINIMUM).
constexpr std::uint32_t kMinimumTimerPeriodMs = 10;

void EnsureGui() {
  if (!g_initialised.load(std::memory_order_acquire)) InitGui(GuiMode::kAuto);
}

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

// Runs task on the GUI thread's loop, after what is already queued; dropped once the GUI has
// shut down.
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

// Calls that other threads hand to the GUI thread and wait for, and the modal results they
// wait for. One lock and one condition for all of them: ShutdownGui releases every waiter.
struct CrossCalls {
  std::mutex mutex;
  std::condition_variable changed;
};
CrossCalls& Calls() {
  static CrossCalls* const calls = new CrossCalls();
  return *calls;
}

// A call's progress, under the cross-call lock. A call still queued when its caller gives up
// (deadline, shutdown) is abandoned and never runs, so a task may refer to its caller's frame.
struct CrossCall {
  enum State { kQueued, kRunning, kDone, kAbandoned };
  State state = kQueued;
};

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

// Waits for the call; true when it ran. A call that started is always waited for.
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

std::shared_ptr<Window> NewWindow() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const std::uintptr_t id = registry.next_id;
  registry.next_id += 4;
  auto window = std::make_shared<Window>(id);
  registry.windows[id] = window;
  return window;
}

LRESULT Dispatch(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = window->proc;
  return proc != nullptr ? proc(window->handle(), message, wparam, lparam) : 0;
}

// Delivers a message the way the message loop does: a dialog translates Escape and Enter
// into its commands first (IsDialogMessage).
void DeliverQueued(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window->dialog && message == WM_KEYDOWN && (wparam == VK_ESCAPE || wparam == VK_RETURN)) {
    const int id = wparam == VK_ESCAPE ? IDCANCEL : IDOK;
    Dispatch(window, WM_COMMAND, MAKEWPARAM(static_cast<std::uint16_t>(id), 0), 0);
    return;
  }
  Dispatch(window, message, wparam, lparam);
}

void SetRectLocked(Window& window, const RECT& rect) {
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  window.rect = rect;
}

void SetVisibleLocked(Window& window, bool visible) {
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  window.visible = visible;
}

void SetMinimizedLocked(Window& window, bool minimized) {
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  window.minimized = minimized;
}

void DeliverPaint(const std::shared_ptr<Window>& window) {
  if (!window->update_pending || window->destroying || (window->modal && window->ended)) return;
  bool shown;
  {
    std::lock_guard<std::mutex> lock(WindowStateMutex());
    shown = window->visible && !window->minimized;
  }
  // A hidden window keeps its update region until it is shown, as on Windows.
  if (!shown) return;
  const bool erase = window->erase_pending;
  window->erase_pending = false;
  if (erase) Dispatch(window, WM_ERASEBKGND, 0, 0);
  Dispatch(window, WM_PAINT, 0, 0);
  // Validating after the handler covers what it invalidated itself (BeginPaint does the same).
  window->update_pending = false;
}

void SchedulePaint(const std::shared_ptr<Window>& window) {
  if (window->paint_scheduled) return;
  window->paint_scheduled = true;
  const HWND handle = window->handle();
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        if (auto w = LookupWindow(static_cast<HWND>(data))) {
          w->paint_scheduled = false;
          DeliverPaint(w);
        }
        return G_SOURCE_REMOVE;
      },
      handle, nullptr);
}

void Invalidate(const std::shared_ptr<Window>& window, bool erase) {
  window->update_pending = true;
  window->erase_pending = window->erase_pending || erase;
  SchedulePaint(window);
}

void ApplyGeometry(const std::shared_ptr<Window>& window, const RECT& target, bool repaint) {
  RECT old;
  {
    std::lock_guard<std::mutex> lock(WindowStateMutex());
    old = window->rect;
  }
  const bool moved = target.left != old.left || target.top != old.top;
  const bool sized =
      (target.right - target.left) != (old.right - old.left) || (target.bottom - target.top) != (old.bottom - old.top);
  if (!moved && !sized) return;
  SetRectLocked(*window, target);
  if (sized) {
    const SIZE frame = window->FrameSize(target.right - target.left, target.bottom - target.top);
    std::lock_guard<std::mutex> lock(window->buffer_mutex);
    window->back_buffer().Resize(frame.cx, frame.cy);
  }
  if (window->native) {
    window->geometry_requested = true;
    window->requested_geometry = target;
    window->native->SetGeometry(target);
  }
  if (moved) Dispatch(window, WM_MOVE, 0, MAKELPARAM(target.left, target.top));
  if (sized && !window->destroying) {
    Dispatch(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(target.right - target.left, target.bottom - target.top));
    if (repaint) Invalidate(window, true);
  }
}

RECT DialogRect(const DialogTemplate& dialog) {
  // Dialog units of "MS Shell Dlg" 8 pt: 6 x 13 pixels per 4 x 8 units at 96 DPI.
  const int dpi = ScreenDpi();
  const int width = dialog.width_du * 6 * dpi / (4 * 96);
  const int height = dialog.height_du * 13 * dpi / (8 * 96);
  return RECT{0, 0, std::max(width, 0), std::max(height, 0)};
}

LRESULT DialogManagerProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  auto window = LookupWindow(handle);
  if (!window) return 0;
  const LRESULT result = window->dialog_proc != nullptr ? window->dialog_proc(handle, message, wparam, lparam) : 0;
  if (result != 0) return result;
  switch (message) {
    case WM_CLOSE:
      // The dialog did not handle the close: it ends like a press on Cancel.
      PostMessage(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return 0;
    case WM_ERASEBKGND: {
      auto dc = GetDC(handle);
      const SIZE size = dc->GetTargetSize();
      dc->FillSolidRect(RECT{0, 0, size.cx, size.cy}, kDialogFaceColor);
      return 1;
    }
    default:
      return DefWindowProc(handle, message, wparam, lparam);
  }
}

// Creates the dialog (on the GUI thread); waiter, for a modal dialog opened from another thread,
// is fulfilled when its window goes.
HWND CreateDialogWindow(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param, bool modal,
                        std::shared_ptr<ModalWaiter> waiter) {
  EnsureGui();
  return OnGuiThread([&]() -> HWND {
    auto window = NewWindow();
    const HWND handle = window->handle();
    window->dialog = true;
    window->proc = &DialogManagerProc;
    window->dialog_proc = proc;
    window->dialog_param = param;
    window->owner = owner;
    window->modal = modal;
    window->waiter = std::move(waiter);
    // A modal dialog takes the input of its owner only (EnableWindow(owner, FALSE) on Windows);
    // every other window, a diagnostics window for one, keeps its own.
    if (modal && IsWindow(owner)) {
      DisableOwner(owner);
      window->owner_disabled = true;
    }
    const RECT rect = DialogRect(dialog);
    {
      std::lock_guard<std::mutex> lock(WindowStateMutex());
      window->rect = rect;
      window->title = dialog.title;
    }
    {
      std::lock_guard<std::mutex> lock(window->buffer_mutex);
      window->back_buffer().Resize(rect.right, rect.bottom);
    }
    if (g_display.load()) {
      WindowCreateParams params;
      params.dialog = true;
      params.owner = owner;
      params.rect = rect;
      params.title = dialog.title;
      params.caption = dialog.caption;
      window->native = CreateNativeWindow(*window, params);
      window->has_native.store(window->native != nullptr);
    }
    Dispatch(window, WM_CREATE, 0, 0);
    if (!IsWindow(handle)) return nullptr;
    Dispatch(window, WM_INITDIALOG, 0, param);
    if (!IsWindow(handle)) return nullptr;
    if (dialog.visible && !window->ended) ShowWindow(handle, SW_SHOW);
    DialogHook hook;
    {
      Hooks& hooks = TheHooks();
      std::lock_guard<std::mutex> lock(hooks.mutex);
      hook = hooks.dialog_hook;
    }
    if (hook) hook(handle);
    return handle;
  });
}

}  // namespace

std::mutex& WindowStateMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

bool RunOnGuiThreadAndWait(const std::function<void()>& task) {
  return OnGuiThread([&] {
    task();
    return true;
  });
}

std::shared_ptr<Window> LookupWindow(HWND handle) {
  if (handle == nullptr) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == registry.windows.end() ? nullptr : it->second;
}

bool IsGuiThreadNoInit() {
  // The default id names no thread: false before InitGui.
  return std::this_thread::get_id() == g_gui_thread.load();
}

std::shared_ptr<ModalWaiter> NewModalWaiter() { return std::make_shared<ModalWaiter>(); }

void FulfilModal(ModalWaiter& waiter, LRESULT result) {
  CrossCalls& calls = Calls();
  std::lock_guard<std::mutex> lock(calls.mutex);
  if (waiter.done) return;
  waiter.done = true;
  waiter.result = result;
  calls.changed.notify_all();
  g_main_context_wakeup(nullptr);  // a GUI thread awaiting it runs the loop
}

bool AwaitModal(ModalWaiter& waiter, LRESULT* result) {
  CrossCalls& calls = Calls();
  if (IsGuiThreadNoInit()) {
    // The GUI thread runs the loop itself until the box has answered.
    while (true) {
      {
        std::lock_guard<std::mutex> lock(calls.mutex);
        if (waiter.done) {
          *result = waiter.result;
          return true;
        }
      }
      g_main_context_iteration(nullptr, TRUE);
    }
  }
  std::unique_lock<std::mutex> lock(calls.mutex);
  calls.changed.wait(lock, [&] { return waiter.done || g_shut_down.load(); });
  if (!waiter.done) return false;
  *result = waiter.result;
  return true;
}

void DisableOwner(HWND owner) {
  if (auto window = LookupWindow(owner)) window->disabled.fetch_add(1);
}

void EnableOwner(HWND owner) {
  if (auto window = LookupWindow(owner)) {
    if (window->disabled.load() > 0) window->disabled.fetch_sub(1);
  }
}

void Window::BufferChanged() {
  if (!has_native.load()) return;
  if (present_scheduled_.exchange(true)) return;
  // Shown at a priority above GTK's redraw so a frame drawn now is on screen with the next one.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        if (auto w = LookupWindow(static_cast<HWND>(data))) {
          w->present_scheduled_.store(false);
          if (w->native) w->native->Present();
        }
        return G_SOURCE_REMOVE;
      },
      handle(), nullptr);
}

void Window::NativeMoved(int x, int y) {
  auto self = shared_from_this();
  RECT current;
  {
    std::lock_guard<std::mutex> lock(WindowStateMutex());
    current = rect;
  }
  if (geometry_requested) {
    // Events that still report where the window was before our own move are stale.
    if (x != requested_geometry.left || y != requested_geometry.top) return;
    geometry_requested = false;
  }
  if (x == current.left && y == current.top) return;
  const RECT moved{x, y, x + (current.right - current.left), y + (current.bottom - current.top)};
  SetRectLocked(*this, moved);
  Dispatch(self, WM_MOVE, 0, MAKELPARAM(x, y));
}

void Window::NativeResized(int width, int height) {
  auto self = shared_from_this();
  RECT current;
  {
    std::lock_guard<std::mutex> lock(WindowStateMutex());
    current = rect;
  }
  if (geometry_requested) return;
  if (width == current.right - current.left && height == current.bottom - current.top) return;
  SetRectLocked(*this, RECT{current.left, current.top, current.left + width, current.top + height});
  {
    const SIZE frame = FrameSize(width, height);
    std::lock_guard<std::mutex> lock(buffer_mutex);
    back_buffer_.Resize(frame.cx, frame.cy);
  }
  Dispatch(self, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  Invalidate(self, true);
}

void Window::NativeIconified(bool iconified) {
  auto self = shared_from_this();
  if (iconified == minimized) return;
  SetMinimizedLocked(*this, iconified);
  if (iconified) {
    Dispatch(self, WM_SIZE, SIZE_MINIMIZED, 0);
  } else {
    RECT current;
    {
      std::lock_guard<std::mutex> lock(WindowStateMutex());
      current = rect;
    }
    Dispatch(self, WM_SIZE, SIZE_RESTORED, MAKELPARAM(current.right - current.left, current.bottom - current.top));
    Invalidate(self, true);
  }
}

void Window::NativeMouse(UINT message, int x, int y, bool left_button_down) {
  auto self = shared_from_this();
  if (disabled.load() > 0) return;
  // The dialog lays its controls out in design units: so does the pointer.
  const int dpi = frame_dpi.load();
  Dispatch(self, message, left_button_down ? MK_LBUTTON : 0,
           MAKELPARAM(FrameCoordinate(x, dpi), FrameCoordinate(y, dpi)));
}

void Window::NativeKey(WPARAM virtual_key, bool alt) {
  auto self = shared_from_this();
  if (disabled.load() > 0) return;
  if (alt && virtual_key == VK_F4) {
    Dispatch(self, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  DeliverQueued(self, WM_KEYDOWN, virtual_key, 0);
}

void Window::NativeCloseRequest() {
  auto self = shared_from_this();
  if (disabled.load() > 0) return;
  Dispatch(self, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Window::NativeExposed() {
  auto self = shared_from_this();
  if (update_pending) SchedulePaint(self);
}

bool InitGui(GuiMode mode) {
  std::lock_guard<std::mutex> lock(InitMutex());
  if (g_initialised.load()) return g_display.load();
  // Set before the display opens: the native side checks the thread of its GDK calls.
  g_gui_thread.store(std::this_thread::get_id());
  const char* display = getenv("DISPLAY");
  if (mode == GuiMode::kAuto && display != nullptr && display[0] != '\0') g_display.store(OpenDisplay());
  g_initialised.store(true, std::memory_order_release);
  // Threads still waiting for the GUI thread when the process ends are released then.
  atexit(&ShutdownGui);
  return g_display.load();
}

bool HasDisplay() { return g_display.load(); }

bool IsGuiThread() {
  EnsureGui();
  return std::this_thread::get_id() == g_gui_thread.load();
}

void ShutdownGui() {
  CrossCalls& calls = Calls();
  std::lock_guard<std::mutex> lock(calls.mutex);
  g_shut_down.store(true);
  calls.changed.notify_all();
}

bool GuiShutDown() { return g_shut_down.load(); }

LRESULT DialogBoxParam(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) {
  EnsureGui();
  if (!IsGuiThread()) {
    // No nested loop on the GUI thread for another thread's box (it would hold every box opened
    // after it): the box is an ordinary window there, and its end fulfils what this thread
    // waits for.
    auto waiter = NewModalWaiter();
    if (CreateDialogWindow(dialog, owner, proc, param, true, waiter) == nullptr) return -1;
    LRESULT result = -1;
    return AwaitModal(*waiter, &result) ? result : -1;
  }
  const HWND handle = CreateDialogWindow(dialog, owner, proc, param, true, nullptr);
  auto window = LookupWindow(handle);
  if (!window) return -1;
  while (!window->ended && IsWindow(handle)) g_main_context_iteration(nullptr, TRUE);
  const LRESULT result = window->result;
  DestroyWindow(handle);
  return result;
}

HWND CreateDialogParam(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) {
  return CreateDialogWindow(dialog, owner, proc, param, false, nullptr);
}

LPARAM GetDialogParam(HWND handle) {
  auto window = LookupWindow(handle);
  return window ? window->dialog_param : 0;
}

bool EndDialog(HWND handle, LRESULT result) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  if (!IsGuiThread()) {
    PostTask([handle, result] { EndDialog(handle, result); });
    return true;
  }
  const bool first_end = !window->ended;
  window->ended = true;
  window->result = result;
  if (window->owner_disabled) {
    window->owner_disabled = false;
    EnableOwner(window->owner);
  }
  // Hidden as ShowWindow hides a window (WM_SHOWWINDOW, so a shadow follows), at once: a modal
  // dialog's loop notices the end only after the current message, which may be a box's whole
  // loop; meanwhile the ended dialog gets no timers, paints or posted messages.
  if (!window->destroying) ShowWindow(handle, SW_HIDE);
  if (window->waiter && first_end && !window->destroying) {
    // Opened from another thread: no loop of its own notices the end; the window goes after the
    // current message, and its going answers the waiting thread.
    PostTask([handle] { DestroyWindow(handle); });
  }
  g_main_context_wakeup(nullptr);
  return true;
}

bool DestroyWindow(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    if (window->destroying) return false;
    window->destroying = true;
    std::vector<HWND> owned;
    {
      Registry& registry = TheRegistry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      for (const auto& [id, w] : registry.windows) {
        if (w->owner == handle) owned.push_back(w->handle());
      }
    }
    for (HWND child : owned) DestroyWindow(child);
    if (g_capture.load() == handle) g_capture.store(nullptr);
    Dispatch(window, WM_DESTROY, 0, 0);
    for (const auto& [id, source] : window->timers) g_source_remove(source);
    window->timers.clear();
    window->has_native.store(false);
    window->native.reset();
    Dispatch(window, WM_NCDESTROY, 0, 0);
    if (window->owner_disabled) {
      window->owner_disabled = false;
      EnableOwner(window->owner);
    }
    {
      Registry& registry = TheRegistry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      registry.windows.erase(window->id());
    }
    if (window->waiter) FulfilModal(*window->waiter, window->result);
    return true;
  });
}

bool IsWindow(HWND handle) { return LookupWindow(handle) != nullptr; }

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

bool GetWindowRect(HWND handle, RECT* rect) {
  auto window = LookupWindow(handle);
  if (!window || rect == nullptr) return false;
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  *rect = window->rect;
  return true;
}

bool GetClientRect(HWND handle, RECT* rect) {
  RECT r;
  if (rect == nullptr || !GetWindowRect(handle, &r)) return false;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return true;
}

bool ClientToScreen(HWND handle, POINT* point) {
  RECT r;
  if (point == nullptr || !GetWindowRect(handle, &r)) return false;
  const int dpi = GetWindowFrameDpi(handle);
  point->x = static_cast<int>(static_cast<long long>(point->x) * dpi / 96) + r.left;
  point->y = static_cast<int>(static_cast<long long>(point->y) * dpi / 96) + r.top;
  return true;
}

bool ScreenToClient(HWND handle, POINT* point) {
  RECT r;
  if (point == nullptr || !GetWindowRect(handle, &r)) return false;
  const int dpi = GetWindowFrameDpi(handle);
  point->x = FrameCoordinate(point->x - r.left, dpi);
  point->y = FrameCoordinate(point->y - r.top, dpi);
  return true;
}

bool SetWindowFrameDpi(HWND handle, int dpi) {
  auto window = LookupWindow(handle);
  if (!window || window->layered || dpi < 24 || dpi > 960) return false;
  return OnGuiThread([&] {
    if (window->frame_dpi.exchange(dpi) == dpi) return true;
    RECT r;
    GetWindowRect(handle, &r);
    const SIZE frame = window->FrameSize(r.right - r.left, r.bottom - r.top);
    {
      std::lock_guard<std::mutex> lock(window->buffer_mutex);
      window->back_buffer().Resize(frame.cx, frame.cy);
    }
    window->BufferChanged();
    Invalidate(window, true);
    return true;
  });
}

int GetWindowFrameDpi(HWND handle) {
  auto window = LookupWindow(handle);
  return window ? window->frame_dpi.load() : 96;
}

std::unique_ptr<Bitmap> CopyWindowPicture(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return nullptr;
  RECT r;
  GetWindowRect(handle, &r);
  std::lock_guard<std::mutex> lock(window->buffer_mutex);
  return RenderFramePicture(window->back_buffer(), SIZE{r.right - r.left, r.bottom - r.top}, window->frame_dpi.load());
}

int FrameLength(int pixels, int dpi) {
  if (dpi == 96 || pixels <= 0) return pixels;
  return static_cast<int>((static_cast<long long>(pixels) * 96 + dpi - 1) / dpi);
}

int FrameCoordinate(int pixels, int dpi) {
  if (dpi == 96) return pixels;
  const long long scaled = static_cast<long long>(pixels) * 96;
  return static_cast<int>(scaled >= 0 ? scaled / dpi : -((-scaled + dpi - 1) / dpi));
}

bool MoveWindow(HWND handle, int x, int y, int width, int height, bool repaint) {
  return SetWindowPos(handle, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

bool SetWindowPos(HWND handle, int x, int y, int width, int height, UINT flags) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    RECT current;
    GetWindowRect(handle, &current);
    if (flags & SWP_NOMOVE) {
      x = current.left;
      y = current.top;
    }
    if (flags & SWP_NOSIZE) {
      width = current.right - current.left;
      height = current.bottom - current.top;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    ApplyGeometry(window, RECT{x, y, x + width, y + height}, (flags & SWP_NOREDRAW) == 0);
    return true;
  });
}

bool ShowWindow(HWND handle, int command) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    bool was_visible;
    bool was_minimized;
    {
      std::lock_guard<std::mutex> lock(WindowStateMutex());
      was_visible = window->visible;
      was_minimized = window->minimized;
    }
    // WM_SHOWWINDOW (TRUE) arrives with the window already visible, so a handler (a shadow
    // that follows the window) sees the state it is told about.
    auto show = [&] {
      if (IsWindowVisible(handle)) return;
      SetVisibleLocked(*window, true);
      if (window->native) window->native->SetVisible(true);
      Dispatch(window, WM_SHOWWINDOW, 1, 0);
      Invalidate(window, true);
    };
    switch (command) {
      case SW_HIDE:
        if (was_visible) {
          Dispatch(window, WM_SHOWWINDOW, 0, 0);
          SetVisibleLocked(*window, false);
          if (window->native) window->native->SetVisible(false);
        }
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        show();
        if (!was_minimized) {
          SetMinimizedLocked(*window, true);
          if (window->native) window->native->Iconify();
          Dispatch(window, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
      case SW_RESTORE:
      case SW_SHOWNORMAL:
        if (was_minimized) {
          SetMinimizedLocked(*window, false);
          if (window->native) window->native->Deiconify();
          RECT r;
          GetWindowRect(handle, &r);
          Dispatch(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
          Invalidate(window, true);
        }
        show();
        break;
      default:
        show();
        break;
    }
    return was_visible;
  });
}

bool IsWindowVisible(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  return window->visible;
}

bool IsWindowEnabled(HWND handle) {
  auto window = LookupWindow(handle);
  return window && window->disabled.load() == 0;
}

bool IsIconic(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  return window->minimized;
}

bool IsZoomed(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  return window->maximized;
}

bool SetWindowText(HWND handle, const std::wstring& text) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    {
      std::lock_guard<std::mutex> lock(WindowStateMutex());
      window->title = text;
    }
    if (window->native) window->native->SetTitle(WideToNarrow(text, CodePage::kAnsi));
    return true;
  });
}

std::wstring GetWindowText(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return std::wstring();
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  return window->title;
}

bool SetWindowIcon(HWND handle, const Bitmap* icon) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    if (window->native) window->native->SetIcon(icon);
    return true;
  });
}

HWND FindWindow(const std::wstring& title) {
  std::vector<std::shared_ptr<Window>> all;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& [id, w] : registry.windows) all.push_back(w);
  }
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  for (const auto& w : all) {
    if (w->title == title) return w->handle();
  }
  return nullptr;
}

namespace {

struct TimerRef {
  HWND window;
  std::uintptr_t id;
  std::uint32_t period_ms;
};

guint ArmTimer(HWND handle, std::uintptr_t id, std::uint32_t period_ms);

gboolean TimerFired(gpointer data) {
  const TimerRef ref = *static_cast<TimerRef*>(data);
  auto window = LookupWindow(ref.window);
  if (!window) return G_SOURCE_REMOVE;
  auto it = window->timers.find(ref.id);
  if (it == window->timers.end() || it->second != g_source_get_id(g_main_current_source())) return G_SOURCE_REMOVE;
  // Armed afresh before the handler runs: GLib does not dispatch a source again while its
  // callback runs, so a handler that opens a modal box would otherwise silence its own timer
  // until the box closes, where Windows keeps delivering WM_TIMER.
  it->second = ArmTimer(ref.window, ref.id, ref.period_ms);
  if (!(window->modal && window->ended)) Dispatch(window, WM_TIMER, ref.id, 0);
  return G_SOURCE_REMOVE;
}

guint ArmTimer(HWND handle, std::uintptr_t id, std::uint32_t period_ms) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, period_ms, &TimerFired, new TimerRef{handle, id, period_ms},
                            [](gpointer data) { delete static_cast<TimerRef*>(data); });
}

}  // namespace

bool SetTimer(HWND handle, std::uintptr_t id, std::uint32_t period_ms) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    auto it = window->timers.find(id);
    if (it != window->timers.end()) {
      g_source_remove(it->second);
      window->timers.erase(it);
    }
    window->timers[id] = ArmTimer(handle, id, std::max(period_ms, kMinimumTimerPeriodMs));
    return true;
  });
}

bool KillTimer(HWND handle, std::uintptr_t id) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    auto it = window->timers.find(id);
    if (it == window->timers.end()) return false;
    g_source_remove(it->second);
    window->timers.erase(it);
    return true;
  });
}

HWND SetCapture(HWND handle) {
  if (!IsWindow(handle)) return nullptr;
  // With a display, GTK's implicit grab already keeps the pointer with the window while the
  // button is held; the handle is what GetCapture reports.
  return g_capture.exchange(handle);
}

bool ReleaseCapture() {
  g_capture.store(nullptr);
  return true;
}

HWND GetCapture() {
  HWND handle = g_capture.load();
  return IsWindow(handle) ? handle : nullptr;
}

bool InvalidateRect(HWND handle, const RECT* /*rect*/, bool erase) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  if (!IsGuiThread()) {
    PostTask([handle, erase] { InvalidateRect(handle, nullptr, erase); });
    return true;
  }
  Invalidate(window, erase);
  return true;
}

bool UpdateWindow(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    DeliverPaint(window);
    return true;
  });
}

std::unique_ptr<DrawContext> GetDC(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return nullptr;
  return DrawContext::ForWindow(window);
}

std::unique_ptr<Bitmap> CopyWindowBuffer(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(window->buffer_mutex);
  return std::make_unique<Bitmap>(window->back_buffer());
}

int GetSystemMetrics(int index) {
  EnsureGui();
  SIZE screen{1920, 1080};
  if (g_display.load()) screen = NativeScreenSize();  // kept by the GUI thread: no GDK here
  if (index == SM_CXSCREEN) return screen.cx;
  if (index == SM_CYSCREEN) return screen.cy;
  return 0;
}

RECT GetPrimaryWorkArea() {
  EnsureGui();
  if (g_display.load()) return NativeWorkArea();
  return RECT{0, 0, 1920, 1080};
}

int ScreenDpi() {
  if (const char* value = getenv("QUILLAR_DPI")) {
    char* end = nullptr;
    const long dpi = strtol(value, &end, 10);
    if (end != value && *end == '\0' && dpi >= 24 && dpi <= 960) return static_cast<int>(dpi);
  }
  if (g_initialised.load() && g_display.load()) return NativeScreenDpi();
  return 96;
}

HWND CreateLayeredWindow(HWND owner, const std::wstring& class_name) {
  EnsureGui();
  return OnGuiThread([&]() -> HWND {
    auto window = NewWindow();
    window->layered = true;
    window->proc = &DefWindowProc;
    window->owner = owner;
    {
      std::lock_guard<std::mutex> lock(WindowStateMutex());
      window->title = class_name;
    }
    if (g_display.load()) {
      WindowCreateParams params;
      params.layered = true;
      params.owner = owner;
      params.title = class_name;
      window->native = CreateNativeWindow(*window, params);
      window->has_native.store(window->native != nullptr);
    }
    Dispatch(window, WM_CREATE, 0, 0);
    return window->handle();
  });
}

bool LayeredWindowsAvailable() {
  EnsureGui();
  return true;
}

bool ScreenComposited() {
  EnsureGui();
  return g_display.load() && NativeScreenComposited();
}

bool UpdateLayeredWindow(HWND handle, POINT position, const Bitmap& bitmap) {
  auto window = LookupWindow(handle);
  if (!window || !window->layered) return false;
  {
    std::lock_guard<std::mutex> lock(window->buffer_mutex);
    window->layered_bitmap = std::make_unique<Bitmap>(bitmap);
  }
  return OnGuiThread([&] {
    ApplyGeometry(window, RECT{position.x, position.y, position.x + bitmap.width(), position.y + bitmap.height()},
                  false);
    if (window->native) window->native->Present();
    return true;
  });
}

std::unique_ptr<Bitmap> CopyLayeredBitmap(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(window->buffer_mutex);
  if (!window->layered_bitmap) return nullptr;
  return std::make_unique<Bitmap>(*window->layered_bitmap);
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

void SetDialogHook(DialogHook hook) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  hooks.dialog_hook = std::move(hook);
}

}  // namespace platform
