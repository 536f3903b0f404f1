/*
 * Gives a parent window a drop shadow drawn by a layered window. A process-wide map, guarded by
 * g_mutex, links each parent to its CWndShadow, because the static ShadowParentProc receives only
 * the parent's handle. ShadowInitialize must run first; it records whether layered windows exist.
 * ShadowCreate registers the parent, creates the shadow window and installs ShadowParentProc in
 * place of the parent's procedure. ShadowShow sets the visibility bits in status_ from the
 * parent's state, and ShadowUpdate redraws the picture and places it. The procedure reacts to the
 * parent's messages and then passes each one on to the previous procedure.
 */
#include "ui/wnd_shadow.h"

#include <map>
#include <mutex>

#include "platform/gui_window.h"

namespace ui {
namespace {

std::mutex g_mutex;
bool g_initialized = false;
bool g_layered_available = false;
std::map<HWND, CWndShadow*> g_shadows;  // parent → its shadow

constexpr wchar_t kShadowClassName[] = L"RindoShadowWnd";

// Returns null for a parent that was never registered or has already reached WM_NCDESTROY.
CWndShadow* ShadowOf(HWND parent) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_shadows.find(parent);
  return it == g_shadows.end() ? nullptr : it->second;
}

}  // namespace

bool CWndShadow::ShadowInitialize() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only the first call probes the platform; later calls return false and keep the first answer in
  // g_layered_available.
  if (g_initialized) return false;
  g_initialized = true;
  g_layered_available = platform::LayeredWindowsAvailable();
  return g_layered_available;
}

void CWndShadow::ShadowCreate(HWND parent, bool show) {
  if (created_ != 0) return;
  // The flag is set before the availability check, so after a call that found no layered windows,
  // later calls do nothing either: no window is created and the parent's procedure is not
  // replaced.
  created_ = 1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_layered_available) return;
    // The parent is registered before its procedure is replaced, so ShadowParentProc finds this
    // object from the very first message.
    g_shadows[parent] = this;
  }
  shadow_window_ = platform::CreateLayeredWindow(parent, kShadowClassName);
  status_ = kEnabled | kVisible;
  // Desktop composition cannot be asked here (there is no DWM); it counts as off, as when
  // the query is missing on Windows, so it never disables the shadow.
  if (show) ShadowShow(parent);
  // Until this point the parent's messages go only to its own procedure.
  previous_proc_ = platform::SetWindowProc(parent, &CWndShadow::ShadowParentProc);
}

void CWndShadow::ShadowShow(HWND parent) {
  // The visibility bits describe the parent as it is now: a parent that is not (yet)
  // visible has no shadow, not even a stale one from an earlier state.
  status_ &= kEnabled | kDisabledByComposition;
  if ((status_ & kEnabled) && !(status_ & kDisabledByComposition) && platform::IsWindowVisible(parent)) {
    status_ |= kParentVisible;
    // For example, a visible maximised parent gets kParentVisible but not kVisible, so its shadow
    // is hidden.
    if (!platform::IsIconic(parent) && !platform::IsZoomed(parent)) status_ |= kVisible;
  }
  if (status_ & kVisible) {
    platform::ShowWindow(shadow_window_, platform::SW_SHOWNA);
    ShadowUpdate(parent);
  } else {
    platform::ShowWindow(shadow_window_, platform::SW_HIDE);
  }
}

void CWndShadow::ShadowUpdate(HWND parent) {
  RECT rect;
  if (!platform::GetWindowRect(parent, &rect)) return;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The picture extends style_.size pixels on every side. With size 8, a 400x300 parent gets a
  // 416x316 picture placed at (left + x_offset - 8, top + y_offset - 8).
  const int shadow_width = width + 2 * style_.size;
  const int shadow_height = height + 2 * style_.size;
  // A zero or negative size would make an empty bitmap, so nothing is redrawn.
  if (shadow_width <= 0 || shadow_height <= 0) return;
  platform::Bitmap pixels(shadow_width, shadow_height);
  ShadowMakeBitmap(pixels, width, height, style_);
  platform::UpdateLayeredWindow(
      shadow_window_, POINT{rect.left + style_.x_offset - style_.size, rect.top + style_.y_offset - style_.size},
      pixels);
}

LRESULT CWndShadow::ShadowParentProc(HWND parent, UINT message, WPARAM wparam, LPARAM lparam) {
  CWndShadow* self = ShadowOf(parent);
  if (self == nullptr) return platform::DefWindowProc(parent, message, wparam, lparam);
  // previous and active are read once, before the switch, and the switch then uses these copies.
  const platform::WNDPROC previous = self->previous_proc_;
  const bool active = (self->status_ & kEnabled) && !(self->status_ & kDisabledByComposition);
  switch (message) {
    case platform::WM_DESTROY:
      platform::DestroyWindow(self->shadow_window_);
      break;
    case platform::WM_MOVE:
      if (self->status_ & kVisible) {
        RECT rect;
        platform::GetWindowRect(parent, &rect);
        // Moving only repositions the window (SWP_NOSIZE); the picture stays as it was.
        platform::SetWindowPos(self->shadow_window_, rect.left + self->style_.x_offset - self->style_.size,
                               rect.top + self->style_.y_offset - self->style_.size, 0, 0,
                               platform::SWP_NOSIZE | platform::SWP_NOACTIVATE | platform::SWP_NOZORDER);
      }
      break;
    case platform::WM_SIZE:
      if (active) {
        if (wparam == platform::SIZE_MAXIMIZED || wparam == platform::SIZE_MINIMIZED) {
          platform::ShowWindow(self->shadow_window_, platform::SW_HIDE);
          self->status_ &= ~kVisible;
        } else if (platform::IsWindowVisible(parent)) {
          self->status_ |= kParentVisible;
          // For WM_SIZE, lParam holds the new width in its low word and the new height in its high
          // word.
          const auto width = platform::LOWORD(static_cast<WPARAM>(lparam));
          const auto height = platform::HIWORD(static_cast<WPARAM>(lparam));
          if (!(self->status_ & kVisible)) {
            self->status_ |= kVisible;
            self->ShadowUpdate(parent);
            platform::ShowWindow(self->shadow_window_, platform::SW_SHOWNA);
            // The shadow was just drawn, but it is marked pending so it is drawn again at the next
            // paint.
            self->update_pending_ = true;
          } else if (width > platform::LOWORD(static_cast<WPARAM>(self->last_size_)) ||
                     height > platform::HIWORD(static_cast<WPARAM>(self->last_size_))) {
            self->update_pending_ = true;
          } else {
            self->ShadowUpdate(parent);
          }
        }
        // last_size_ is updated only while the shadow is active, and the minimise and maximise
        // sizes are recorded too.
        self->last_size_ = lparam;
      }
      break;
    case platform::WM_PAINT:
      if (self->update_pending_) {
        self->ShadowUpdate(parent);
        self->update_pending_ = false;
      }
      break;
    case platform::WM_EXITSIZEMOVE:
      if (self->status_ & kVisible) self->ShadowUpdate(parent);
      break;
    case platform::WM_SHOWWINDOW:
      if (active) {
        // The parent handles the show first, so it has its new state before the shadow follows it.
        // The result is then returned directly, so the previous procedure does not see the message
        // a second time.
        const LRESULT result = platform::CallWindowProc(previous, parent, message, wparam, lparam);
        if (wparam != 0) {
          self->update_pending_ = true;
          self->ShadowShow(parent);
        } else {
          platform::ShowWindow(self->shadow_window_, platform::SW_HIDE);
          self->status_ &= ~(kVisible | kParentVisible);
        }
        return result;
      }
      break;
    case platform::WM_DWMCOMPOSITIONCHANGED:
      // Clearing this bit lets ShadowShow work out the visibility again under the new composition
      // state.
      self->status_ &= ~kDisabledByComposition;
      self->ShadowShow(parent);
      break;
    case platform::WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_mutex);
      // WM_NCDESTROY is the parent's last message, so after this ShadowOf no longer finds this
      // object.
      g_shadows.erase(parent);
      break;
    }
    default:
      break;
  }
  return platform::CallWindowProc(previous, parent, message, wparam, lparam);
}

CWndShadow& SetupWindowShadow() {
  // The object is created on the first call and lives until the process ends, so it outlives any
  // parent window.
  static CWndShadow shadow;
  return shadow;
}

}  // namespace ui
