// What a window's self-drawn controls are, for screen readers: a dialog that draws its own
// controls publishes one node per control (role, name, states, bounds, value and the command a
// click sends), and the platform shows them to the desktop's accessibility stack as the
// window's children, announcing what changed since the last publication. The window itself is
// a frame named by its title.
//
// Threads: any thread may publish or read (a paint thread publishes after each frame); the
// accessibility objects are served on the GUI thread. Without a display the nodes are only kept
// (tests read them back).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui_types.h"

namespace platform {

enum class AccessibleRole {
  kLabel,    // a text that changes nothing when clicked
  kPicture,  // a picture without text
  kPushButton,
  kCheckBox,
  kLink,
  kProgressBar,  // value 0 to 100
};

// State bits of a node.
inline constexpr std::uint32_t kAccessibleFocusable = 1u << 0;
inline constexpr std::uint32_t kAccessibleFocused = 1u << 1;
inline constexpr std::uint32_t kAccessibleChecked = 1u << 2;
inline constexpr std::uint32_t kAccessibleSensitive = 1u << 3;  // enabled
inline constexpr std::uint32_t kAccessibleVisible = 1u << 4;    // shown (hidden nodes are not published)

struct AccessibleNode {
  AccessibleRole role = AccessibleRole::kLabel;
  std::wstring name;
  std::uint32_t states = 0;
  RECT bounds{};   // client coordinates in the window's design units
  int value = -1;  // progress bars: 0 to 100
  // What the "click" action does: WM_COMMAND (click_wparam, click_lparam) posted to the window.
  bool clickable = false;
  WPARAM click_wparam = 0;
  LPARAM click_lparam = 0;

  bool operator==(const AccessibleNode& other) const;
};

// Replaces the window's nodes (in reading order). Changes are announced: a new set of roles as
// changed children, a changed name or text, a changed progress value, a changed state.
void PublishAccessibleTree(HWND window, std::vector<AccessibleNode> nodes);
// The nodes last published for the window (empty for a window that published none).
std::vector<AccessibleNode> GetAccessibleTree(HWND window);
// Forgets the window's nodes (DestroyWindow does, as the window goes; later publications for
// the window are dropped).
void ForgetAccessibleTree(HWND window);
// The action a screen reader takes on node index: posts the node's click command. False when
// the node does not exist, takes no clicks or is not sensitive, or when the window is disabled
// (a modal box it owns is open): a screen reader's click goes no further than the mouse's.
bool DoAccessibleClick(HWND window, std::size_t index);

}  // namespace platform
