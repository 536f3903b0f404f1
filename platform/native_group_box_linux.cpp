#include <assert.h>
#include <gtk/gtk.h>

#include "platform/codepage.h"
#include "platform/gtk_child_layer.h"
#include "platform/gui_window.h"
#include "platform/native_group_box.h"

namespace platform {
namespace {

// The frame's own window shows the dialog's face colour (COLOR_BTNFACE, what the dialog under
// it paints) inside and around the border; GTK leaves a child window's background unpainted.
constexpr double kFace = 0xF0 / 255.0;

gboolean PaintFace(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, kFace, kFace, kFace);
  cairo_paint(cr);
  return FALSE;  // the frame draws over it
}

class GroupBox : public NativeGroupBox {
 public:
  GroupBox(HWND owner, const RECT& rect, const std::wstring& text) : text_(text), rect_(rect) {
    if (!HasDisplay()) return;
    assert(IsGuiThread());
    frame_ = gtk_frame_new(WideToNarrow(text, CodePage::kAnsi).c_str());
    box_ = PlaceNativeChild(owner, rect, frame_);
    if (box_ == nullptr) {
      g_object_ref_sink(frame_);
      g_object_unref(frame_);
      frame_ = nullptr;
      return;
    }
    g_signal_connect(box_, "draw", G_CALLBACK(&PaintFace), nullptr);
    g_signal_connect(box_, "destroy", G_CALLBACK(&OnBoxDestroyed), this);
    gtk_widget_show(box_);
  }

  ~GroupBox() override {
    if (box_ == nullptr) return;
    if (frame_ != nullptr) gtk_widget_destroy(box_);
    g_object_unref(box_);
  }

  const std::wstring& text() const override { return text_; }
  const RECT& rect() const override { return rect_; }
  bool IsOnScreen() const override { return frame_ != nullptr; }

 private:
  static void OnBoxDestroyed(GtkWidget*, gpointer data) { static_cast<GroupBox*>(data)->frame_ = nullptr; }

  std::wstring text_;
  RECT rect_;
  GtkWidget* frame_ = nullptr;
  GtkWidget* box_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeGroupBox> CreateNativeGroupBox(HWND owner, const RECT& rect, const std::wstring& text) {
  if (!IsWindow(owner)) return nullptr;
  return std::make_unique<GroupBox>(owner, rect, text);
}

}  // namespace platform
