// Internal to the Linux layer: where native child widgets of a window go. A window's own draw
// handler paints its back buffer and draws no children, so each child widget is put in an
// event box with a native X window of its own, placed on the toplevel's fixed layer.
#pragma once

#include <gtk/gtk.h>

#include "platform/gui_types.h"

namespace platform {

// The GTK toplevel of a window handle, or null (GUI thread).
GtkWidget* GtkToplevelOf(HWND owner);
// Puts child, in a native event box of rect's size, at rect of owner's client area; returns the
// box (a reference the caller owns and releases with gtk_widget_destroy and g_object_unref), or
// null when owner has no toplevel (GUI thread).
GtkWidget* PlaceNativeChild(HWND owner, const RECT& rect, GtkWidget* child);

}  // namespace platform
