/*
 * Implements NativeButton with GTK. CreateNativeButton checks the owner and builds a Button; given
 * a display, the Button places a labelled GtkButton through PlaceNativeChild and turns its clicked
 * signal into a posted WM_COMMAND carrying the id. The box's destroy signal clears button_, so the
 * destructor destroys the box only while it still exists, and then releases its reference to it.
 */
#include <assert.h>
#include <gtk/gtk.h>

#include "platform/codepage.h"
#include "platform/gtk_child_layer.h"
#include "platform/gui_window.h"
#include "platform/native_button.h"

namespace platform {
namespace {

class Button : public NativeButton {
 public:
  Button(HWND owner, const RECT& rect, const std::wstring& text, int id) : owner_(owner), id_(id) {
    if (!HasDisplay()) return;
    assert(IsGuiThread());
    button_ = gtk_button_new_with_label(WideToNarrow(text, CodePage::kAnsi).c_str());
    g_signal_connect(button_, "clicked", G_CALLBACK(&OnClicked), this);
    box_ = PlaceNativeChild(owner, rect, button_);
    // When placing fails, the button has no parent and is still floating, so sinking and then
    // unreffing it frees it.
    if (box_ == nullptr) {
      g_object_ref_sink(button_);
      g_object_unref(button_);
      button_ = nullptr;
      return;
    }
    g_signal_connect(box_, "destroy", G_CALLBACK(&OnBoxDestroyed), this);
    gtk_widget_show(box_);
  }

  ~Button() override {
    if (box_ == nullptr) return;
    if (button_ != nullptr) gtk_widget_destroy(box_);
    g_object_unref(box_);
  }

  int id() const override { return id_; }
  bool IsOnScreen() const override { return button_ != nullptr; }

 private:
  static void OnClicked(GtkButton*, gpointer data) {
    auto* button = static_cast<Button*>(data);
    // Only the low 16 bits of the id reach the owner, as the low word of wParam.
    PostMessage(button->owner_, WM_COMMAND, MAKEWPARAM(static_cast<std::uint16_t>(button->id_), 0), 0);
  }
  static void OnBoxDestroyed(GtkWidget*, gpointer data) { static_cast<Button*>(data)->button_ = nullptr; }

  HWND owner_;
  int id_;
  GtkWidget* button_ = nullptr;
  GtkWidget* box_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeButton> CreateNativeButton(HWND owner, const RECT& rect, const std::wstring& text, int id) {
  if (!IsWindow(owner)) return nullptr;
  return std::make_unique<Button>(owner, rect, text, id);
}

}  // namespace platform
