// Inside the platform layer: tells the desktop's accessibility objects of a window that its
// published nodes changed (any thread; the objects are updated on the GUI thread).
#pragma once

#include <vector>

#include "platform/accessibility.h"

typedef struct _GtkWidget GtkWidget;

namespace platform {

void NotifyAccessibleTreeChanged(HWND window, std::vector<AccessibleNode> previous, std::vector<AccessibleNode> now);

// A new top-level GTK window whose accessible shows the nodes published for handle (GUI
// thread, with a display).
GtkWidget* NewAccessibleWindowWidget(HWND handle);

}  // namespace platform
