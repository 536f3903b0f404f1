#include <gtk/gtk.h>

#include <atomic>

#include "platform/cairo_surface.h"
#include "platform/codepage.h"
#include "platform/gtk_child_layer.h"
#include "platform/gui_window.h"
#include "platform/gui_window_state.h"
#include "platform/native_edit.h"

namespace platform {
namespace {

class Edit : public NativeEdit {
 public:
  Edit(HWND owner, const RECT& rect, const Font* font) : owner_(owner), rect_(rect) {
    if (!HasDisplay()) return;
    RunOnGuiThreadAndWait([&] { CreateWidgets(font); });
  }

  ~Edit() override {
    if (box_ == nullptr) return;
    RunOnGuiThreadAndWait([this] {
      // The owner may already have destroyed its widgets (and ours with them).
      if (entry_ != nullptr) gtk_widget_destroy(box_);
      g_object_unref(box_);
    });
  }

  void SetText(const std::wstring& text) override {
    text_ = text;
    OnGui([this] { gtk_entry_set_text(GTK_ENTRY(entry_), WideToNarrow(text_, CodePage::kAnsi).c_str()); });
  }

  std::wstring GetText() const override {
    if (box_ == nullptr) return text_;
    std::wstring text;
    RunOnGuiThreadAndWait([&] {
      text = entry_ != nullptr ? NarrowToWide(gtk_entry_get_text(GTK_ENTRY(entry_)), CodePage::kAnsi) : text_;
    });
    return text;
  }

  void SetVisible(bool visible) override {
    visible_ = visible;
    if (!visible) Unfocus();
    OnGui([this] { gtk_widget_set_visible(box_, visible_); });
  }
  bool IsVisible() const override { return visible_; }

  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    if (!enabled) Unfocus();
    OnGui([this] { gtk_widget_set_sensitive(entry_, enabled_); });
  }
  bool IsEnabled() const override { return enabled_; }

  RECT GetRect() const override { return rect_; }
  bool IsOnScreen() const override { return entry_ != nullptr; }

  void Focus() override {
    if (!visible_ || !enabled_) return;
    if (box_ == nullptr) {
      focused_.store(true);
      return;
    }
    // The flag follows GTK's focus (OnIsFocus), whatever moved it.
    OnGui([this] { gtk_widget_grab_focus(entry_); });
  }

  void Unfocus() override {
    if (box_ == nullptr) {
      focused_.store(false);
      return;
    }
    OnGui([this] {
      GtkWidget* toplevel = gtk_widget_get_toplevel(entry_);
      if (gtk_widget_is_focus(entry_) && GTK_IS_WINDOW(toplevel)) gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
    });
  }

  bool HasFocus() const override { return focused_.load(); }

 private:
  void CreateWidgets(const Font* font) {
    entry_ = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(entry_), TRUE);
    // The box's rectangle decides its height: no theme minimum, little padding.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "entry { min-height: 0; padding-top: 0; padding-bottom: 0; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // The owner's frame may be shown scaled: the box sits where the frame shows its rectangle,
    // with the font grown alike.
    const int dpi = GetWindowFrameDpi(owner_);
    const auto scaled = [dpi](long value) { return static_cast<int>(static_cast<long long>(value) * dpi / 96); };
    if (font != nullptr) {
      PangoFontDescription* description = pango_font_description_copy(font->description().description);
      if (dpi != 96) {
        const gint size = pango_font_description_get_size(description);
        const gint grown = static_cast<gint>(static_cast<long long>(size) * dpi / 96);
        if (pango_font_description_get_size_is_absolute(description)) {
          pango_font_description_set_absolute_size(description, grown);
        } else {
          pango_font_description_set_size(description, grown);
        }
      }
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_widget_override_font(entry_, description);
      G_GNUC_END_IGNORE_DEPRECATIONS
      pango_font_description_free(description);
    }
    // An entry asks for a minimum width of a few characters; the box decides its size.
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 1);
    box_ = PlaceNativeChild(
        owner_, RECT{scaled(rect_.left), scaled(rect_.top), scaled(rect_.right), scaled(rect_.bottom)}, entry_);
    if (box_ == nullptr) {
      g_object_ref_sink(entry_);
      g_object_unref(entry_);
      entry_ = nullptr;
      return;
    }
    g_signal_connect(box_, "destroy", G_CALLBACK(&OnBoxDestroyed), this);
    // Whether the entry is its window's focus widget: GTK tells it on every change, by key or by
    // click (has-focus would also follow the window's activation, which is not ours to track).
    g_signal_connect(entry_, "notify::is-focus", G_CALLBACK(&OnIsFocus), this);
  }

  static void OnIsFocus(GtkWidget* entry, GParamSpec*, gpointer data) {
    const bool focused = gtk_widget_is_focus(entry) != FALSE;
    static_cast<Edit*>(data)->focused_.store(focused);
    // GTK selects the whole text when the box takes the focus and leaves it highlighted when the
    // box loses it: a second mark beside the ring. Leaving the box leaves its text plain, the
    // caret where it was.
    if (!focused) {
      const gint position = gtk_editable_get_position(GTK_EDITABLE(entry));
      gtk_editable_select_region(GTK_EDITABLE(entry), position, position);
    }
  }

  // The box goes with its window: what it showed last stays readable. (The box is told before
  // its entry, which has lost its text by the time it is told itself.)
  static void OnBoxDestroyed(GtkWidget*, gpointer data) {
    auto* edit = static_cast<Edit*>(data);
    if (edit->entry_ == nullptr) return;
    edit->text_ = NarrowToWide(gtk_entry_get_text(GTK_ENTRY(edit->entry_)), CodePage::kAnsi);
    g_signal_handlers_disconnect_by_data(edit->entry_, edit);
    edit->entry_ = nullptr;
    edit->focused_.store(false);
  }

  template <typename Fn>
  void OnGui(Fn&& fn) {
    if (box_ == nullptr) return;
    RunOnGuiThreadAndWait([&] {
      if (entry_ != nullptr) fn();
    });
  }

  HWND owner_;
  RECT rect_;
  std::wstring text_;  // the text while no widget shows it
  bool visible_ = false;
  bool enabled_ = true;
  std::atomic<bool> focused_{false};  // the entry is the window's focus widget
  GtkWidget* box_ = nullptr;
  GtkWidget* entry_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeEdit> CreateNativeEdit(HWND owner, const RECT& rect, const Font* font) {
  if (!IsWindow(owner)) return nullptr;
  return std::make_unique<Edit>(owner, rect, font);
}

}  // namespace platform
