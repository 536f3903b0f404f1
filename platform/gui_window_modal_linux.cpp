// Modality: the dialog manager, modal dialogs and the owners they disable, ending dialogs, the
// results other threads wait for, and the dialog hook.

#include <glib.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/accessibility_notify.h"
#include "platform/gui_window.h"
#include "platform/gui_window_core.h"
#include "platform/gui_window_state.h"

namespace platform {

namespace {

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
      params.modal_box = modal && IsWindow(owner);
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

struct ModalWaiter {
  bool done = false;  // guarded by the cross-call lock
  LRESULT result = -1;
};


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
  if (auto window = LookupWindow(owner)) {
    // Its controls no longer take input: screen readers are told so.
    if (window->disabled.fetch_add(1) == 0) NotifyAccessibleWindowEnabled(owner);
  }
}

void EnableOwner(HWND owner) {
  if (auto window = LookupWindow(owner)) {
    if (window->disabled.load() > 0 && window->disabled.fetch_sub(1) == 1) NotifyAccessibleWindowEnabled(owner);
  }
}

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
    // current message, once no handler of it runs any more (the thread that waits frees the
    // dialog's object as soon as it is answered), and its going answers the waiting thread.
    PostTask([handle] { DestroyEndedDialog(handle); });
  }
  g_main_context_wakeup(nullptr);
  return true;
}

void DestroyEndedDialog(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return;
  if (window->dispatch_depth > 0) {
    window->destroy_when_idle = true;
    return;
  }
  DestroyWindow(handle);
}

void SetDialogHook(DialogHook hook) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  hooks.dialog_hook = std::move(hook);
}

}  // namespace platform
