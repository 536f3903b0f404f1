#include "ui/keyboard_focus.h"

#include <algorithm>

#include "ui/button_color_ctrl_ex.h"
#include "ui/colour_contrast.h"

namespace ui {

void KeyboardFocus::SetControls(std::vector<ButtonCtrlEx*> body, std::vector<ButtonCtrlEx*> title_bar) {
  body_ = std::move(body);
  title_bar_ = std::move(title_bar);
}

std::vector<KeyboardFocus::Stop> KeyboardFocus::Stops() const {
  auto usable = [](const ButtonCtrlEx* control) {
    return control != nullptr && control->IsVisible() && control->IsEnabled();
  };
  std::vector<Stop> order;
  for (ButtonCtrlEx* control : body_) {
    if (usable(control)) order.push_back(Stop{control, control->GetRect().Rect()});
  }
  if (field_ != nullptr && field_->IsVisible() && field_->IsEnabled()) order.push_back(Stop{nullptr, field_->GetRect()});
  // Reading order: by line (top), then along it (left). A stable sort keeps the creation order
  // of controls that start at the same point.
  std::stable_sort(order.begin(), order.end(), [](const Stop& a, const Stop& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });
  std::vector<Stop> bar;
  for (ButtonCtrlEx* control : title_bar_) {
    if (usable(control)) bar.push_back(Stop{control, control->GetRect().Rect()});
  }
  // The title bar from left to right, as it is read.
  std::stable_sort(bar.begin(), bar.end(), [](const Stop& a, const Stop& b) { return a.rect.left < b.rect.left; });
  order.insert(order.end(), bar.begin(), bar.end());
  return order;
}

std::vector<ButtonCtrlEx*> KeyboardFocus::FocusOrder() const {
  std::vector<ButtonCtrlEx*> order;
  for (const Stop& stop : Stops()) {
    if (stop.control != nullptr) order.push_back(stop.control);
  }
  return order;
}

void KeyboardFocus::Focus(ButtonCtrlEx* control) {
  if (TextFieldFocused()) field_->Unfocus();
  focused_.store(control);
}

ButtonCtrlEx* KeyboardFocus::Focused() const {
  // While the text field has the keyboard its caret shows where the keys go: no ring elsewhere.
  if (TextFieldFocused()) return nullptr;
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
  const std::vector<Stop> order = Stops();
  const bool in_field = TextFieldFocused();
  auto at = order.end();
  if (in_field) {
    at = std::find_if(order.begin(), order.end(), [](const Stop& stop) { return stop.control == nullptr; });
  } else {
    ButtonCtrlEx* focused = focused_.load();
    at = std::find_if(order.begin(), order.end(), [focused](const Stop& stop) {
      return stop.control != nullptr && stop.control == focused;
    });
  }
  const Stop* next = nullptr;
  if (order.empty()) {
    next = nullptr;
  } else if (at == order.end()) {
    // The focused control went away (a page change): start again from the first or the last.
    next = forward ? &order.front() : &order.back();
  } else {
    const std::size_t index = static_cast<std::size_t>(at - order.begin());
    next = &order[forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size()];
  }
  if (next != nullptr && next->control == nullptr) {
    focused_.store(nullptr);
    if (!in_field) field_->Focus();
    return;
  }
  if (in_field) field_->Unfocus();
  focused_.store(next != nullptr ? next->control : nullptr);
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
      // The text field keeps its own keys; what reaches the window from it presses nothing.
      if (TextFieldFocused()) return true;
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
  const platform::Bitmap* frame = dc->selected_bitmap();
  // Each pixel of the ring in the skin's colour where that stands out by 3:1 from what it covers,
  // else in black or white: the mark is seen on the white page, the coloured title bar and
  // the dark button alike. Runs of one colour are filled at once.
  auto draw_line = [&](int x0, int y0, int dx, int dy, int length) {
    int start = 0;
    COLORREF run = 0;
    for (int i = 0; i <= length; ++i) {
      COLORREF next = color;
      if (i < length && frame != nullptr) next = ContrastingColor(color, ColorOfPixel(frame->Pixel(x0 + i * dx, y0 + i * dy)));
      if (i > 0 && (i == length || next != run)) {
        const int x = x0 + start * dx;
        const int y = y0 + start * dy;
        const int n = i - start;
        dc->FillSolidRect(RECT{x, y, dx != 0 ? x + n : x + 1, dy != 0 ? y + n : y + 1}, run);
        start = i;
      }
      run = next;
    }
  };
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  draw_line(r.left, r.top, 1, 0, width);
  draw_line(r.left, r.bottom - 1, 1, 0, width);
  draw_line(r.left, r.top + 1, 0, 1, height - 2);
  draw_line(r.right - 1, r.top + 1, 0, 1, height - 2);
}

}  // namespace ui
