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

// How screen readers hear a node's changes when the focus is elsewhere.
enum class AccessibleLive {
  kOff,     // only when the user goes to it
  kPolite,  // a live region: its new text is read once the reader is done speaking
};

// What a window is to screen readers.
enum class AccessibleWindowRole {
  kFrame,   // an application window
  kDialog,  // a modal box with controls of its own
  kAlert,   // a modal box that asks or tells one thing (its message is read with it)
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
  // Read after the name (the failure's text on the button that retries).
  std::wstring description;
  AccessibleLive live = AccessibleLive::kOff;
  // False: a change of the name is taken without a word (a countdown that says only some of its
  // seconds); whoever reads the node later reads the new name.
  bool announce_name = true;
  // Other nodes of the same publication, by index: those whose text is part of this node's name
  // (a check box whose sentence a link continues), and the one whose text describes it.
  std::vector<int> labelled_by;
  int described_by = -1;
  // This label names the window's native text field (its name and a label relation).
  bool labels_text_field = false;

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
// What the window is to screen readers (kept until the window goes; default kFrame) and, for a
// box, its message, read after its title when it opens. Set before the window is shown.
void SetAccessibleWindowRole(HWND window, AccessibleWindowRole role, const std::wstring& message);
AccessibleWindowRole GetAccessibleWindowRole(HWND window);
std::wstring GetAccessibleWindowMessage(HWND window);

// The action a screen reader takes on node index: posts the node's click command. False when
// the node does not exist, takes no clicks or is not sensitive, or when the window is disabled
// (a modal box it owns is open): a screen reader's click goes no further than the mouse's.
bool DoAccessibleClick(HWND window, std::size_t index);

}  // namespace platform
