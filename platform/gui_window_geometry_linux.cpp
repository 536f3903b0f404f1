// Geometry, visibility and text of windows, and the screen facts.

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/codepage.h"
#include "platform/gui_window.h"
#include "platform/gui_window_core.h"
#include "platform/gui_window_state.h"

namespace platform {

// The whole RECT is stored under one lock, so GetWindowRect on another thread never sees the left
// edge of one rect paired with the right edge of another.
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

// Position and size are compared separately, so each gets only its own message. Example: old
// {10,10,110,60} and target {20,10,120,60} give moved true and sized false, so only WM_MOVE is
// sent, with no buffer resize and no repaint.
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
  // The back buffer follows the new outer size at the frame DPI, and it is resized under
  // buffer_mutex because other threads copy or draw into it under that lock.
  if (sized) {
    const SIZE frame = window->FrameSize(target.right - target.left, target.bottom - target.top);
    std::lock_guard<std::mutex> lock(window->buffer_mutex);
    window->back_buffer().Resize(frame.cx, frame.cy);
  }
  // The request is recorded before the native window moves, so NativeMoved can drop configure
  // events that still report the old place and NativeResized can ignore sizes until the move is
  // confirmed.
  if (window->native) {
    window->geometry_requested = true;
    window->requested_geometry = target;
    window->native->SetGeometry(target);
  }
  if (moved) Dispatch(window, WM_MOVE, 0, MAKELPARAM(target.left, target.top));
  // During destruction the window still gets WM_MOVE, but not WM_SIZE or a repaint.
  if (sized && !window->destroying) {
    Dispatch(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(target.right - target.left, target.bottom - target.top));
    if (repaint) Invalidate(window, true);
  }
}

void Window::NativeMoved(int x, int y) {
  auto self = shared_from_this();
  RECT current;
  {
    std::lock_guard<std::mutex> lock(WindowStateMutex());
    current = rect;
  }
  // Example: with requested left 200 and top 100, an event at (180,100) is dropped. A later event
  // at (200,100) clears the flag, then returns on the next check because the rect already holds
  // that place, so no second WM_MOVE is sent.
  if (geometry_requested) {
    // Events that still report where the window was before our own move are stale.
    if (x != requested_geometry.left || y != requested_geometry.top) return;
    geometry_requested = false;
  }
  if (x == current.left && y == current.top) return;
  // A native move only shifts the rect; its width and height stay.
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
  // Native sizes are ignored until the requested move is confirmed here or a caption drag in
  // DefWindowProc clears the flag.
  if (geometry_requested) return;
  // The top-left stays, the buffer is resized and the window is repainted with erase.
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
  // A repeated report of the same state sends nothing.
  if (iconified == minimized) return;
  SetMinimizedLocked(*this, iconified);
  if (iconified) {
    Dispatch(self, WM_SIZE, SIZE_MINIMIZED, 0);
  } else {
    // On restore, WM_SIZE carries the stored size, and the update region kept while minimized is
    // painted.
    RECT current;
    {
      std::lock_guard<std::mutex> lock(WindowStateMutex());
      current = rect;
    }
    Dispatch(self, WM_SIZE, SIZE_RESTORED, MAKELPARAM(current.right - current.left, current.bottom - current.top));
    Invalidate(self, true);
  }
}

// Any thread may call this. It returns false for an unknown handle or a null out pointer.
bool GetWindowRect(HWND handle, RECT* rect) {
  auto window = LookupWindow(handle);
  if (!window || rect == nullptr) return false;
  std::lock_guard<std::mutex> lock(WindowStateMutex());
  *rect = window->rect;
  return true;
}

// The client area is the whole window rect moved to the origin, with no frame removed. Example:
// {100,50,400,250} gives {0,0,300,200}.
bool GetClientRect(HWND handle, RECT* rect) {
  RECT r;
  if (rect == nullptr || !GetWindowRect(handle, &r)) return false;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return true;
}

// Client points are in 96-DPI design units, so they are scaled to the frame DPI, truncated, then
// offset by the window origin. Example: at 144 DPI, x 10 becomes 15, plus left 100 gives 115. The
// long long product keeps large coordinates from overflowing.
bool ClientToScreen(HWND handle, POINT* point) {
  RECT r;
  if (point == nullptr || !GetWindowRect(handle, &r)) return false;
  const int dpi = GetWindowFrameDpi(handle);
  point->x = static_cast<int>(static_cast<long long>(point->x) * dpi / 96) + r.left;
  point->y = static_cast<int>(static_cast<long long>(point->y) * dpi / 96) + r.top;
  return true;
}

// This reverses ClientToScreen through FrameCoordinate, which rounds negatives downward. Example:
// at 144 DPI with left 100, x 115 gives 10, and x 99 gives -1 rather than 0.
bool ScreenToClient(HWND handle, POINT* point) {
  RECT r;
  if (point == nullptr || !GetWindowRect(handle, &r)) return false;
  const int dpi = GetWindowFrameDpi(handle);
  point->x = FrameCoordinate(point->x - r.left, dpi);
  point->y = FrameCoordinate(point->y - r.top, dpi);
  return true;
}

// Z-order is always kept; repaint false becomes SWP_NOREDRAW, so a resize does not invalidate.
bool MoveWindow(HWND handle, int x, int y, int width, int height, bool repaint) {
  return SetWindowPos(handle, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

// The lambda writes to the caller's parameters by reference; this holds because OnGuiThread waits
// for it. Apart from SWP_NOMOVE, SWP_NOSIZE and SWP_NOREDRAW, flags have no effect here.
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
    // Negative sizes clamp to zero. Example: SWP_NOMOVE with width -5 keeps the current position
    // and gives width 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    ApplyGeometry(window, RECT{x, y, x + width, y + height}, (flags & SWP_NOREDRAW) == 0);
    return true;
  });
}

// The result is the visibility before the command. It is false for an unknown handle and, through
// OnGuiThread, once the GUI has shut down.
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
      // Hiding mirrors showing: WM_SHOWWINDOW(FALSE) arrives while the window is still visible. A
      // hidden window gets nothing.
      case SW_HIDE:
        if (was_visible) {
          Dispatch(window, WM_SHOWWINDOW, 0, 0);
          SetVisibleLocked(*window, false);
          if (window->native) window->native->SetVisible(false);
        }
        break;
      // A hidden window is first shown and then iconified; SIZE_MINIMIZED carries no size.
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        show();
        if (!was_minimized) {
          SetMinimizedLocked(*window, true);
          if (window->native) window->native->Iconify();
          Dispatch(window, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
      // The window leaves the minimized state before it is shown, so WM_SIZE precedes
      // WM_SHOWWINDOW.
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
      // SW_SHOW and every other command only show the window and leave the minimized state as it
      // is.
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

// The wide title is kept under the state lock for GetWindowText and FindWindow on other threads.
// The native title gets the ANSI code-page form. Without a native window this still succeeds.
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

// Without a native window nothing is set, yet the call reports success.
bool SetWindowIcon(HWND handle, const Bitmap* icon) {
  auto window = LookupWindow(handle);
  if (!window) return false;
  return OnGuiThread([&] {
    if (window->native) window->native->SetIcon(icon);
    return true;
  });
}

// Without a display the screen is taken as 1920 by 1080. Any index other than the two screen sizes
// gives 0.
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

// Unlike its neighbours this does not call EnsureGui; it asks the native side only once the GUI is
// initialised with a display.
int ScreenDpi() {
  if (const char* value = getenv("QUILLAR_DPI")) {
    char* end = nullptr;
    const long dpi = strtol(value, &end, 10);
    // The whole value must be decimal and within 24 to 960. Example: "144" gives 144, while
    // "144dpi" stops at 'd' and "2000" is out of range, so both fall through.
    if (end != value && *end == '\0' && dpi >= 24 && dpi <= 960) return static_cast<int>(dpi);
  }
  if (g_initialised.load() && g_display.load()) return NativeScreenDpi();
  return 96;
}

// This is false whenever there is no display.
bool ScreenComposited() {
  EnsureGui();
  return g_display.load() && NativeScreenComposited();
}

}  // namespace platform
