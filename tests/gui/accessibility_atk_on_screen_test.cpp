// The accessibility objects of a real window, read the way GTK's AT-SPI bridge reads them but
// straight through ATK (no accessibility bus): a dialog publishes a small set of nodes, and its
// GTK window's accessible must be a frame named by its title with one child per node that
// reports the node's role, name, states and extents, clicks through its "click" action, gives a
// progress bar's value, and announces a changed text, value or state with ATK's signals.
#include <gtest/gtest.h>

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/accessibility.h"
#include "platform/gtk_child_layer.h"
#include "platform/gui_window.h"

namespace {

using platform::AccessibleNode;
using platform::AccessibleRole;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

std::vector<WPARAM> g_commands;

LRESULT RecordingProc(HWND, UINT message, WPARAM wparam, LPARAM) {
  if (message == platform::WM_COMMAND) g_commands.push_back(wparam);
  return 0;
}

constexpr WPARAM kButtonCommand = 1001;
constexpr WPARAM kBoxCommand = 1002;

// A page like the setup window's: a button, a checked box, a label and a progress bar.
std::vector<AccessibleNode> Page(int percent, const std::wstring& status, bool box_checked) {
  const std::uint32_t shown = platform::kAccessibleVisible | platform::kAccessibleSensitive;
  const std::uint32_t focusable = shown | platform::kAccessibleFocusable;
  std::vector<AccessibleNode> nodes(4);
  nodes[0].role = AccessibleRole::kPushButton;
  nodes[0].name = L"Install Now";
  nodes[0].states = focusable | platform::kAccessibleFocused;
  nodes[0].bounds = {20, 100, 140, 130};
  nodes[0].clickable = true;
  nodes[0].click_wparam = kButtonCommand;
  nodes[1].role = AccessibleRole::kCheckBox;
  nodes[1].name = L"Create a desktop shortcut";
  nodes[1].states = focusable | (box_checked ? platform::kAccessibleChecked : 0);
  nodes[1].bounds = {20, 140, 220, 160};
  nodes[1].clickable = true;
  nodes[1].click_wparam = kBoxCommand;
  nodes[2].role = AccessibleRole::kLabel;
  nodes[2].name = status;
  nodes[2].states = shown;
  nodes[2].bounds = {20, 170, 300, 190};
  nodes[3].role = AccessibleRole::kProgressBar;
  nodes[3].name = std::to_wstring(percent) + L"%";
  nodes[3].states = shown;
  nodes[3].bounds = {20, 200, 300, 210};
  nodes[3].value = percent;
  return nodes;
}

// Runs GTK's pending work (the publications are applied from its idle queue).
void Settle() {
  platform::PumpPendingMessages();
  for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

bool HasState(AtkObject* object, AtkStateType state) {
  AtkStateSet* set = atk_object_ref_state_set(object);
  const bool has = atk_state_set_contains_state(set, state) != FALSE;
  g_object_unref(set);
  return has;
}

// What an object announced.
struct Heard {
  int text_inserted = 0;
  int value_changed = 0;
  int name_changed = 0;
  int checked_changed = 0;
  bool checked_now = true;
  int children_added = 0;
};

void OnTextInserted(AtkObject*, gint, gint, gpointer data) { ++static_cast<Heard*>(data)->text_inserted; }
void OnPropertyChange(AtkObject*, AtkPropertyValues* values, gpointer data) {
  auto* heard = static_cast<Heard*>(data);
  const std::string property = values->property_name;
  if (property == "accessible-value") ++heard->value_changed;
  if (property == "accessible-name") ++heard->name_changed;
}
void OnStateChange(AtkObject*, gchar* state, gboolean now, gpointer data) {
  auto* heard = static_cast<Heard*>(data);
  if (std::string(state) == "checked") {
    ++heard->checked_changed;
    heard->checked_now = now != FALSE;
  }
}
void OnChildAdded(AtkObject*, guint, gpointer, gpointer data) { ++static_cast<Heard*>(data)->children_added; }

class AtkBridgeOnScreen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
    g_commands.clear();
    platform::DialogTemplate dialog;
    dialog.width_du = 200;
    dialog.height_du = 150;
    dialog.title = L"Quillar Installer";
    window_ = platform::CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
    ASSERT_NE(window_, nullptr);
    platform::PublishAccessibleTree(window_, Page(30, L"Downloading", true));
    Settle();
    GtkWidget* toplevel = platform::GtkToplevelOf(window_);
    ASSERT_NE(toplevel, nullptr);
    frame_ = gtk_widget_get_accessible(toplevel);
    ASSERT_NE(frame_, nullptr);
    own_ = atk_object_get_n_accessible_children(frame_) - 4;
    ASSERT_GE(own_, 0) << "fewer children than nodes";
  }

  void TearDown() override {
    for (AtkObject* child : held_) g_object_unref(child);
    if (window_ != nullptr) platform::DestroyWindow(window_);
    Settle();
  }

  // The node's object (held until the end of the test).
  AtkObject* Child(int node) {
    AtkObject* child = atk_object_ref_accessible_child(frame_, own_ + node);
    if (child != nullptr) held_.push_back(child);
    return child;
  }

  HWND window_ = nullptr;
  AtkObject* frame_ = nullptr;
  int own_ = 0;
  std::vector<AtkObject*> held_;
};

TEST_F(AtkBridgeOnScreen, TheFrameAndItsChildrenDescribeThePage) {
  EXPECT_EQ(atk_object_get_role(frame_), ATK_ROLE_FRAME);
  EXPECT_STREQ(atk_object_get_name(frame_), "Quillar Installer");

  struct Expected {
    AtkRole role;
    const char* name;
    bool focusable, focused, checked, checkable;
  };
  const Expected expected[] = {
      {ATK_ROLE_PUSH_BUTTON, "Install Now", true, true, false, false},
      {ATK_ROLE_CHECK_BOX, "Create a desktop shortcut", true, false, true, true},
      {ATK_ROLE_LABEL, "Downloading", false, false, false, false},
      {ATK_ROLE_PROGRESS_BAR, "30%", false, false, false, false},
  };
  const std::vector<AccessibleNode> page = Page(30, L"Downloading", true);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    AtkObject* child = Child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(atk_object_get_role(child), expected[i].role);
    EXPECT_STREQ(atk_object_get_name(child), expected[i].name);
    EXPECT_EQ(atk_object_get_parent(child), frame_);
    EXPECT_EQ(atk_object_get_index_in_parent(child), own_ + i);
    EXPECT_EQ(HasState(child, ATK_STATE_FOCUSABLE), expected[i].focusable);
    EXPECT_EQ(HasState(child, ATK_STATE_FOCUSED), expected[i].focused);
    EXPECT_EQ(HasState(child, ATK_STATE_CHECKED), expected[i].checked);
    EXPECT_EQ(HasState(child, ATK_STATE_CHECKABLE), expected[i].checkable);
    EXPECT_TRUE(HasState(child, ATK_STATE_VISIBLE));
    EXPECT_TRUE(HasState(child, ATK_STATE_SHOWING)) << "the window is shown";
    EXPECT_TRUE(HasState(child, ATK_STATE_SENSITIVE));
    // Extents relative to the window: the bounds at the frame's scale.
    ASSERT_TRUE(ATK_IS_COMPONENT(child));
    gint x = -1, y = -1, width = -1, height = -1;
    atk_component_get_extents(ATK_COMPONENT(child), &x, &y, &width, &height, ATK_XY_WINDOW);
    const int dpi = platform::GetWindowFrameDpi(window_);
    const platform::RECT& b = page[static_cast<std::size_t>(i)].bounds;
    EXPECT_EQ(width, (b.right - b.left) * dpi / 96);
    EXPECT_EQ(height, (b.bottom - b.top) * dpi / 96);
    EXPECT_NEAR(x, b.left * dpi / 96, 1);
    EXPECT_NEAR(y, b.top * dpi / 96, 1);
    // The text interface reads the name.
    ASSERT_TRUE(ATK_IS_TEXT(child));
    gchar* text = atk_text_get_text(ATK_TEXT(child), 0, -1);
    EXPECT_STREQ(text, expected[i].name);
    g_free(text);
  }
  // Only the progress bar has a value: 30 of 0 to 100.
  EXPECT_FALSE(ATK_IS_VALUE(Child(0)));
  AtkObject* progress = Child(3);
  ASSERT_TRUE(ATK_IS_VALUE(progress));
  gdouble value = -1;
  atk_value_get_value_and_text(ATK_VALUE(progress), &value, nullptr);
  EXPECT_DOUBLE_EQ(value, 30.0);
  AtkRange* range = atk_value_get_range(ATK_VALUE(progress));
  ASSERT_NE(range, nullptr);
  EXPECT_DOUBLE_EQ(atk_range_get_lower_limit(range), 0.0);
  EXPECT_DOUBLE_EQ(atk_range_get_upper_limit(range), 100.0);
  atk_range_free(range);
}

TEST_F(AtkBridgeOnScreen, TheClickActionDoesWhatAClickDoes) {
  struct Case {
    int node;
    gint actions;
    std::vector<WPARAM> commands;
  };
  const Case cases[] = {{0, 1, {kButtonCommand}}, {1, 1, {kBoxCommand}}, {2, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    g_commands.clear();
    AtkObject* child = Child(c.node);
    ASSERT_TRUE(ATK_IS_ACTION(child));
    AtkAction* action = ATK_ACTION(child);
    ASSERT_EQ(atk_action_get_n_actions(action), c.actions);
    if (c.actions > 0) {
      EXPECT_STREQ(atk_action_get_name(action, 0), "click");
      EXPECT_TRUE(atk_action_do_action(action, 0));
    } else {
      EXPECT_FALSE(atk_action_do_action(action, 0)) << "a label takes no clicks";
    }
    Settle();
    EXPECT_EQ(g_commands, c.commands);
  }
}

TEST_F(AtkBridgeOnScreen, ChangesAreAnnouncedOnTheirObjects) {
  Heard label, progress, box, frame;
  AtkObject* label_object = Child(2);
  AtkObject* progress_object = Child(3);
  AtkObject* box_object = Child(1);
  g_signal_connect(label_object, "text-changed::insert", G_CALLBACK(&OnTextInserted), &label);
  g_signal_connect(label_object, "property-change", G_CALLBACK(&OnPropertyChange), &label);
  g_signal_connect(progress_object, "property-change", G_CALLBACK(&OnPropertyChange), &progress);
  g_signal_connect(progress_object, "text-changed::insert", G_CALLBACK(&OnTextInserted), &progress);
  g_signal_connect(box_object, "state-change", G_CALLBACK(&OnStateChange), &box);
  g_signal_connect(frame_, "children-changed::add", G_CALLBACK(&OnChildAdded), &frame);

  // The same page, nothing changed: nothing is said.
  platform::PublishAccessibleTree(window_, Page(30, L"Downloading", true));
  Settle();
  EXPECT_EQ(label.text_inserted + progress.value_changed + box.checked_changed, 0);

  // The download moves on, its status changes and the box is cleared.
  platform::PublishAccessibleTree(window_, Page(60, L"Checking data", false));
  Settle();
  EXPECT_EQ(label.text_inserted, 1);
  EXPECT_EQ(label.name_changed, 1);
  EXPECT_STREQ(atk_object_get_name(label_object), "Checking data");
  EXPECT_EQ(progress.value_changed, 1);
  EXPECT_EQ(progress.text_inserted, 1) << "its percentage is its text";
  gdouble value = -1;
  atk_value_get_value_and_text(ATK_VALUE(progress_object), &value, nullptr);
  EXPECT_DOUBLE_EQ(value, 60.0);
  EXPECT_EQ(box.checked_changed, 1);
  EXPECT_FALSE(box.checked_now);
  EXPECT_FALSE(HasState(box_object, ATK_STATE_CHECKED));
  EXPECT_EQ(frame.children_added, 0) << "the same page keeps its children";

  // Another page (other roles): the children are replaced and the new ones announced.
  std::vector<AccessibleNode> failed(1);
  failed[0].role = AccessibleRole::kLabel;
  failed[0].name = L"The download failed.";
  failed[0].states = platform::kAccessibleVisible;
  platform::PublishAccessibleTree(window_, failed);
  Settle();
  EXPECT_EQ(frame.children_added, 1);
  EXPECT_EQ(atk_object_get_n_accessible_children(frame_), own_ + 1);
  AtkObject* now = Child(0);
  ASSERT_NE(now, nullptr);
  EXPECT_STREQ(atk_object_get_name(now), "The download failed.");
  g_signal_handlers_disconnect_by_data(frame_, &frame);
}

// A modal box holds its owner: the owner's controls say they take no input (not sensitive, not
// enabled, announced as they change) and their "click" does nothing; once the box has ended
// they are sensitive and click again.
TEST_F(AtkBridgeOnScreen, UnderAModalBoxTheControlsAreInsensitiveAndTakeNoClick) {
  AtkObject* button = Child(0);
  ASSERT_NE(button, nullptr);
  std::vector<std::pair<std::string, bool>> heard;
  g_signal_connect(button, "state-change", G_CALLBACK(+[](AtkObject*, gchar* state, gboolean now, gpointer data) {
                     static_cast<std::vector<std::pair<std::string, bool>>*>(data)->emplace_back(state, now != FALSE);
                   }),
                   &heard);
  platform::DialogTemplate box;
  box.width_du = 100;
  box.height_du = 60;
  HWND box_window = nullptr;
  platform::SetDialogHook([&](HWND opened) { box_window = opened; });
  // Opened by another thread, the box has no loop of its own on this (the GUI) thread.
  std::thread opener([&] { platform::DialogBoxParam(box, window_, &RecordingProc, 0); });
  ASSERT_TRUE(platform::PumpMessagesUntil([this] { return !platform::IsWindowEnabled(window_); }, 10000));
  Settle();
  EXPECT_FALSE(HasState(button, ATK_STATE_SENSITIVE));
  EXPECT_FALSE(HasState(button, ATK_STATE_ENABLED));
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(button), 0));
  Settle();
  EXPECT_TRUE(g_commands.empty()) << "a click went through the box";

  platform::PumpMessagesUntil([&] { return box_window != nullptr; }, 10000);
  platform::SetDialogHook(nullptr);
  platform::EndDialog(box_window, 0);
  platform::JoinDispatching(opener);
  Settle();
  EXPECT_TRUE(HasState(button, ATK_STATE_SENSITIVE));
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
  Settle();
  EXPECT_EQ(g_commands, std::vector<WPARAM>{kButtonCommand});
  const std::vector<std::pair<std::string, bool>> expected = {
      {"sensitive", false}, {"enabled", false}, {"sensitive", true}, {"enabled", true}};
  EXPECT_EQ(heard, expected);
  g_signal_handlers_disconnect_by_data(button, &heard);
}

// An object a screen reader still holds stands for its own control only: once the window has
// published another control at its place (whether or not its objects were replaced yet) it
// clicks nothing.
TEST_F(AtkBridgeOnScreen, AHeldObjectNeverClicksTheControlThatTookItsPlace) {
  constexpr WPARAM kFinishCommand = 1700;
  std::vector<AccessibleNode> finished = Page(100, L"Done", true);
  finished[0].name = L"Finish";
  finished[0].click_wparam = kFinishCommand;
  std::vector<AccessibleNode> other_page(1, finished[0]);  // other roles: the children are replaced
  struct Case {
    const char* name;
    std::vector<AccessibleNode> page;
    bool applied;
  };
  const Case cases[] = {{"published, not yet applied", finished, false}, {"replaced", other_page, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::PublishAccessibleTree(window_, Page(30, L"Downloading", true));
    Settle();
    AtkObject* install = atk_object_ref_accessible_child(frame_, own_);
    ASSERT_NE(install, nullptr);
    g_commands.clear();
    platform::PublishAccessibleTree(window_, c.page);
    if (c.applied) Settle();
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(install), 0));
    Settle();
    EXPECT_TRUE(g_commands.empty()) << "the held object clicked " << (g_commands.empty() ? 0 : g_commands[0]);
    g_object_unref(install);
  }
}

}  // namespace
