// Inside the platform layer: tells the desktop's accessibility objects of a window that its
// published nodes changed or that the window was disabled or enabled (any thread; the objects
// are updated on the GUI thread, through the layer's task queue).
#pragma once

#include <vector>

#include "platform/accessibility.h"

typedef struct _GtkWidget GtkWidget;

namespace platform {

void NotifyAccessibleTreeChanged(HWND window, std::vector<AccessibleNode> previous, std::vector<AccessibleNode> now);

// DoAccessibleClick for an object that stands for held: clicks only while the window still
// publishes that control (same role and command) at index. Any thread.
bool ClickAccessibleNode(HWND window, std::size_t index, const AccessibleNode* held);

// The window was disabled or enabled again (a modal box it owns opened or ended): its node
// objects announce their sensitive and enabled states as they now are. Any thread.
void NotifyAccessibleWindowEnabled(HWND window);

// A new top-level GTK window whose accessible shows the nodes published for handle (GUI
// thread, with a display).
GtkWidget* NewAccessibleWindowWidget(HWND handle);

}  // namespace platform
