/*
 * Finds the GTK toplevel behind a window handle and embeds native child widgets in it.
 * GtkToplevelOf scans every toplevel for a signal handler whose data is the handle;
 * PlaceNativeChild wraps the child in an event box that gets its own native GDK window on realize
 * and puts it on a GtkFixed layer, created on first use as the toplevel's only child.
 */
#include "platform/gtk_child_layer.h"

#include <algorithm>

namespace platform {
namespace {

GtkWidget* FixedLayerOf(GtkWidget* toplevel) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(toplevel));
  if (child == nullptr) {
    child = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(toplevel), child);
    gtk_widget_show(child);
  }
  // A toplevel that already holds some other child that is not a GtkFixed gives no layer, and
  // placement then fails.
  return GTK_IS_FIXED(child) ? child : nullptr;
}

void MakeNative(GtkWidget* widget, gpointer) {
  if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_ensure_native(window);
}

}  // namespace

GtkWidget* GtkToplevelOf(HWND owner) {
  // The native side of a window passes its handle as its signal handlers' data.
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr && found == nullptr; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    // The first toplevel with a matching handler wins, and the loop stops there.
    if (g_signal_handler_find(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, owner) != 0) found = widget;
  }
  g_list_free(toplevels);
  return found;
}

GtkWidget* PlaceNativeChild(HWND owner, const RECT& rect, GtkWidget* child) {
  GtkWidget* toplevel = GtkToplevelOf(owner);
  if (toplevel == nullptr) return nullptr;
  GtkWidget* layer = FixedLayerOf(toplevel);
  if (layer == nullptr) return nullptr;
  GtkWidget* box = gtk_event_box_new();
  // Sinks the floating reference so the caller holds one of its own, released after
  // gtk_widget_destroy.
  g_object_ref_sink(box);
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
  g_signal_connect(box, "realize", G_CALLBACK(&MakeNative), nullptr);
  // An empty or inverted rectangle still gets a 1 by 1 size request.
  const int width = std::max(1, static_cast<int>(rect.right - rect.left));
  const int height = std::max(1, static_cast<int>(rect.bottom - rect.top));
  gtk_widget_set_size_request(child, width, height);
  gtk_widget_set_size_request(box, width, height);
  gtk_container_add(GTK_CONTAINER(box), child);
  gtk_widget_show_all(child);
  gtk_fixed_put(GTK_FIXED(layer), box, rect.left, rect.top);
  return box;
}

}  // namespace platform
