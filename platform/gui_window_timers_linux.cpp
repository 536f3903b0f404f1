// Timers: WM_TIMER from GLib timeout sources on the GUI thread.

#include <glib.h>

#include <algorithm>
#include <cstdint>

#include "platform/gui_window.h"
#include "platform/gui_window_core.h"
#include "platform/gui_window_state.h"

namespace platform {

namespace {

// SetTimer's shortest period (USER_TIMER_MINIMUM).
constexpr std::uint32_t kMinimumTimerPeriodMs = 10;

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

}  // namespace platform
