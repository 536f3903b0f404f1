// The native side of windows on an X display with GTK 3: top-level windows (undecorated unless
// their template has a caption) that show their back buffer, report the mouse, keys, moves and
// minimising to the message core, layered (RGBA, input-transparent) windows for drop shadows,
// and the plain message box.
//
// Signal handlers find their window by handle, not by pointer: a handler may destroy the very
// window it serves (a click that ends a dialog), and the handle lookup keeps the window alive
// for the rest of the handler.
//
// GDK is called on the GUI thread only (asserted in checked builds): the screen's size, DPI and
// compositing are read there at start and on GDK's change signals, and kept for other threads.
#include <assert.h>
#include <gtk/gtk.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/accessibility_notify.h"
#include "platform/cairo_surface.h"
#include "platform/codepage.h"
#include "platform/gui_window.h"
#include "platform/gui_window_state.h"
#include "platform/session_bus.h"

namespace platform {
namespace {

class GtkNativeWindow;

// Every GDK call is made on the GUI thread.
void AssertGdkThread() { assert(IsGuiThreadNoInit() && "GDK called off the GUI thread"); }

// The screen facts other threads read.
std::atomic<int> g_screen_width{1920};
std::atomic<int> g_screen_height{1080};
// The primary monitor's work area (its rectangle where none is reported).
std::atomic<int> g_work_left{0};
std::atomic<int> g_work_top{0};
std::atomic<int> g_work_right{1920};
std::atomic<int> g_work_bottom{1080};
std::atomic<int> g_screen_dpi{96};
std::atomic<bool> g_screen_composited{false};

void ReadScreenFacts() {
  AssertGdkThread();
  if (GdkDisplay* display = gdk_display_get_default()) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr) {
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      g_screen_width.store(area.width);
      g_screen_height.store(area.height);
      // The work area lies within the monitor; an empty one means the desktop reports none.
      GdkRectangle work = area;
      gdk_monitor_get_workarea(monitor, &work);
      if (work.width <= 0 || work.height <= 0) work = area;
      g_work_left.store(work.x);
      g_work_top.store(work.y);
      g_work_right.store(work.x + work.width);
      g_work_bottom.store(work.y + work.height);
    }
  }
  if (GdkScreen* screen = gdk_screen_get_default()) {
    const double dpi = gdk_screen_get_resolution(screen);
    g_screen_dpi.store(dpi > 0 ? static_cast<int>(dpi + 0.5) : 96);
    g_screen_composited.store(gdk_screen_is_composited(screen) != FALSE);
  }
}

void OnScreenChanged(GdkScreen*, gpointer) { ReadScreenFacts(); }
void OnMonitorsChanged(GdkDisplay*, GdkMonitor*, gpointer) { ReadScreenFacts(); }
void OnSettingChanged(GObject*, GParamSpec*, gpointer) { ReadScreenFacts(); }

gpointer HandleData(HWND handle) { return static_cast<gpointer>(handle); }

std::shared_ptr<Window> WindowOf(gpointer data) { return LookupWindow(static_cast<HWND>(data)); }

GtkNativeWindow* NativeOf(const std::shared_ptr<Window>& window);

void OnBoxRealized(GtkWidget* widget, gpointer) {
  if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_set_modal_hint(window, TRUE);
}

class GtkNativeWindow : public NativeWindow {
 public:
  GtkNativeWindow(Window& window, const WindowCreateParams& params)
      : handle_(window.handle()), layered_(params.layered) {
    AssertGdkThread();
    // A toplevel whose accessible also shows the window's self-drawn controls.
    widget_ = NewAccessibleWindowWidget(handle_);
    GtkWindow* gtk_window = GTK_WINDOW(widget_);
    gtk_window_set_decorated(gtk_window, params.caption ? TRUE : FALSE);
    gtk_widget_set_app_paintable(widget_, TRUE);
    gtk_window_set_title(gtk_window, WideToNarrow(params.title, CodePage::kAnsi).c_str());
    if (auto owner = LookupWindow(params.owner)) {
      if (GtkNativeWindow* native = NativeOf(owner))
        gtk_window_set_transient_for(gtk_window, GTK_WINDOW(native->widget_));
    }
    if (params.modal_box) {
      // A box is a dialog to the window manager and modal for its owner. Only the hint is set:
      // GTK's own modality would take the input of every other window of the process too,
      // where a box takes only its owner's.
      gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_DIALOG);
      g_signal_connect_after(widget_, "realize", G_CALLBACK(&OnBoxRealized), nullptr);
    }
    const RECT& r = params.rect;
    gtk_window_move(gtk_window, r.left, r.top);
    gtk_window_resize(gtk_window, std::max(1, static_cast<int>(r.right - r.left)),
                      std::max(1, static_cast<int>(r.bottom - r.top)));
    if (layered_) {
      GdkScreen* screen = gtk_widget_get_screen(widget_);
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget_, visual);
      gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_UTILITY);
      // A picture of a shadow, nothing a screen reader should offer: GTK leaves redundant
      // objects out of the application's windows.
      atk_object_set_role(gtk_widget_get_accessible(widget_), ATK_ROLE_REDUNDANT_OBJECT);
      gtk_window_set_accept_focus(gtk_window, FALSE);
      gtk_window_set_focus_on_map(gtk_window, FALSE);
      gtk_window_set_skip_taskbar_hint(gtk_window, TRUE);
      gtk_window_set_skip_pager_hint(gtk_window, TRUE);
      // Clicks go to whatever is below the shadow (GTK keeps the shape across realize and map).
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(widget_, empty);
      cairo_region_destroy(empty);
      composited_handler_ =
          g_signal_connect(screen, "composited-changed", G_CALLBACK(&OnCompositedChanged), HandleData(handle_));
    } else {
      gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                         GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK);
      g_signal_connect(widget_, "button-press-event", G_CALLBACK(&OnButtonPress), HandleData(handle_));
      g_signal_connect(widget_, "button-release-event", G_CALLBACK(&OnButtonRelease), HandleData(handle_));
      g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(&OnMotion), HandleData(handle_));
      g_signal_connect(widget_, "key-press-event", G_CALLBACK(&OnKeyPress), HandleData(handle_));
      g_signal_connect(widget_, "window-state-event", G_CALLBACK(&OnWindowState), HandleData(handle_));
    }
    g_signal_connect(widget_, "draw", G_CALLBACK(&OnDraw), HandleData(handle_));
    g_signal_connect(widget_, "delete-event", G_CALLBACK(&OnDelete), HandleData(handle_));
    g_signal_connect(widget_, "configure-event", G_CALLBACK(&OnConfigure), HandleData(handle_));
  }

  ~GtkNativeWindow() override {
    AssertGdkThread();
    if (composited_handler_ != 0) g_signal_handler_disconnect(gtk_widget_get_screen(widget_), composited_handler_);
    gtk_widget_destroy(widget_);
  }

  void SetGeometry(const RECT& rect) override {
    AssertGdkThread();
    gtk_window_move(GTK_WINDOW(widget_), rect.left, rect.top);
    gtk_window_resize(GTK_WINDOW(widget_), std::max(1, static_cast<int>(rect.right - rect.left)),
                      std::max(1, static_cast<int>(rect.bottom - rect.top)));
  }

  void SetVisible(bool visible) override {
    AssertGdkThread();
    wanted_visible_ = visible;
    ApplyVisibility();
  }

  void Iconify() override { gtk_window_iconify(GTK_WINDOW(widget_)); }
  void Deiconify() override { gtk_window_deiconify(GTK_WINDOW(widget_)); }
  void SetTitle(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(widget_), title.c_str()); }

  void SetIcon(const Bitmap* icon) override {
    if (icon == nullptr || icon->width() == 0 || icon->height() == 0) {
      gtk_window_set_icon(GTK_WINDOW(widget_), nullptr);
      return;
    }
    Bitmap copy(*icon);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(SurfaceForDrawing(copy), 0, 0, copy.width(), copy.height());
    gtk_window_set_icon(GTK_WINDOW(widget_), pixbuf);
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }

  void BeginMoveDrag(POINT screen_point) override {
    if (!gtk_widget_get_mapped(widget_)) return;
    gtk_window_begin_move_drag(GTK_WINDOW(widget_), 1, screen_point.x, screen_point.y, last_press_time_);
  }

  void Present() override {
    AssertGdkThread();
    gtk_widget_queue_draw(widget_);
  }

  // Layered windows stay off screen without a compositing manager: their transparent pixels
  // would show black there.
  void ApplyVisibility() {
    const bool show = wanted_visible_ && (!layered_ || gdk_screen_is_composited(gtk_widget_get_screen(widget_)));
    if (show == gtk_widget_get_visible(widget_)) return;
    if (show) {
      gtk_widget_show(widget_);
    } else {
      gtk_widget_hide(widget_);
    }
  }

  GtkWidget* widget() const { return widget_; }

 private:
  static void OnCompositedChanged(GdkScreen*, gpointer data) {
    if (auto window = WindowOf(data)) {
      if (GtkNativeWindow* native = NativeOf(window)) native->ApplyVisibility();
    }
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto window = WindowOf(data);
    if (!window) return TRUE;
    std::lock_guard<std::mutex> lock(window->buffer_mutex);
    const Bitmap* picture = window->layered ? window->layered_bitmap.get() : &window->back_buffer();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (picture != nullptr && picture->width() > 0 && picture->height() > 0) {
      // A scaled window's frame is in design units: it is scaled here, at the last moment.
      PaintWindowFrame(cr, *picture, window->layered ? 96 : window->frame_dpi.load());
    } else {
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
      cairo_paint(cr);
    }
    return TRUE;
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A second or third click of a double click arrives as another GDK_BUTTON_PRESS too.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return TRUE;
    auto window = WindowOf(data);
    if (!window) return TRUE;
    if (GtkNativeWindow* native = NativeOf(window)) native->last_press_time_ = event->time;
    window->NativeMouse(WM_LBUTTONDOWN, static_cast<int>(floor(event->x)), static_cast<int>(floor(event->y)), true);
    return TRUE;
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != 1) return TRUE;
    if (auto window = WindowOf(data)) {
      window->NativeMouse(WM_LBUTTONUP, static_cast<int>(floor(event->x)), static_cast<int>(floor(event->y)), false);
    }
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    if (auto window = WindowOf(data)) {
      window->NativeMouse(WM_MOUSEMOVE, static_cast<int>(floor(event->x)), static_cast<int>(floor(event->y)),
                          (event->state & GDK_BUTTON1_MASK) != 0);
    }
    return TRUE;
  }

  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto window = WindowOf(data);
    if (!window) return TRUE;
    const bool alt = (event->state & GDK_MOD1_MASK) != 0;
    const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
    // A native text field with the keyboard keeps what it types and moves with: its own keys.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    const bool editing = focus != nullptr && GTK_IS_EDITABLE(focus);
    switch (event->keyval) {
      case GDK_KEY_Escape:
        window->NativeKey(VK_ESCAPE, alt, shift);
        return TRUE;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        window->NativeKey(VK_RETURN, alt, shift);
        return TRUE;
      case GDK_KEY_F4:
        window->NativeKey(VK_F4, alt, shift);
        return TRUE;
      case GDK_KEY_Tab:
      case GDK_KEY_KP_Tab:
      case GDK_KEY_ISO_Left_Tab:
        // A dialog of native widgets leaves Tab to GTK's own focus chain.
        return window->NativeKey(VK_TAB, alt, shift || event->keyval == GDK_KEY_ISO_Left_Tab) ? TRUE : FALSE;
      case GDK_KEY_space:
      case GDK_KEY_KP_Space:
        if (editing) return FALSE;
        return window->NativeKey(VK_SPACE, alt, shift) ? TRUE : FALSE;
      case GDK_KEY_Left:
      case GDK_KEY_Up:
      case GDK_KEY_Right:
      case GDK_KEY_Down: {
        if (editing) return FALSE;
        constexpr struct {
          guint keyval;
          WPARAM key;
        } kArrows[] = {
            {GDK_KEY_Left, VK_LEFT}, {GDK_KEY_Up, VK_UP}, {GDK_KEY_Right, VK_RIGHT}, {GDK_KEY_Down, VK_DOWN}};
        for (const auto& arrow : kArrows) {
          if (arrow.keyval == event->keyval) return window->NativeKey(arrow.key, alt, shift) ? TRUE : FALSE;
        }
        return FALSE;
      }
      default:
        return FALSE;
    }
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    if (auto window = WindowOf(data)) window->NativeCloseRequest();
    return TRUE;  // the window's procedure decides; GTK must not destroy it
  }

  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto window = WindowOf(data);
    if (!window) return FALSE;
    int x = event->x;
    int y = event->y;
    if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) gdk_window_get_origin(gdk_window, &x, &y);
    window->NativeMoved(x, y);
    if (!window->layered) window->NativeResized(event->width, event->height);
    return FALSE;
  }

  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if (!(event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
    if (auto window = WindowOf(data))
      window->NativeIconified((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    return FALSE;
  }

  HWND handle_;
  bool layered_;
  GtkWidget* widget_ = nullptr;
  gulong composited_handler_ = 0;
  bool wanted_visible_ = false;
  guint32 last_press_time_ = GDK_CURRENT_TIME;
};

GtkNativeWindow* NativeOf(const std::shared_ptr<Window>& window) {
  return window ? static_cast<GtkNativeWindow*>(window->native.get()) : nullptr;
}

}  // namespace

bool OpenDisplay() {
  // The windows are placed by position (the shadow follows its window): X11, also under a
  // Wayland session through XWayland. Screen readers reach the windows through the
  // accessibility bus, which the session bus starts; without a session bus there is none, and
  // GTK is not left to warn about it.
  gdk_set_allowed_backends("x11");
  const char* session_bus = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (session_bus == nullptr || *session_bus == '\0') setenv("NO_AT_BRIDGE", "1", 0);
  // As root, the bridge would put the windows on the accessibility bus of whoever's session bus
  // we were given (sudo -E keeps a user's), where their programs could press our buttons: it
  // stays off unless that bus is root's own. Only for GTK's start, where the bridge is
  // decided: the programs we start later keep the variable as it was.
  const bool bridge_kept_off = session_bus != nullptr && *session_bus != '\0' &&
                               !AccessibilityBridgeAllowed(session_bus, static_cast<unsigned>(geteuid()));
  const char* no_bridge = getenv("NO_AT_BRIDGE");
  const std::string no_bridge_before = no_bridge != nullptr ? no_bridge : "";
  const bool had_no_bridge = no_bridge != nullptr;
  if (bridge_kept_off) setenv("NO_AT_BRIDGE", "1", 1);
  const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
  if (bridge_kept_off) {
    if (had_no_bridge) {
      setenv("NO_AT_BRIDGE", no_bridge_before.c_str(), 1);
    } else {
      unsetenv("NO_AT_BRIDGE");
    }
  }
  if (!opened) return false;
  ReadScreenFacts();
  // Read again when the display changes: monitors, screen size, compositing manager, and the
  // DPI (GTK sets the screen's resolution from the gtk-xft-dpi setting before notifying).
  if (GdkScreen* screen = gdk_screen_get_default()) {
    for (const char* signal : {"size-changed", "monitors-changed", "composited-changed"})
      g_signal_connect(screen, signal, G_CALLBACK(&OnScreenChanged), nullptr);
  }
  if (GdkDisplay* display = gdk_display_get_default()) {
    for (const char* signal : {"monitor-added", "monitor-removed"})
      g_signal_connect(display, signal, G_CALLBACK(&OnMonitorsChanged), nullptr);
  }
  if (GtkSettings* settings = gtk_settings_get_default())
    g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(&OnSettingChanged), nullptr);
  return true;
}

SIZE NativeScreenSize() { return SIZE{g_screen_width.load(), g_screen_height.load()}; }

RECT NativeWorkArea() { return RECT{g_work_left.load(), g_work_top.load(), g_work_right.load(), g_work_bottom.load()}; }

int NativeScreenDpi() { return g_screen_dpi.load(); }

bool NativeScreenComposited() { return g_screen_composited.load(); }

std::unique_ptr<NativeWindow> CreateNativeWindow(Window& window, const WindowCreateParams& params) {
  return std::make_unique<GtkNativeWindow>(window, params);
}

namespace {

// What an open plain message box answers to: the waiting thread's result and the owner it holds
// disabled. Freed with the box's response handler.
struct PlainBox {
  std::shared_ptr<ModalWaiter> waiter;
  HWND owner;
  UINT buttons;
};

int AnswerOf(gint response, UINT buttons) {
  switch (response) {
    case GTK_RESPONSE_YES:
      return IDYES;
    case GTK_RESPONSE_NO:
      return IDNO;
    case GTK_RESPONSE_CANCEL:
      return IDCANCEL;
    case GTK_RESPONSE_OK:
      return IDOK;
    default:
      // Closed without an answer: what Escape answers on Windows.
      return buttons == MB_OK ? IDOK : (buttons == MB_YESNO ? IDNO : IDCANCEL);
  }
}

void OnPlainBoxResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* box = static_cast<PlainBox*>(data);
  EnableOwner(box->owner);
  FulfilModal(*box->waiter, AnswerOf(response, box->buttons));
  // Frees box (the handler's data) with the dialog.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
  const std::string message = WideToNarrow(text, CodePage::kAnsi);
  const std::string title = WideToNarrow(caption, CodePage::kAnsi);
  const UINT buttons = flags & 0x0F;
  const int no_answer = AnswerOf(GTK_RESPONSE_DELETE_EVENT, buttons);
  if (!HasDisplay()) {
    fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    return buttons == MB_YESNO ? IDYES : IDOK;
  }
  GtkMessageType type = GTK_MESSAGE_INFO;
  if ((flags & 0xF0) == MB_ICONERROR) type = GTK_MESSAGE_ERROR;
  if ((flags & 0xF0) == MB_ICONWARNING) type = GTK_MESSAGE_WARNING;
  GtkButtonsType gtk_buttons = GTK_BUTTONS_OK;
  if (buttons == MB_OKCANCEL) gtk_buttons = GTK_BUTTONS_OK_CANCEL;
  if (buttons == MB_YESNO) gtk_buttons = GTK_BUTTONS_YES_NO;
  // The box belongs to the GUI thread like every window, but runs no loop of its own there (a
  // box another thread opens meanwhile stays independent of it), and it is modal for its owner
  // only: GTK's modality would take the input of every window of the process.
  auto waiter = NewModalWaiter();
  const bool shown = RunOnGuiThreadAndWait([&] {
    AssertGdkThread();
    GtkWindow* parent = nullptr;
    if (auto window = LookupWindow(owner)) {
      if (GtkNativeWindow* native = NativeOf(window)) parent = GTK_WINDOW(native->widget());
    }
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(0), type, gtk_buttons, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    DisableOwner(owner);
    g_signal_connect_data(dialog, "response", G_CALLBACK(&OnPlainBoxResponse), new PlainBox{waiter, owner, buttons},
                          [](gpointer data, GClosure*) { delete static_cast<PlainBox*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
  });
  LRESULT answer = no_answer;
  if (!shown || !AwaitModal(*waiter, &answer)) return no_answer;
  return static_cast<int>(answer);
}

}  // namespace platform
