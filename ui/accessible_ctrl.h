// AccessibleCtrl: how a skinned control describes itself to keyboard users and screen readers:
// its role, its name (the text it shows, or a name the owner gives a picture-only button from
// the string tables, in the window's language), its states, its bounds and a "click" that does
// what a mouse click does. Every CommonCtrl implements it; the owner adds the focus it keeps.
//
// Threads: called by the owner's GUI thread and by its paint thread under the owner's paint
// lock, like the control's other text and rectangle readers.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "ui/ui_types.h"

namespace ui {

using platform::AccessibleRole;

class AccessibleCtrl {
 public:
  virtual ~AccessibleCtrl() = default;

  virtual AccessibleRole GetAccessibleRole() const = 0;
  virtual std::wstring GetAccessibleName() const = 0;
  // platform::kAccessible* bits except kAccessibleFocused, which the owner's focus adds.
  virtual std::uint32_t GetAccessibleStates() const = 0;
  // In the owner's client coordinates (design units).
  virtual RECT GetAccessibleBounds() const = 0;
  // 0 to 100 for a progress bar, -1 otherwise.
  virtual int GetAccessibleValue() const { return -1; }
  // The WM_COMMAND a click sends to the owner; false for a control that takes no clicks now
  // (a text, a picture, a hidden or disabled button).
  virtual bool GetClickCommand(WPARAM* wparam, LPARAM* lparam) const = 0;
  // Does what a click does (synchronously, on the owner's thread); false when it takes none.
  virtual bool AccessibleClick() = 0;

  // The node the platform shows to screen readers.
  platform::AccessibleNode DescribeAccessible() const;
};

// What a window adds to its items' own descriptions when it publishes them.
struct AccessibleExtras {
  // Amends an item's node (a live region, a description, a change taken silently).
  std::function<void(const AccessibleCtrl& item, platform::AccessibleNode& node)> amend;
  // (item, other): other's text is part of item's name (a check box whose sentence a link
  // continues); the item's node gets the relation, the other's the reverse one.
  std::vector<std::pair<const AccessibleCtrl*, const AccessibleCtrl*>> labelled_by;
  // (item, other): other's text describes item (the failure read with the button that retries).
  std::vector<std::pair<const AccessibleCtrl*, const AccessibleCtrl*>> described_by;
};

// Publishes the window's visible items, in reading order (top, then left; the items of the
// title bar, given as title_bar, last), focused marked as focused. Hidden items are left out
// (and so are relations to them).
void PublishAccessibleControls(HWND window, const std::vector<const AccessibleCtrl*>& items,
                               const std::vector<const AccessibleCtrl*>& title_bar, const AccessibleCtrl* focused,
                               const AccessibleExtras& extras = {});

// AccessibleItem: something a painter draws itself (a percentage, a status text) described as
// a control so that screen readers read it as it changes. Owner's threads, like a control.
class AccessibleItem : public AccessibleCtrl {
 public:
  AccessibleItem(AccessibleRole role, const RECT& bounds) : role_(role), bounds_(bounds) {}

  void SetName(const std::wstring& name) { name_ = name; }
  void SetValue(int value) { value_ = value; }
  void SetVisible(bool visible) { visible_ = visible; }
  // A reading stop: the focus rests on it on a page whose only content it is (a progress bar
  // while nothing can be pressed yet), so that the page is announced.
  void SetFocusable(bool focusable) { focusable_ = focusable; }

  AccessibleRole GetAccessibleRole() const override { return role_; }
  std::wstring GetAccessibleName() const override { return name_; }
  std::uint32_t GetAccessibleStates() const override {
    return platform::kAccessibleSensitive | (visible_ ? platform::kAccessibleVisible : 0u) |
           (focusable_ ? platform::kAccessibleFocusable : 0u);
  }
  RECT GetAccessibleBounds() const override { return bounds_; }
  int GetAccessibleValue() const override { return role_ == AccessibleRole::kProgressBar ? value_ : -1; }
  bool GetClickCommand(WPARAM*, LPARAM*) const override { return false; }
  bool AccessibleClick() override { return false; }

 private:
  AccessibleRole role_;
  RECT bounds_;
  std::wstring name_;
  int value_ = 0;
  bool visible_ = false;
  bool focusable_ = false;
};

}  // namespace ui
