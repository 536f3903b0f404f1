// CWndShadow: the soft drop shadow of a caption-less window, drawn by a layered window that
// follows its parent. It computes the shadow picture from the parent's size (ShadowMakeBitmap)
// and watches the parent by replacing its window procedure, so it moves, resizes, shows and
// hides with it:
//   move           → the shadow moves along (its picture is not recomputed)
//   size           → recomputed at once when shrinking, at the next paint when growing (the
//                    parent's new pixels are drawn first); minimise or maximise hide it
//   show / hide    → shown (and recomputed) / hidden with the parent
//   destroy        → the shadow window goes with the parent
// The shadow window never takes clicks or focus. Where no compositing manager runs, the
// platform keeps it off screen and the window simply looks flat.
//
// Everything runs on the GUI thread (window procedures). One object per parent window; the
// object must outlive its parent's window (the setup keeps its one shadow for the whole run).
#pragma once

#include <cstdint>

#include "ui/shadow_bitmap.h"
#include "ui/ui_types.h"

namespace ui {

class CWndShadow {
 public:
  // Status bits.
  static constexpr std::uint8_t kEnabled = 1;
  static constexpr std::uint8_t kVisible = 2;
  static constexpr std::uint8_t kParentVisible = 4;
  static constexpr std::uint8_t kDisabledByComposition = 8;

  // Once per process, before any shadow is created: false when already done or when the
  // platform has no layered windows (every shadow then stays inert).
  static bool ShadowInitialize();

  CWndShadow() = default;
  CWndShadow(const CWndShadow&) = delete;
  CWndShadow& operator=(const CWndShadow&) = delete;

  // Creates the shadow for parent and starts following it (shown now when show is set and
  // the parent is visible). Does its work on the first call only.
  void ShadowCreate(HWND parent, bool show);

  // Shows or hides the shadow as the parent's state asks.
  void ShadowShow(HWND parent);
  // Recomputes the picture for the parent's current size and places the shadow.
  void ShadowUpdate(HWND parent);

  // The procedure installed on the parent.
  static LRESULT ShadowParentProc(HWND parent, UINT message, WPARAM wparam, LPARAM lparam);

  HWND shadow_window() const { return shadow_window_; }
  std::uint8_t status() const { return status_; }
  const ShadowStyle& style() const { return style_; }

 private:
  HWND shadow_window_ = nullptr;
  platform::WNDPROC previous_proc_ = nullptr;
  std::uint8_t status_ = 0;
  ShadowStyle style_;
  LPARAM last_size_ = 50;
  bool update_pending_ = false;
  std::int32_t created_ = 0;
};

// The drop shadow of the setup window: one object for the whole process.
CWndShadow& SetupWindowShadow();

}  // namespace ui
