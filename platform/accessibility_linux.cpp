// The published accessibility nodes of each window, kept for the accessibility objects (and
// the tests) to read. The desktop's side (ATK) is told of each change on the GUI thread.
#include <map>
#include <mutex>
#include <utility>

#include "platform/accessibility.h"
#include "platform/accessibility_notify.h"
#include "platform/gui_window.h"

namespace platform {
namespace {

struct TreeStore {
  std::mutex mutex;
  std::map<HWND, std::vector<AccessibleNode>> trees;
  struct WindowFacts {
    AccessibleWindowRole role = AccessibleWindowRole::kFrame;
    std::wstring message;
  };
  std::map<HWND, WindowFacts> windows;
};

// Never destroyed: paint threads may still publish while the process exits.
TreeStore& Store() {
  static auto* store = new TreeStore;
  return *store;
}

}  // namespace

bool AccessibleNode::operator==(const AccessibleNode& other) const {
  return role == other.role && name == other.name && states == other.states && bounds.left == other.bounds.left &&
         bounds.top == other.bounds.top && bounds.right == other.bounds.right && bounds.bottom == other.bounds.bottom &&
         value == other.value && clickable == other.clickable && click_wparam == other.click_wparam &&
         click_lparam == other.click_lparam && description == other.description && live == other.live &&
         announce_name == other.announce_name && labelled_by == other.labelled_by &&
         described_by == other.described_by && labels_text_field == other.labels_text_field;
}

void PublishAccessibleTree(HWND window, std::vector<AccessibleNode> nodes) {
  if (window == nullptr) return;
  std::vector<AccessibleNode> previous;
  {
    TreeStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    // A window that has gone keeps no nodes: its tree was forgotten as it went, and a painter
    // that publishes once more must not bring it back.
    if (!IsWindow(window)) return;
    auto& current = store.trees[window];
    if (current == nodes) return;
    previous = std::exchange(current, nodes);
  }
  NotifyAccessibleTreeChanged(window, std::move(previous), std::move(nodes));
}

std::vector<AccessibleNode> GetAccessibleTree(HWND window) {
  TreeStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  auto it = store.trees.find(window);
  return it == store.trees.end() ? std::vector<AccessibleNode>{} : it->second;
}

void ForgetAccessibleTree(HWND window) {
  TreeStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.trees.erase(window);
  store.windows.erase(window);
}

void SetAccessibleWindowRole(HWND window, AccessibleWindowRole role, const std::wstring& message) {
  if (window == nullptr) return;
  TreeStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.windows[window] = TreeStore::WindowFacts{role, message};
}

AccessibleWindowRole GetAccessibleWindowRole(HWND window) {
  TreeStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  auto it = store.windows.find(window);
  return it == store.windows.end() ? AccessibleWindowRole::kFrame : it->second.role;
}

std::wstring GetAccessibleWindowMessage(HWND window) {
  TreeStore& store = Store();
  std::lock_guard<std::mutex> lock(store.mutex);
  auto it = store.windows.find(window);
  return it == store.windows.end() ? std::wstring() : it->second.message;
}

bool ClickAccessibleNode(HWND window, std::size_t index, const AccessibleNode* held) {
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  {
    TreeStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    auto it = store.trees.find(window);
    if (it == store.trees.end() || index >= it->second.size()) return false;
    const AccessibleNode& node = it->second[index];
    if (!node.clickable || (node.states & kAccessibleSensitive) == 0) return false;
    // An object a screen reader still holds clicks only the control it stands for: once the
    // window publishes another control at its place, it clicks nothing.
    if (held != nullptr && (held->role != node.role || !held->clickable || held->click_wparam != node.click_wparam ||
                            held->click_lparam != node.click_lparam)) {
      return false;
    }
    wparam = node.click_wparam;
    lparam = node.click_lparam;
  }
  // A window under a modal box takes no input: neither does it take a screen reader's click.
  if (!IsWindowEnabled(window)) return false;
  // Posted: a screen reader's request must not wait for what the click starts (a box).
  return PostMessage(window, WM_COMMAND, wparam, lparam);
}

bool DoAccessibleClick(HWND window, std::size_t index) { return ClickAccessibleNode(window, index, nullptr); }

}  // namespace platform
