// Internal to the platform layer: the state behind a window handle, and the native (GTK) side
// of a window that the message core drives.
//
// The registry, the task queue and their locks are never destroyed (threads may call in while
// the process exits).
//
// The core (gui_window_*_linux.cpp) owns every Window in a registry keyed by handle and runs all
// of a window's logic on the GUI thread; the back buffer and the layered bitmap are the only
// members other threads touch, under buffer_mutex. A NativeWindow exists only with a display
// (gtk_window_linux.cpp) and is called on the GUI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/draw_context.h"
#include "platform/gui_types.h"

namespace platform {

class Window;

// What a window looks like on a real display.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual void SetGeometry(const RECT& rect) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void Iconify() = 0;
  virtual void Deiconify() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetIcon(const Bitmap* icon) = 0;
  // Lets the window manager (or GDK's own emulation) move the window with the pointer, from
  // the press being handled now.
  virtual void BeginMoveDrag(POINT screen_point) = 0;
  // Shows the back buffer (or the layered bitmap); called after drawing, on the GUI thread.
  virtual void Present() = 0;
};

struct WindowCreateParams {
  bool dialog = false;
  bool modal_box = false;  // a modal dialog over an owner (a box): the dialog window type, modal
  bool layered = false;
  bool caption = false;  // a decorated window (title bar and frame of the window manager)
  HWND owner = nullptr;
  RECT rect;
  std::wstring title;
};

// Creates the native side of a window; null without a display.
std::unique_ptr<NativeWindow> CreateNativeWindow(Window& window, const WindowCreateParams& params);
// Opens the display on the GUI thread and reads the screen facts, which it keeps up to date
// from the display's change signals.
bool OpenDisplay();
// Display facts as last read on the GUI thread (only meaningful with a display); any thread.
SIZE NativeScreenSize();
RECT NativeWorkArea();
int NativeScreenDpi();
bool NativeScreenComposited();

// The design-unit length of a window length of pixels shown at dpi (rounded up), and the
// design-unit coordinate of a window coordinate (rounded down; negative ones too).
int FrameLength(int pixels, int dpi);
int FrameCoordinate(int pixels, int dpi);
// The frame scaled to a window of size at dpi, as the window shows it.
std::unique_ptr<Bitmap> RenderFramePicture(const Bitmap& frame, SIZE size, int dpi);

// True on the GUI thread; unlike IsGuiThread it never prepares the GUI (usable while InitGui
// runs). The native side asserts it before every GDK call (checked builds).
bool IsGuiThreadNoInit();

// Ends text drawing for the rest of the process: waits for the text being drawn now, and makes
// later text calls draw and measure nothing (ShutdownGui; any thread).
void CloseTextDrawing();

// Guards the members of every Window that other threads read (geometry, visibility, title).
std::mutex& WindowStateMutex();

// Runs task on the GUI thread and waits for it (runs it at once on the GUI thread). False when
// the GUI has shut down before the task started (it then never runs).
bool RunOnGuiThreadAndWait(const std::function<void()>& task);

// The result of a modal box that a thread waits for: fulfilled once (by the box's end) on the
// GUI thread, awaited by the thread that opened the box.
struct ModalWaiter;
std::shared_ptr<ModalWaiter> NewModalWaiter();
void FulfilModal(ModalWaiter& waiter, LRESULT result);
// Waits for the result; on the GUI thread by running the loop. nullopt-like false when the GUI
// shut down first.
bool AwaitModal(ModalWaiter& waiter, LRESULT* result);

// A modal dialog or box disables its owner while it is open (nested: a count).
void DisableOwner(HWND owner);
void EnableOwner(HWND owner);

// The live window behind a handle; null when the handle is unknown or the window is gone.
std::shared_ptr<Window> LookupWindow(HWND handle);

class Window : public std::enable_shared_from_this<Window> {
 public:
  explicit Window(std::uintptr_t id) : id_(id), back_buffer_(0, 0) {}

  std::uintptr_t id() const { return id_; }
  HWND handle() const { return reinterpret_cast<HWND>(id_); }

  // GUI-thread state. The members geometry, visibility and title are also read by other
  // threads: they are written under WindowStateMutex().
  WNDPROC proc = nullptr;
  DLGPROC dialog_proc = nullptr;
  LPARAM dialog_param = 0;
  bool dialog = false;
  bool modal_box = false;  // a modal dialog over an owner (a box): the dialog window type, modal
  bool layered = false;
  HWND owner = nullptr;
  RECT rect;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool modal = false;
  bool ended = false;
  // This modal dialog holds its owner disabled.
  bool owner_disabled = false;
  // How many modal dialogs hold this window disabled; mouse and keys are dropped meanwhile.
  std::atomic<int> disabled{0};
  // Set for a modal dialog opened from another thread: fulfilled when the window goes.
  std::shared_ptr<ModalWaiter> waiter;
  LRESULT result = 0;
  bool destroying = false;
  // How many handlers of this window are running now: a handler may run a loop (a box, a wait
  // that dispatches) in which other messages arrive. Nothing ends the window's object under a
  // running handler: an ended dialog of another thread is destroyed, and the thread waiting for
  // a dialog released, only once the last one has returned.
  int dispatch_depth = 0;
  bool destroy_when_idle = false;  // an ended dialog of another thread, to destroy then
  bool release_when_idle = false;  // destroyed: its waiting thread is answered then
  bool update_pending = false;
  bool erase_pending = false;
  bool paint_scheduled = false;
  std::wstring title;
  std::map<std::uintptr_t, unsigned> timers;  // id -> GLib source id
  // A geometry asked of the window manager that its configure events have not confirmed yet;
  // events reporting the old geometry meanwhile are stale.
  bool geometry_requested = false;
  RECT requested_geometry;
  std::unique_ptr<NativeWindow> native;
  std::atomic<bool> has_native{false};
  // The DPI the back buffer's design-unit frame is shown at (96: unscaled); any thread reads it.
  std::atomic<int> frame_dpi{96};
  // The back buffer's size for a window of width x height pixels.
  SIZE FrameSize(int width, int height) const {
    const int dpi = frame_dpi.load();
    return SIZE{FrameLength(width, dpi), FrameLength(height, dpi)};
  }

  // Any thread, under buffer_mutex.
  std::mutex buffer_mutex;
  Bitmap& back_buffer() { return back_buffer_; }
  std::unique_ptr<Bitmap> layered_bitmap;

  // Called after drawing into the back buffer from any thread: the GUI thread shows it soon.
  void BufferChanged();

  // Called by the native side (GUI thread) for what the user or the window manager did.
  void NativeMoved(int x, int y);
  void NativeResized(int width, int height);
  void NativeIconified(bool iconified);
  void NativeMouse(UINT message, int x, int y, bool left_button_down);
  // True when the window took the key (a key it leaves goes to the native widgets).
  bool NativeKey(WPARAM virtual_key, bool alt, bool shift = false);
  void NativeCloseRequest();
  void NativeExposed();

 private:
  std::uintptr_t id_;
  Bitmap back_buffer_;
  std::atomic<bool> present_scheduled_{false};
};

}  // namespace platform
