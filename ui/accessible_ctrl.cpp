#include "ui/accessible_ctrl.h"

#include <algorithm>

namespace ui {

platform::AccessibleNode AccessibleCtrl::DescribeAccessible() const {
  platform::AccessibleNode node;
  node.role = GetAccessibleRole();
  node.name = GetAccessibleName();
  node.states = GetAccessibleStates();
  node.bounds = GetAccessibleBounds();
  node.value = GetAccessibleValue();
  node.clickable = GetClickCommand(&node.click_wparam, &node.click_lparam);
  return node;
}

void PublishAccessibleControls(HWND window, const std::vector<const AccessibleCtrl*>& items,
                               const std::vector<const AccessibleCtrl*>& title_bar, const AccessibleCtrl* focused) {
  auto describe = [focused](const std::vector<const AccessibleCtrl*>& list) {
    std::vector<platform::AccessibleNode> nodes;
    for (const AccessibleCtrl* item : list) {
      if (item == nullptr) continue;
      platform::AccessibleNode node = item->DescribeAccessible();
      if ((node.states & platform::kAccessibleVisible) == 0) continue;
      if (item == focused) node.states |= platform::kAccessibleFocused;
      nodes.push_back(std::move(node));
    }
    return nodes;
  };
  std::vector<platform::AccessibleNode> nodes = describe(items);
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const platform::AccessibleNode& a, const platform::AccessibleNode& b) {
                     return a.bounds.top != b.bounds.top ? a.bounds.top < b.bounds.top : a.bounds.left < b.bounds.left;
                   });
  std::vector<platform::AccessibleNode> bar = describe(title_bar);
  std::stable_sort(bar.begin(), bar.end(), [](const platform::AccessibleNode& a, const platform::AccessibleNode& b) {
    return a.bounds.left < b.bounds.left;
  });
  nodes.insert(nodes.end(), bar.begin(), bar.end());
  platform::PublishAccessibleTree(window, std::move(nodes));
}

}  // namespace ui
