// Painting and the back buffer: update regions and WM_PAINT, showing the buffer, drawing
// contexts, scaled frames and layered windows.

#include <glib.h>

#include <memory>
#include <mutex>

#include "platform/gui_window.h"
#include "platform/gui_window_core.h"
#include "platform/gui_window_state.h"

namespace platform {

// Sends the owed paint: nothing for a window without an update, one being destroyed, or an ended
// modal dialog, which EndDialog has already hidden.
void DeliverPaint(const std::shared_ptr<Window>& window) {
  if (!window->update_pending || window->destroying || (window->modal && window->ended)) return;
  bool shown;
  {
    std::lock_guard<std::mutex> lock(WindowStateMutex());
    shown = window->visible && !window->minimized;
  }
  // A hidden window keeps its update region until it is shown, as on Windows.
  if (!shown) return;
  // Cleared before dispatching, so an erase the handlers ask for is kept for a later paint instead
  // of being lost.
  const bool erase = window->erase_pending;
  window->erase_pending = false;
  if (erase) Dispatch(window, WM_ERASEBKGND, 0, 0);
  Dispatch(window, WM_PAINT, 0, 0);
  // Validating after the handler covers what it invalidated itself (BeginPaint does the same).
  window->update_pending = false;
}

// At most one idle source per window; the flag is cleared in the callback before painting, so an
// invalidation made by the paint handler schedules another pass. The source holds the handle and
// looks it up again, so a window destroyed meanwhile is skipped.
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

// Marks the whole window; an erase, once asked for, stays asked for until a paint takes it.
void Invalidate(const std::shared_ptr<Window>& window, bool erase) {
  window->update_pending = true;
  window->erase_pending = window->erase_pending || erase;
  SchedulePaint(window);
}

// Without a native window there is nothing to show; the exchange lets only the first of many
// calls, from any thread, schedule a present.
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

// A paint owed while the window was hidden is scheduled now that its surface is exposed.
void Window::NativeExposed() {
  auto self = shared_from_this();
  if (update_pending) SchedulePaint(self);
}

// Layered windows are refused; the buffer becomes the design-unit frame, e.g. a 200-pixel-wide
// window at 192 DPI gets a buffer 100 wide, then is repainted with erase.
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

// Unknown handles report 96, the unscaled value.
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

// Rounds up: 150 pixels at 144 DPI gives (14400 + 143) / 144 = 100, and 151 gives 101; the long
// long keeps pixels times 96 from overflowing.
int FrameLength(int pixels, int dpi) {
  if (dpi == 96 || pixels <= 0) return pixels;
  return static_cast<int>((static_cast<long long>(pixels) * 96 + dpi - 1) / dpi);
}

// Rounds toward minus infinity: -1 at 192 DPI gives -((96 + 191) / 192) = -1, while 1 gives 0.
int FrameCoordinate(int pixels, int dpi) {
  if (dpi == 96) return pixels;
  const long long scaled = static_cast<long long>(pixels) * 96;
  return static_cast<int>(scaled >= 0 ? scaled / dpi : -((-scaled + dpi - 1) / dpi));
}

// The rectangle is ignored; off the GUI thread the request is posted and reported as done.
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

// Paints at once if an update is pending; the idle source still runs later and finds nothing owed.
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

// Copied under the buffer lock, so drawing on another thread cannot change it mid-copy.
std::unique_ptr<Bitmap> CopyWindowBuffer(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(window->buffer_mutex);
  return std::make_unique<Bitmap>(window->back_buffer());
}

// The copy is stored under the buffer lock first; the GUI thread then sizes the window to the
// bitmap at position and presents it.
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

// Null until a layered bitmap has been given.
std::unique_ptr<Bitmap> CopyLayeredBitmap(HWND handle) {
  auto window = LookupWindow(handle);
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(window->buffer_mutex);
  if (!window->layered_bitmap) return nullptr;
  return std::make_unique<Bitmap>(*window->layered_bitmap);
}

}  // namespace platform
