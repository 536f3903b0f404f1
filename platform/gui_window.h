// Windows, dialogs and their messages: the GUI seam the skinned user interface stands on.
//
// Every window has a window procedure that receives the system's messages (WM_CREATE,
// WM_INITDIALOG, WM_PAINT, WM_ERASEBKGND, WM_MOUSEMOVE, WM_LBUTTONDOWN/UP, WM_TIMER,
// WM_COMMAND, WM_CLOSE, WM_SHOWWINDOW, WM_SIZE, WM_MOVE, ...) through one dispatcher. A dialog
// window's procedure is the dialog manager, which calls the dialog procedure first and then
// does what the dialog left to it (WM_CLOSE becomes IDCANCEL, Escape IDCANCEL, Enter IDOK
// unless the dialog answers WM_GETDLGCODE with DLGC_WANTALLKEYS for the key,
// WM_NCLBUTTONDOWN on the caption starts a window drag, an unhandled WM_ERASEBKGND paints the
// dialog colour). A procedure can be replaced (SetWindowProc) to watch a window's messages.
//
// Threads: the GUI thread is the thread that called InitGui (or first created a window); it
// runs the message loop and every window procedure. SendMessage, PostMessage, InvalidateRect,
// EndDialog, GetDC and the geometry queries may be called from any thread: a call from another
// thread runs on the GUI thread (SendMessage waits for it, as on Windows). The GUI thread waits
// for other threads only through WaitDispatching and JoinDispatching, which keep serving those
// calls meanwhile, so a thread it waits for may still send. A modal dialog opened from another
// thread is created on the GUI thread without a loop of its own, and the opening thread waits
// for its result: boxes opened by different threads are independent of each other. Drawing
// into a window from any thread goes into the window's back buffer under a lock; the GUI thread
// shows the buffer.
//
// Exit: the layer's tables, queues and locks are never destroyed, so threads the process leaves
// running (a paint thread, a downloader) may keep calling in while it exits. Once the GUI has
// shut down (ShutdownGui, or the process exits), every call that needs the GUI thread returns at
// once with its failure value, and the threads already waiting for one are released.
//
// Display: with an X display (GTK 3) windows are real, undecorated top-level windows; without
// one (or with InitGui(GuiMode::kHeadless)) they exist off-screen with the same messages,
// geometry, timers and back buffers, which is how tests drive dialogs. See docs/ui.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/draw_context.h"
#include "platform/gui_types.h"

namespace platform {

enum class GuiMode {
  kAuto,      // open the display named by DISPLAY when there is one, else headless
  kHeadless,  // never open a display
};

// Prepares the GUI on the calling thread, which becomes the GUI thread. Later calls change
// nothing. Returns true when a display is open.
bool InitGui(GuiMode mode = GuiMode::kAuto);
bool HasDisplay();
bool IsGuiThread();
// Ends the GUI for the rest of the process (see Exit above); runs by itself at exit.
void ShutdownGui();
bool GuiShutDown();

// A dialog template: the size in dialog units of the "MS Shell Dlg" 8-point font (a unit is a
// quarter of 6 pixels across and an eighth of 13 pixels down at 96 DPI) and the caption.
struct DialogTemplate {
  int id = 0;
  int width_du = 0;
  int height_du = 0;
  bool caption = false;  // false: an undecorated pop-up
  bool visible = true;   // shown once initialised (WS_VISIBLE)
  std::wstring title;
};

// Creates a dialog window from the template, sends WM_CREATE and WM_INITDIALOG (lParam =
// param), shows it and runs a nested message loop until EndDialog; the window is destroyed and
// the EndDialog result returned. -1 when the window cannot be created. The owner is disabled
// (takes no mouse or keys) while the dialog is open; every other window keeps its input.
// Called on another thread, the dialog is created on the GUI thread without a nested loop and
// the caller waits until the dialog has ended and its window is gone (-1 when the GUI shuts
// down first).
LRESULT DialogBoxParam(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param);

// The same without the loop: the window stays, shown, until DestroyWindow. Null on failure.
HWND CreateDialogParam(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param);

// The param a dialog was created with, from its first message on (WM_CREATE included): lets a
// shared dialog procedure find the object behind each dialog window. 0 for other windows.
LPARAM GetDialogParam(HWND dialog);

// Ends a modal dialog with result (its loop returns once the current message is handled); a
// modeless dialog is hidden. The dialog is hidden at once as ShowWindow(SW_HIDE) hides it
// (WM_SHOWWINDOW(FALSE) first), its owner is enabled again, and an ended modal dialog receives
// no more timers, paints or posted messages. False for an unknown window.
bool EndDialog(HWND window, LRESULT result);

// Sends WM_DESTROY and WM_NCDESTROY, destroys the windows it owns, and forgets the handle.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// SendMessage with a bound, for calls that may outlive the GUI thread's loop: false (and nothing
// delivered) when the GUI thread has not started handling the message within timeout_ms, when
// the GUI has shut down or the window is unknown. A message whose handling has started is
// waited for. *result (when given) receives the answer.
bool SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, std::uint32_t timeout_ms,
                        LRESULT* result);
// Queues the message for the GUI thread's loop; false for an unknown window.
bool PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Replaces the window procedure; returns the previous one, which the new one calls through
// CallWindowProc for what it does not handle itself.
WNDPROC SetWindowProc(HWND window, WNDPROC proc);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The window procedure of a plain window: handles nothing and answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Geometry, in screen pixels. A window's client area is the whole window (no frames).
bool GetWindowRect(HWND window, RECT* rect);
bool GetClientRect(HWND window, RECT* rect);
bool ClientToScreen(HWND window, POINT* point);
bool ScreenToClient(HWND window, POINT* point);
// Moves and sizes the window; WM_MOVE and WM_SIZE are sent for what changed.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
bool SetWindowPos(HWND window, int x, int y, int width, int height, UINT flags);

// SW_HIDE, SW_SHOW, SW_SHOWNA, SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMINIMIZED, SW_RESTORE.
// Returns whether the window was visible before. WM_SHOWWINDOW is sent when the visibility
// changes: (TRUE) once the window is visible, (FALSE) while it still is. Minimising sends
// WM_SIZE (SIZE_MINIMIZED) once IsIconic answers true; restoring WM_SIZE (SIZE_RESTORED).
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);  // WS_VISIBLE: also true while minimised
// False while a modal dialog it owns is open: the window then takes no mouse or keys.
bool IsWindowEnabled(HWND window);
bool IsIconic(HWND window);
bool IsZoomed(HWND window);

bool SetWindowText(HWND window, const std::wstring& text);
std::wstring GetWindowText(HWND window);
// The window's icon (task bar, window switcher); null removes it.
bool SetWindowIcon(HWND window, const Bitmap* icon);

// The first window whose text is title; null when there is none.
HWND FindWindow(const std::wstring& title);

// Timers deliver WM_TIMER (wParam = id) every period_ms on the GUI thread; setting an id again
// restarts it. A timer keeps firing while its own handler runs a modal loop (a box).
bool SetTimer(HWND window, std::uintptr_t id, std::uint32_t period_ms);
bool KillTimer(HWND window, std::uintptr_t id);

// Mouse capture: the window keeps receiving the mouse while a button is held outside it.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();

// Marks the window for repainting: WM_ERASEBKGND (when erase is set) and WM_PAINT follow once
// the GUI thread's queue is empty. The rectangle is accepted for compatibility; the whole
// window is repainted.
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
// Delivers a pending WM_PAINT now.
bool UpdateWindow(HWND window);

// The window's drawing context: draws into its back buffer, which is shown on screen after
// each drawing call. Null for an unknown window.
std::unique_ptr<DrawContext> GetDC(HWND window);
// A copy of the back buffer (tests and screenshots read it). Null for an unknown window.
std::unique_ptr<Bitmap> CopyWindowBuffer(HWND window);

// Scaled displays. A window whose frame DPI is not 96 shows a frame composed in 96-DPI design
// units, scaled to the window's size when it is shown (as Windows shows a program that draws in
// 96-DPI units on a scaled display): its back buffer (what GetDC draws on, CopyWindowBuffer
// copies and WM_ERASEBKGND fills) has the window's size divided by dpi / 96, rounded up; mouse
// messages arrive in design units; ClientToScreen and ScreenToClient convert design units. The
// window's own geometry (GetWindowRect, MoveWindow, WM_SIZE) stays in screen pixels. A skinned
// dialog sets it to the screen's DPI when it sizes itself from its design size. False for an
// unknown window or a DPI outside 24..960.
bool SetWindowFrameDpi(HWND window, int dpi);
// 96 for an unscaled or unknown window.
int GetWindowFrameDpi(HWND window);
// What the window shows: its back buffer scaled to the window's size (tests and screenshots
// read it). Null for an unknown window.
std::unique_ptr<Bitmap> CopyWindowPicture(HWND window);

// SM_CXSCREEN, SM_CYSCREEN: the primary monitor's size (1920 x 1080 without a display).
// The screen facts are read on the GUI thread at start and again when the display reports a
// change; any thread may ask for them.
int GetSystemMetrics(int index);
// The primary monitor's work area (the part panels leave free) in screen coordinates, or its
// whole rectangle where the desktop reports no work area. On X11 the primary monitor need not
// start at (0, 0). (0, 0, 1920, 1080) without a display.
RECT GetPrimaryWorkArea();
// Pixels per logical inch of the screen: QUILLAR_DPI when set, else the display's (96 when
// there is none).
int ScreenDpi();

// A layered window: an undecorated window drawn from a 32-bit premultiplied bitmap that it
// blends over what is below; clicks and focus pass through it. Owned by owner (destroyed with
// it). It stays off screen where no compositing manager runs (the shadow then simply is not
// there). Null when layered windows are not available.
HWND CreateLayeredWindow(HWND owner, const std::wstring& class_name);
bool LayeredWindowsAvailable();
// True when a compositing manager blends windows (layered windows are then on screen).
bool ScreenComposited();
// UpdateLayeredWindow: moves the window to position with the bitmap's size and shows the
// bitmap's pixels.
bool UpdateLayeredWindow(HWND window, POINT position, const Bitmap& bitmap);
// A copy of what a layered window shows (null for other windows).
std::unique_ptr<Bitmap> CopyLayeredBitmap(HWND window);

// A plain message box (GtkMessageDialog) with the text and caption; MB_OK, MB_OKCANCEL or
// MB_YESNO with an icon flag. Returns IDOK, IDCANCEL, IDYES or IDNO. Without a display the
// text goes to standard error and the answer is IDOK (IDYES for a yes/no box).
int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);

// Writes text for a debugger (OutputDebugString): to standard error when QUILLAR_DEBUG_OUTPUT
// is 1, nowhere otherwise.
void OutputDebugString(const char* text);

// Runs the GUI thread's loop until done() answers true or timeout_ms have passed; true when
// done() became true. For programs with modeless windows and for tests.
bool PumpMessagesUntil(const std::function<bool()>& done, std::uint32_t timeout_ms);

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
// Waits until done() answers true or timeout_ms have passed (kWaitForever: no limit); true
// when done() did. On the GUI thread the wait keeps dispatching (PumpMessagesUntil), so a thread
// it waits for may SendMessage meanwhile; on other threads it sleeps between checks. Every wait
// of the GUI thread for another thread goes through this (or JoinDispatching).
bool WaitDispatching(const std::function<bool()>& done, std::uint32_t timeout_ms);
// Joins thread; on the GUI thread, dispatching until it has ended.
void JoinDispatching(std::thread& thread);
// Handles what is queued now without waiting.
void PumpPendingMessages();

// Called on the GUI thread for every dialog once it has been initialised and shown (the
// counterpart of a CBT hook); tests use it to act on modal dialogs. Null removes the hook.
using DialogHook = std::function<void(HWND)>;
void SetDialogHook(DialogHook hook);

}  // namespace platform
