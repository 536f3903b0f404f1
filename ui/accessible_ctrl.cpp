/*
 * Turns skinned controls into the node list a window publishes for screen readers.
 * DescribeAccessible gathers one control's role, name, states, bounds, value and click command
 * into a node. PublishAccessibleControls describes the window's items and its title-bar items and
 * drops those that are null or not visible. It marks the focused item, lets the owner amend each
 * node, orders the nodes and resolves the relations between them into indices before handing the
 * list to the platform.
 */
#include "ui/accessible_ctrl.h"

#include <algorithm>

namespace ui {

// Each field comes from one virtual reader. GetClickCommand decides clickable and also writes the
// command's parameters into the node.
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
                               const std::vector<const AccessibleCtrl*>& title_bar, const AccessibleCtrl* focused,
                               const AccessibleExtras& extras) {
  struct Entry {
    const AccessibleCtrl* item;
    platform::AccessibleNode node;
  };
  // Nodes are amended after the focus bit is set, so amend sees the final state and may still
  // change it.
  auto describe = [&](const std::vector<const AccessibleCtrl*>& list) {
    std::vector<Entry> entries;
    for (const AccessibleCtrl* item : list) {
      if (item == nullptr) continue;
      platform::AccessibleNode node = item->DescribeAccessible();
      if ((node.states & platform::kAccessibleVisible) == 0) continue;
      if (item == focused) node.states |= platform::kAccessibleFocused;
      if (extras.amend) extras.amend(*item, node);
      entries.push_back(Entry{item, std::move(node)});
    }
    return entries;
  };
  std::vector<Entry> entries = describe(items);
  // stable_sort orders by top, then by left, and keeps the given order where both are equal. For
  // tops and lefts (40,200), (40,50) and (10,300), the result is (10,300), (40,50), (40,200).
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.node.bounds.top != b.node.bounds.top ? a.node.bounds.top < b.node.bounds.top
                                                  : a.node.bounds.left < b.node.bounds.left;
  });
  std::vector<Entry> bar = describe(title_bar);
  std::stable_sort(bar.begin(), bar.end(),
                   [](const Entry& a, const Entry& b) { return a.node.bounds.left < b.node.bounds.left; });
  // The title-bar items are sorted by left only and always follow the window's items.
  entries.insert(entries.end(), bar.begin(), bar.end());
  // Relations name the nodes by their place in the publication.
  auto index_of = [&entries](const AccessibleCtrl* item) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].item == item) return static_cast<int>(i);
    }
    return -1;
  };
  // Relations can only be resolved now, because they name final positions. A pair whose item or
  // other was dropped as hidden or null gets index -1 and is skipped. labelled_by adds one index
  // per pair. For described_by, a later pair for the same item replaces an earlier one.
  for (const auto& [item, other] : extras.labelled_by) {
    const int from = index_of(item);
    const int to = index_of(other);
    if (from >= 0 && to >= 0) entries[static_cast<std::size_t>(from)].node.labelled_by.push_back(to);
  }
  for (const auto& [item, other] : extras.described_by) {
    const int from = index_of(item);
    const int to = index_of(other);
    if (from >= 0 && to >= 0) entries[static_cast<std::size_t>(from)].node.described_by = to;
  }
  std::vector<platform::AccessibleNode> nodes;
  nodes.reserve(entries.size());
  for (Entry& entry : entries) nodes.push_back(std::move(entry.node));
  platform::PublishAccessibleTree(window, std::move(nodes));
}

}  // namespace ui
