#include "ui/keyboard_focus.h"

#include <algorithm>

#include "ui/button_color_ctrl_ex.h"

namespace ui {

void KeyboardFocus::SetControls(std::vector<ButtonCtrlEx*> body, std::vector<ButtonCtrlEx*> title_bar) {
  body_ = std::move(body);
  title_bar_ = std::move(title_bar);
}

std::vector<ButtonCtrlEx*> KeyboardFocus::FocusOrder() const {
  auto usable = [](const ButtonCtrlEx* control) {
    return control != nullptr && control->IsVisible() && control->IsEnabled();
  };
  std::vector<ButtonCtrlEx*> order;
  for (ButtonCtrlEx* control : body_) {
    if (usable(control)) order.push_back(control);
  }
  // Reading order: by line (top), then along it (left). A stable sort keeps the creation order
  // of controls that start at the same point.
  std::stable_sort(order.begin(), order.end(), [](const ButtonCtrlEx* a, const ButtonCtrlEx* b) {
    const RECT& ra = a->GetRect().Rect();
    const RECT& rb = b->GetRect().Rect();
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  std::vector<ButtonCtrlEx*> bar;
  for (ButtonCtrlEx* control : title_bar_) {
    if (usable(control)) bar.push_back(control);
  }
  // The title bar from left to right, as it is read.
  std::stable_sort(bar.begin(), bar.end(), [](const ButtonCtrlEx* a, const ButtonCtrlEx* b) {
    return a->GetRect().Rect().left < b->GetRect().Rect().left;
  });
  order.insert(order.end(), bar.begin(), bar.end());
  return order;
}

ButtonCtrlEx* KeyboardFocus::Focused() const {
  ButtonCtrlEx* focused = focused_.load();
  if (focused == nullptr || !focused->IsVisible() || !focused->IsEnabled()) return nullptr;
  return focused;
}

bool KeyboardFocus::WantsKey(WPARAM key) const {
  if (key == platform::VK_RETURN) return true;
  if (key == platform::VK_ESCAPE) return static_cast<bool>(escape_);
  return false;
}

void KeyboardFocus::Move(bool forward) {
  const std::vector<ButtonCtrlEx*> order = FocusOrder();
  if (order.empty()) {
    focused_.store(nullptr);
    return;
  }
  const auto at = std::find(order.begin(), order.end(), focused_.load());
  if (at == order.end()) {
    // The focused control went away (a page change): start again from the first or the last.
    focused_.store(forward ? order.front() : order.back());
    return;
  }
  const std::size_t index = static_cast<std::size_t>(at - order.begin());
  const std::size_t next = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
  focused_.store(order[next]);
}

bool KeyboardFocus::OnKeyDown(WPARAM key, LPARAM flags) {
  switch (key) {
    case platform::VK_TAB:
      mark_shown_.store(true);
      Move((flags & platform::kKeyShiftDown) == 0);
      return true;
    case platform::VK_RETURN:
    case platform::VK_SPACE: {
      mark_shown_.store(true);
      ButtonCtrlEx* focused = Focused();
      if (focused == nullptr) {
        Move(true);
        return true;
      }
      focused->AccessibleClick();
      return true;
    }
    case platform::VK_ESCAPE:
      if (!escape_) return false;
      mark_shown_.store(true);
      escape_();
      return true;
    case platform::VK_LEFT:
    case platform::VK_UP:
    case platform::VK_RIGHT:
    case platform::VK_DOWN:
      // Taken and ignored: nothing in these windows moves or scrolls with the arrows.
      mark_shown_.store(true);
      return true;
    default:
      return false;
  }
}

RECT KeyboardFocus::MarkRect(const ButtonCtrlEx& control) {
  RECT r = control.GetRect().Rect();
  return RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
}

void KeyboardFocus::DrawMark(HDC dc) const {
  if (dc == nullptr || !mark_shown_.load()) return;
  const ButtonCtrlEx* focused = Focused();
  if (focused == nullptr) return;
  COLORREF color = mark_color_;
  if (const auto* coloured = dynamic_cast<const ButtonColorCtrlEx*>(focused)) {
    if (coloured->GetBorderColor(0) != 0) color = coloured->GetBorderColor(0);
  }
  const RECT r = MarkRect(*focused);
  dc->FillSolidRect(RECT{r.left, r.top, r.right, r.top + 1}, color);
  dc->FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
  dc->FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom}, color);
  dc->FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

}  // namespace ui
