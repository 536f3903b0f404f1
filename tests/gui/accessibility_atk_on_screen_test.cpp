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
#include "platform/native_edit.h"

namespace {

using platform::AccessibleNode;
using platform::AccessibleRole;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// Every WM_COMMAND wparam the dialog procedure received, in arrival order. Tests clear it and
// compare it after Settle, so a click action is seen as the command it produced.
std::vector<WPARAM> g_commands;

// Dialog procedure of the window under test. It records only WM_COMMAND's wparam and returns 0 for
// every message, so no other message changes what the tests see.
LRESULT RecordingProc(HWND, UINT message, WPARAM wparam, LPARAM) {
  if (message == platform::WM_COMMAND) g_commands.push_back(wparam);
  return 0;
}

// The click_wparam values of the button and the check box. They differ so a recorded command names
// the control that was clicked; the label and progress bar carry none.
constexpr WPARAM kButtonCommand = 1001;
constexpr WPARAM kBoxCommand = 1002;

// A page like the setup window's: a button, a checked box, a label and a progress bar.
std::vector<AccessibleNode> Page(int percent, const std::wstring& status, bool box_checked) {
  // Label and progress bar get only visible and sensitive; the two controls add focusable, and
  // only the button adds focused. So exactly one node of the page reports focus.
  const std::uint32_t shown = platform::kAccessibleVisible | platform::kAccessibleSensitive;
  const std::uint32_t focusable = shown | platform::kAccessibleFocusable;
  // The order is fixed: 0 button, 1 check box, 2 label, 3 progress bar. The tests reach each
  // node's object by this position through Child(node).
  std::vector<AccessibleNode> nodes(4);
  nodes[0].role = AccessibleRole::kPushButton;
  nodes[0].name = L"Install Now";
  nodes[0].states = focusable | platform::kAccessibleFocused;
  nodes[0].bounds = {20, 100, 140, 130};
  nodes[0].clickable = true;
  nodes[0].click_wparam = kButtonCommand;
  nodes[1].role = AccessibleRole::kCheckBox;
  nodes[1].name = L"Create a desktop shortcut";
  // The checked bit depends only on box_checked. Publishing the page again with a different flag
  // is what makes the box announce a "checked" state change.
  nodes[1].states = focusable | (box_checked ? platform::kAccessibleChecked : 0);
  nodes[1].bounds = {20, 140, 220, 160};
  nodes[1].clickable = true;
  nodes[1].click_wparam = kBoxCommand;
  nodes[2].role = AccessibleRole::kLabel;
  nodes[2].name = status;
  nodes[2].states = shown;
  nodes[2].bounds = {20, 170, 300, 190};
  nodes[3].role = AccessibleRole::kProgressBar;
  // The percentage shows up twice: as text in the name (30 gives "30%") and as the number in
  // value, which the progress child reports through AtkValue.
  nodes[3].name = std::to_wstring(percent) + L"%";
  nodes[3].states = shown;
  nodes[3].bounds = {20, 200, 300, 210};
  nodes[3].value = percent;
  return nodes;
}

// Runs GTK's pending work (the publications are applied from its idle queue).
void Settle() {
  // Queued platform messages are delivered first. Then the default GLib context is iterated
  // without blocking until it dispatches nothing. The 200-iteration cap keeps a source that keeps
  // re-arming from looping forever.
  platform::PumpPendingMessages();
  for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

bool HasState(AtkObject* object, AtkStateType state) {
  // The state set comes back as a new reference. The answer is read before the unref.
  AtkStateSet* set = atk_object_ref_state_set(object);
  const bool has = atk_state_set_contains_state(set, state) != FALSE;
  g_object_unref(set);
  return has;
}

// What an object announced.
struct Heard {
  // Per-object counters filled by the handlers below. checked_now keeps the value of the last
  // "checked" change and starts true, like the published box.
  int text_inserted = 0;
  int value_changed = 0;
  int name_changed = 0;
  int checked_changed = 0;
  bool checked_now = true;
  int children_added = 0;
};

// Handler for "text-changed::insert". It ignores position and length and only counts.
void OnTextInserted(AtkObject*, gint, gint, gpointer data) { ++static_cast<Heard*>(data)->text_inserted; }
// "property-change" carries the property's name. Only accessible-value and accessible-name are
// counted; every other property is ignored.
void OnPropertyChange(AtkObject*, AtkPropertyValues* values, gpointer data) {
  auto* heard = static_cast<Heard*>(data);
  const std::string property = values->property_name;
  if (property == "accessible-value") ++heard->value_changed;
  if (property == "accessible-name") ++heard->name_changed;
}
// The state's name arrives as a string. Only "checked" changes are counted, and the new value is
// kept.
void OnStateChange(AtkObject*, gchar* state, gboolean now, gpointer data) {
  auto* heard = static_cast<Heard*>(data);
  if (std::string(state) == "checked") {
    ++heard->checked_changed;
    heard->checked_now = now != FALSE;
  }
}
// Handler for "children-changed::add". It counts additions and ignores the index and the child.
void OnChildAdded(AtkObject*, guint, gpointer, gpointer data) { ++static_cast<Heard*>(data)->children_added; }

// Each test gets a fresh modeless dialog with the default page already applied, plus the
// accessible of its GTK toplevel. The published nodes follow GTK's own children, so node i is
// child own_ + i.
class AtkBridgeOnScreen : public testing::Test {
 protected:
  void SetUp() override {
    // InitGui must succeed before any window is created; otherwise the test stops here.
    ASSERT_TRUE(platform::InitGui()) << "the GUI tests need an X display: run them through scripts/test";
    g_commands.clear();
    platform::DialogTemplate dialog;
    dialog.width_du = 200;
    dialog.height_du = 150;
    dialog.title = L"Quillar Installer";
    // No owner, and RecordingProc as the procedure, so every command a click sends lands in
    // g_commands.
    window_ = platform::CreateDialogParam(dialog, nullptr, &RecordingProc, 0);
    ASSERT_NE(window_, nullptr);
    // The page is published before the accessible is read. Publications are applied from GTK's
    // idle queue, hence the Settle that follows.
    platform::PublishAccessibleTree(window_, Page(30, L"Downloading", true));
    Settle();
    GtkWidget* toplevel = platform::GtkToplevelOf(window_);
    ASSERT_NE(toplevel, nullptr);
    frame_ = gtk_widget_get_accessible(toplevel);
    ASSERT_NE(frame_, nullptr);
    // own_ counts the frame's children that are not nodes. Example: five children with four nodes
    // published gives own_ = 1, so node 0 sits at index 1. A negative count means the nodes never
    // became children.
    own_ = atk_object_get_n_accessible_children(frame_) - 4;
    ASSERT_GE(own_, 0) << "fewer children than nodes";
  }

  void TearDown() override {
    // References taken by Child are dropped before the window goes. The final Settle lets GTK
    // process the destruction.
    for (AtkObject* child : held_) g_object_unref(child);
    if (window_ != nullptr) platform::DestroyWindow(window_);
    Settle();
  }

  // The node's object (held until the end of the test).
  AtkObject* Child(int node) {
    // The reference is kept in held_ and released in TearDown. The pointer therefore stays valid
    // for the whole test, even after the frame replaces its children. A null child is not stored.
    AtkObject* child = atk_object_ref_accessible_child(frame_, own_ + node);
    if (child != nullptr) held_.push_back(child);
    return child;
  }

  HWND window_ = nullptr;
  // Taken from gtk_widget_get_accessible without a reference of its own; it lives as long as the
  // toplevel.
  AtkObject* frame_ = nullptr;
  // Number of GTK children before the nodes; set once in SetUp.
  int own_ = 0;
  std::vector<AtkObject*> held_;
};

TEST_F(AtkBridgeOnScreen, TheFrameAndItsChildrenDescribeThePage) {
  EXPECT_EQ(atk_object_get_role(frame_), ATK_ROLE_FRAME);
  EXPECT_STREQ(atk_object_get_name(frame_), "Quillar Installer");

  // Expected values per node. Only the check box is checkable and checked, and only the button is
  // focused, matching the flags Page sets.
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
  // Built with the same arguments as in SetUp, so these bounds are the ones actually published.
  const std::vector<AccessibleNode> page = Page(30, L"Downloading", true);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    AtkObject* child = Child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(atk_object_get_role(child), expected[i].role);
    EXPECT_STREQ(atk_object_get_name(child), expected[i].name);
    // Parent and index must lead back to the frame at own_ + i, so a reader walking up or across
    // finds the same object.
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
    // Starting at -1 makes any output the call leaves unset fail the checks.
    gint x = -1, y = -1, width = -1, height = -1;
    atk_component_get_extents(ATK_COMPONENT(child), &x, &y, &width, &height, ATK_XY_WINDOW);
    // Worked example for node 0 (bounds 20,100 to 140,130) at 144 dpi: width 120*144/96 = 180 and
    // x = 20*144/96 = 30. Sizes must match exactly; positions may be one pixel off.
    const int dpi = platform::GetWindowFrameDpi(window_);
    const platform::RECT& b = page[static_cast<std::size_t>(i)].bounds;
    EXPECT_EQ(width, (b.right - b.left) * dpi / 96);
    EXPECT_EQ(height, (b.bottom - b.top) * dpi / 96);
    EXPECT_NEAR(x, b.left * dpi / 96, 1);
    EXPECT_NEAR(y, b.top * dpi / 96, 1);
    // The text interface reads the name.
    ASSERT_TRUE(ATK_IS_TEXT(child));
    // End offset -1 reads to the end of the text. The returned copy is freed with g_free.
    gchar* text = atk_text_get_text(ATK_TEXT(child), 0, -1);
    EXPECT_STREQ(text, expected[i].name);
    g_free(text);
  }
  // Only the progress bar has a value: 30 of 0 to 100.
  EXPECT_FALSE(ATK_IS_VALUE(Child(0)));
  AtkObject* progress = Child(3);
  ASSERT_TRUE(ATK_IS_VALUE(progress));
  gdouble value = -1;
  // The text output is nullptr because only the number is compared.
  atk_value_get_value_and_text(ATK_VALUE(progress), &value, nullptr);
  EXPECT_DOUBLE_EQ(value, 30.0);
  // The range is a new allocation, freed with atk_range_free.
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
  // The button and the box expose one action each and record their own command. The label still
  // implements AtkAction but has zero actions, so action 0 fails and nothing is recorded.
  const Case cases[] = {{0, 1, {kButtonCommand}}, {1, 1, {kBoxCommand}}, {2, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    // Cleared for each case so every case compares only its own commands.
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
    // Settle runs before the comparison so that any command the click posted has reached
    // RecordingProc.
    Settle();
    EXPECT_EQ(g_commands, c.commands);
  }
}

TEST_F(AtkBridgeOnScreen, ChangesAreAnnouncedOnTheirObjects) {
  // One record per child watched, plus one for the frame's child additions.
  Heard label, progress, box, frame;
  AtkObject* label_object = Child(2);
  AtkObject* progress_object = Child(3);
  AtkObject* box_object = Child(1);
  // The "insert" detail restricts the handler to insertions; deletions are not counted here.
  g_signal_connect(label_object, "text-changed::insert", G_CALLBACK(&OnTextInserted), &label);
  g_signal_connect(label_object, "property-change", G_CALLBACK(&OnPropertyChange), &label);
  g_signal_connect(progress_object, "property-change", G_CALLBACK(&OnPropertyChange), &progress);
  g_signal_connect(progress_object, "text-changed::insert", G_CALLBACK(&OnTextInserted), &progress);
  g_signal_connect(box_object, "state-change", G_CALLBACK(&OnStateChange), &box);
  g_signal_connect(frame_, "children-changed::add", G_CALLBACK(&OnChildAdded), &frame);

  // The same page, nothing changed: nothing is said.
  platform::PublishAccessibleTree(window_, Page(30, L"Downloading", true));
  Settle();
  // Republishing an identical page must emit none of the counted signals. The counts are summed,
  // so any single one fails the check.
  EXPECT_EQ(label.text_inserted + progress.value_changed + box.checked_changed, 0);

  // The download moves on, its status changes and the box is cleared.
  platform::PublishAccessibleTree(window_, Page(60, L"Checking data", false));
  Settle();
  // Status "Downloading" becomes "Checking data": one insertion and one name change on the label.
  // Progress goes from 30 to 60: one value change, plus one insertion because its text "30%"
  // becomes "60%". The box is cleared: one checked change with now false.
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
  // Roles and order are unchanged, so the existing objects are updated in place rather than
  // recreated.
  EXPECT_EQ(frame.children_added, 0) << "the same page keeps its children";

  // Another page (other roles): the children are replaced and the new ones announced.
  std::vector<AccessibleNode> failed(1);
  // A single label no longer matches the four-node page, so the frame drops its children and adds
  // a new one.
  failed[0].role = AccessibleRole::kLabel;
  failed[0].name = L"The download failed.";
  failed[0].states = platform::kAccessibleVisible;
  platform::PublishAccessibleTree(window_, failed);
  Settle();
  EXPECT_EQ(frame.children_added, 1);
  // Only one node is left, so the frame holds its own children plus one.
  EXPECT_EQ(atk_object_get_n_accessible_children(frame_), own_ + 1);
  // Child(0) is now the new label at index own_.
  AtkObject* now = Child(0);
  ASSERT_NE(now, nullptr);
  EXPECT_STREQ(atk_object_get_name(now), "The download failed.");
  // frame_ outlives this scope until TearDown, so the handler that points at the local record is
  // disconnected before it goes.
  g_signal_handlers_disconnect_by_data(frame_, &frame);
}

// What one object heard, in order: "focused", "focus-event", "activate", "delete:<text>",
// "insert:<text>", "name".
struct Events {
  // Entries in emission order, across every signal Listen connects.
  std::vector<std::string> heard;
};
// Only gaining focus is recorded; losing it is ignored.
void OnFocusedState(AtkObject*, gchar* state, gboolean now, gpointer data) {
  if (std::string(state) == "focused" && now) static_cast<Events*>(data)->heard.push_back("focused");
}
// Only focus coming in is recorded.
void OnFocusEvent(AtkObject*, gboolean in, gpointer data) {
  if (in) static_cast<Events*>(data)->heard.push_back("focus-event");
}
void OnActivate(AtkObject*, gpointer data) { static_cast<Events*>(data)->heard.push_back("activate"); }
// As the AT-SPI bridge does, the changed range is read back while the signal is emitted.
void OnTextDeleted(AtkObject* object, gint start, gint length, gpointer data) {
  // The end offset is start + length. Reading back during emission means a deletion records text
  // the object still holds and an insertion records text it already holds, so the recorded strings
  // show the order of the update.
  gchar* text = atk_text_get_text(ATK_TEXT(object), start, start + length);
  static_cast<Events*>(data)->heard.push_back(std::string("delete:") + text);
  g_free(text);
}
void OnTextInsertedText(AtkObject* object, gint start, gint length, gpointer data) {
  gchar* text = atk_text_get_text(ATK_TEXT(object), start, start + length);
  static_cast<Events*>(data)->heard.push_back(std::string("insert:") + text);
  g_free(text);
}
// Records only name changes; other properties are ignored.
void OnNameChange(AtkObject*, AtkPropertyValues* values, gpointer data) {
  if (std::string(values->property_name) == "accessible-name") static_cast<Events*>(data)->heard.push_back("name");
}
// Connects all five recorders to one Events. Its list then shows the interleaving of state, focus,
// text and name signals on that object.
void Listen(AtkObject* object, Events* events) {
  g_signal_connect(object, "state-change", G_CALLBACK(&OnFocusedState), events);
  g_signal_connect(object, "focus-event", G_CALLBACK(&OnFocusEvent), events);
  g_signal_connect(object, "text-changed::delete", G_CALLBACK(&OnTextDeleted), events);
  g_signal_connect(object, "text-changed::insert", G_CALLBACK(&OnTextInsertedText), events);
  g_signal_connect(object, "property-change", G_CALLBACK(&OnNameChange), events);
}

// Listens to each new child of a window as it is added (own: the window's own GTK children).
struct NewChildren {
  // Count of the frame's children before the nodes, used to turn an added child's index into a
  // node index.
  gint own;
  std::vector<Events> events;
};
void OnNewChild(AtkObject*, guint index, gpointer child, gpointer data) {
  auto* children = static_cast<NewChildren*>(data);
  // The index is turned into a node position. Example: own 1 and index 2 give node 1. An index
  // below own becomes negative and wraps to a huge size_t, so it fails the size check and GTK's
  // own children are ignored.
  const auto node = static_cast<std::size_t>(static_cast<gint>(index) - children->own);
  if (node < children->events.size()) Listen(ATK_OBJECT(child), &children->events[node]);
}

// The objects a relation of object's points at.
std::vector<AtkObject*> Related(AtkObject* object, AtkRelationType type) {
  // Empty when the relation is absent. The relation set is referenced and released here; the
  // targets are taken without references of their own.
  std::vector<AtkObject*> targets;
  AtkRelationSet* set = atk_object_ref_relation_set(object);
  if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set, type)) {
    GPtrArray* array = atk_relation_get_target(relation);
    for (guint i = 0; i < array->len; ++i) targets.push_back(ATK_OBJECT(g_ptr_array_index(array, i)));
  }
  g_object_unref(set);
  return targets;
}

// Returns "" when the attribute is absent; when a name repeats, the last one wins. The value is
// copied before the set is freed.
std::string Attribute(AtkObject* object, const std::string& name) {
  std::string value;
  AtkAttributeSet* set = atk_object_get_attributes(object);
  for (GSList* l = set; l != nullptr; l = l->next) {
    auto* attribute = static_cast<AtkAttribute*>(l->data);
    if (name == attribute->name) value = attribute->value;
  }
  atk_attribute_set_free(set);
  return value;
}

TEST_F(AtkBridgeOnScreen, APageChangeMovesTheFocusToTheNewPagesControlWithAFocusEvent) {
  Events frame;
  // Watches the frame itself, which a page change must not activate.
  g_signal_connect(frame_, "activate", G_CALLBACK(&OnActivate), &frame);
  // The failed page: its text, then the button that retries, focused and described by the text.
  std::vector<AccessibleNode> failed(2);
  failed[0].role = AccessibleRole::kLabel;
  failed[0].name = L"The download failed.";
  failed[0].states = platform::kAccessibleVisible | platform::kAccessibleSensitive;
  failed[1].role = AccessibleRole::kPushButton;
  failed[1].name = L"Try Again";
  failed[1].states = platform::kAccessibleVisible | platform::kAccessibleSensitive | platform::kAccessibleFocusable |
                     platform::kAccessibleFocused;
  failed[1].description = L"The download failed.";
  // The description comes from node 0 of this same publication, the label.
  failed[1].described_by = 0;
  failed[1].clickable = true;
  // The new children are only known once they exist: listen from their creation on.
  NewChildren heard{own_, std::vector<Events>(2)};
  // The handler id is kept so the handler can be removed after Settle, before the local record it
  // writes into goes away.
  const gulong hook = g_signal_connect(frame_, "children-changed::add", G_CALLBACK(&OnNewChild), &heard);
  platform::PublishAccessibleTree(window_, failed);
  Settle();
  g_signal_handler_disconnect(frame_, hook);
  // The new button first reports gaining focus, then sends a focus-event, in that order.
  EXPECT_EQ(heard.events[1].heard, (std::vector<std::string>{"focused", "focus-event"}));
  EXPECT_TRUE(heard.events[0].heard.empty());
  EXPECT_TRUE(frame.heard.empty()) << "a frame is not activated by a page change";
  AtkObject* retry = Child(1);
  EXPECT_TRUE(HasState(retry, ATK_STATE_FOCUSED));
  EXPECT_STREQ(atk_object_get_description(retry), "The download failed.");
  AtkObject* text = Child(0);
  // The node index resolves to the label's object, and the label carries the matching
  // description-for relation back to the button.
  EXPECT_EQ(Related(retry, ATK_RELATION_DESCRIBED_BY), std::vector<AtkObject*>{text});
  EXPECT_EQ(Related(text, ATK_RELATION_DESCRIPTION_FOR), std::vector<AtkObject*>{retry});

  // The page grows round the focused button (another text appears): the button keeps the focus
  // without being announced again.
  failed.push_back(failed[0]);
  // A copy of the label is appended as node 2 with its own name and place. Nodes 0 and 1 keep
  // their roles and order.
  failed.back().name = L"Mirror 2 did not answer.";
  failed.back().bounds = {20, 250, 300, 270};
  // Listeners attach only to children the frame adds. events[1] can therefore fill only if the
  // button's object were recreated and announced again.
  NewChildren again{own_, std::vector<Events>(3)};
  const gulong second = g_signal_connect(frame_, "children-changed::add", G_CALLBACK(&OnNewChild), &again);
  platform::PublishAccessibleTree(window_, failed);
  Settle();
  g_signal_handler_disconnect(frame_, second);
  EXPECT_TRUE(again.events[1].heard.empty()) << "the same button announced twice";
  EXPECT_TRUE(HasState(Child(1), ATK_STATE_FOCUSED));
}

TEST_F(AtkBridgeOnScreen, ATextChangeDeletesTheOldTextAndInsertsTheNew) {
  Events label;
  // Listens on the label before republishing; only its status text differs in the new page.
  Listen(Child(2), &label);
  platform::PublishAccessibleTree(window_, Page(30, L"Checking data", true));
  Settle();
  // The old text is deleted before the new one is inserted, and the name change comes last.
  EXPECT_EQ(label.heard, (std::vector<std::string>{"delete:Downloading", "insert:Checking data", "name"}));
}

TEST_F(AtkBridgeOnScreen, ALiveRegionHasItsAttributesAndSpeaksOnlyTheChangesItIsToldTo) {
  std::vector<AccessibleNode> page = Page(30, L"Installation starts in 30 seconds.", true);
  // Only node 2 is marked polite; the other nodes carry no live attributes.
  page[2].live = platform::AccessibleLive::kPolite;
  platform::PublishAccessibleTree(window_, page);
  Settle();
  AtkObject* countdown = Child(2);
  EXPECT_EQ(Attribute(countdown, "container-live"), "polite");
  EXPECT_EQ(Attribute(countdown, "live"), "polite");
  EXPECT_EQ(Attribute(countdown, "container-atomic"), "true");
  EXPECT_EQ(Attribute(Child(0), "container-live"), "") << "only the live node";
  Events heard;
  Listen(countdown, &heard);
  page[2].name = L"Installation starts in 29 seconds.";
  // With announce_name false, the name changes without delete, insert or name signals.
  page[2].announce_name = false;
  platform::PublishAccessibleTree(window_, page);
  Settle();
  EXPECT_TRUE(heard.heard.empty()) << "a silent second";
  EXPECT_STREQ(atk_object_get_name(countdown), "Installation starts in 29 seconds.") << "yet read when visited";
  page[2].name = L"Installation starts in 10 seconds.";
  // Announcing again brings back all three signals. The delete signal reads the 29-second text, so
  // the old name is still in place while it is emitted.
  page[2].announce_name = true;
  platform::PublishAccessibleTree(window_, page);
  Settle();
  EXPECT_EQ(heard.heard, (std::vector<std::string>{"delete:Installation starts in 29 seconds.",
                                                   "insert:Installation starts in 10 seconds.", "name"}));
}

TEST_F(AtkBridgeOnScreen, ACheckBoxIsNamedWithTheLinkThatFinishesItsSentence) {
  std::vector<AccessibleNode> page = Page(30, L"Downloading", true);
  page[1].name = L"Accept User License Agreement";
  // A list of node indices: the link at node 2 labels the box.
  page[1].labelled_by = {2};
  // The label's place becomes a link, which the box's labelled-by relation points at.
  page[2].role = AccessibleRole::kLink;
  page[2].name = L"User License Agreement";
  platform::PublishAccessibleTree(window_, page);
  Settle();
  AtkObject* box = Child(1);
  AtkObject* link = Child(2);
  EXPECT_STREQ(atk_object_get_name(box), "Accept User License Agreement");
  EXPECT_EQ(Related(box, ATK_RELATION_LABELLED_BY), std::vector<AtkObject*>{link});
  EXPECT_EQ(Related(link, ATK_RELATION_LABEL_FOR), std::vector<AtkObject*>{box});
}

TEST_F(AtkBridgeOnScreen, TheTextFieldIsNamedByItsLabelAndLeavesNoSelectionBehind) {
  // A native edit placed inside the window. It is destroyed before the window in TearDown, and a
  // Settle follows.
  std::unique_ptr<platform::NativeEdit> field =
      platform::CreateNativeEdit(window_, platform::RECT{20, 220, 300, 240}, nullptr);
  ASSERT_NE(field, nullptr);
  field->SetVisible(true);
  field->SetText(L"/opt/Corvanta/Quillar");
  std::vector<AccessibleNode> page = Page(30, L"Downloading", true);
  page[2].name = L"Installation folder";
  // Marks node 2 as the label of the text field, which is not itself a node.
  page[2].labels_text_field = true;
  platform::PublishAccessibleTree(window_, page);
  Settle();
  // GTK's own children come first: the field is among them.
  AtkObject* entry = nullptr;
  // Depth-first search of the frame's subtree using an explicit stack; it stops once an entry has
  // been found.
  std::vector<AtkObject*> pending{frame_};
  while (!pending.empty() && entry == nullptr) {
    AtkObject* object = pending.back();
    pending.pop_back();
    // The frame's own GTK children now include the field's layer: all but the four nodes.
    const gint count = atk_object_get_n_accessible_children(object) - (object == frame_ ? 4 : 0);
    for (gint i = 0; i < count; ++i) {
      // Each reference is kept in held_ and released in TearDown.
      AtkObject* child = atk_object_ref_accessible_child(object, i);
      held_.push_back(child);
      // Both ATK text roles are accepted; the last match at a level wins.
      if (atk_object_get_role(child) == ATK_ROLE_TEXT || atk_object_get_role(child) == ATK_ROLE_ENTRY) entry = child;
      pending.push_back(child);
    }
  }
  ASSERT_NE(entry, nullptr) << "the field is not in the window's tree";
  // The nodes now follow one more GTK child (the field's layer).
  AtkObject* label = atk_object_ref_accessible_child(frame_, atk_object_get_n_accessible_children(frame_) - 4 + 2);
  held_.push_back(label);
  EXPECT_STREQ(atk_object_get_name(entry), "Installation folder");
  EXPECT_EQ(Related(entry, ATK_RELATION_LABELLED_BY), std::vector<AtkObject*>{label});
  EXPECT_EQ(Related(label, ATK_RELATION_LABEL_FOR), std::vector<AtkObject*>{entry});

  // In and out by the keyboard: GTK selects the text as the field takes the focus; once it has
  // left, nothing stays highlighted.
  field->Focus();
  Settle();
  // Both focus moves are asserted, so the selection check follows a real round trip through the
  // field.
  ASSERT_TRUE(field->HasFocus());
  field->Unfocus();
  Settle();
  ASSERT_FALSE(field->HasFocus());
  ASSERT_TRUE(ATK_IS_TEXT(entry));
  EXPECT_EQ(atk_text_get_n_selections(ATK_TEXT(entry)), 0) << "the text stays highlighted";
  // The field goes first, and Settle lets its widget be removed while the window still exists.
  field.reset();
  Settle();
}

// A box over the window: the test's own modal dialog, published as the skinned boxes are.
LRESULT BoxProc(HWND window, UINT message, WPARAM, LPARAM) {
  // On WM_INITDIALOG the box is marked as an alert, with its message as the text, and 1 is
  // returned. Every other message returns 0.
  if (message == platform::WM_INITDIALOG) {
    platform::SetAccessibleWindowRole(window, platform::AccessibleWindowRole::kAlert, L"Stop the installation?");
    return 1;
  }
  return 0;
}

// Message label, a focused "Yes" and an unfocused "No". None has bounds or a click command.
std::vector<AccessibleNode> BoxNodes() {
  const std::uint32_t shown = platform::kAccessibleVisible | platform::kAccessibleSensitive;
  std::vector<AccessibleNode> nodes(3);
  nodes[0].role = AccessibleRole::kLabel;
  nodes[0].name = L"Stop the installation?";
  nodes[0].states = shown;
  nodes[1].role = AccessibleRole::kPushButton;
  nodes[1].name = L"Yes";
  nodes[1].states = shown | platform::kAccessibleFocusable | platform::kAccessibleFocused;
  nodes[1].clickable = true;
  nodes[2].role = AccessibleRole::kPushButton;
  nodes[2].name = L"No";
  nodes[2].states = shown | platform::kAccessibleFocusable;
  nodes[2].clickable = true;
  return nodes;
}

TEST_F(AtkBridgeOnScreen, ABoxIsAModalAlertAnnouncedWithItsMessageAndItsFocusedButton) {
  // Filled inside the hook while the box is open. The defaults are set against the expectations
  // (invalid role, not modal, owner focused), so a field left unset fails.
  struct Seen {
    AtkRole role = ATK_ROLE_INVALID;
    bool modal = false;
    std::string description;
    GdkWindowTypeHint hint = GDK_WINDOW_TYPE_HINT_NORMAL;
    bool modal_hint = false;
    GtkWindow* transient_for = nullptr;
    std::vector<std::string> box_heard;
    std::vector<std::string> yes_heard;
    bool yes_focused = false;
    bool owner_focused = true;
  } seen;
  // Every path through the hook ends the box with EndDialog, so DialogBoxParam can return.
  platform::SetDialogHook([&](HWND box) {
    GtkWidget* toplevel = platform::GtkToplevelOf(box);
    // Without a GTK toplevel the box ends at once, and the checks below fail on the default
    // values.
    if (toplevel == nullptr) {
      platform::EndDialog(box, 0);
      return;
    }
    AtkObject* accessible = gtk_widget_get_accessible(toplevel);
    Events box_events;
    g_signal_connect(accessible, "activate", G_CALLBACK(&OnActivate), &box_events);
    // Counted before publishing, so each added child's index maps onto BoxNodes' positions.
    NewChildren children{atk_object_get_n_accessible_children(accessible), std::vector<Events>(3)};
    const gulong hook = g_signal_connect(accessible, "children-changed::add", G_CALLBACK(&OnNewChild), &children);
    // What the box's paint thread does after its first frame.
    platform::PublishAccessibleTree(box, BoxNodes());
    Settle();
    g_signal_handler_disconnect(accessible, hook);
    seen.role = atk_object_get_role(accessible);
    seen.modal = HasState(accessible, ATK_STATE_MODAL);
    // The description may be null; it is copied only when present.
    if (const gchar* description = atk_object_get_description(accessible)) seen.description = description;
    seen.hint = gtk_window_get_type_hint(GTK_WINDOW(toplevel));
    // The GDK window may be absent; modal_hint then stays false.
    if (GdkWindow* window = gtk_widget_get_window(toplevel)) seen.modal_hint = gdk_window_get_modal_hint(window);
    seen.transient_for = gtk_window_get_transient_for(GTK_WINDOW(toplevel));
    seen.box_heard = box_events.heard;
    seen.yes_heard = children.events[1].heard;
    // The box's nodes are its last three children; "Yes" is node 1.
    const gint own = atk_object_get_n_accessible_children(accessible) - 3;
    // Released right away because it is not kept in held_.
    AtkObject* yes = atk_object_ref_accessible_child(accessible, own + 1);
    seen.yes_focused = HasState(yes, ATK_STATE_FOCUSED);
    g_object_unref(yes);
    // Child(0) is the owner's button, which its page publishes as focused.
    seen.owner_focused = HasState(Child(0), ATK_STATE_FOCUSED);
    platform::EndDialog(box, 1);
  });
  platform::DialogTemplate dialog;
  dialog.width_du = 160;
  dialog.height_du = 80;
  dialog.title = L"Quillar";
  // Blocks until the hook ends the box; window_ is the owner.
  platform::DialogBoxParam(dialog, window_, &BoxProc, 0);
  // Cleared so later dialogs are not handled by this hook.
  platform::SetDialogHook(nullptr);
  Settle();

  EXPECT_EQ(seen.role, ATK_ROLE_ALERT);
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.description, "Stop the installation?") << "the message is read with the box";
  EXPECT_EQ(seen.hint, GDK_WINDOW_TYPE_HINT_DIALOG);
  EXPECT_TRUE(seen.modal_hint);
  EXPECT_EQ(seen.transient_for, GTK_WINDOW(platform::GtkToplevelOf(window_)));
  // The box's accessible is activated exactly once.
  EXPECT_EQ(seen.box_heard, std::vector<std::string>{"activate"});
  EXPECT_EQ(seen.yes_heard, (std::vector<std::string>{"focused", "focus-event"}));
  EXPECT_TRUE(seen.yes_focused);
  EXPECT_FALSE(seen.owner_focused) << "two focused controls: the owner's beneath the box and the box's";
  EXPECT_TRUE(HasState(Child(0), ATK_STATE_FOCUSED)) << "the owner's focus is back once the box has gone";
  EXPECT_EQ(atk_object_get_role(frame_), ATK_ROLE_FRAME) << "the window itself stays a frame";
}

TEST_F(AtkBridgeOnScreen, TheShadowIsNoWindowOfTheApplication) {
  // The application object, whose children are the windows it lists.
  AtkObject* application = atk_get_root();
  ASSERT_NE(application, nullptr);
  // A layered window owned by the test window.
  const HWND shadow = platform::CreateLayeredWindow(window_, L"QuillarShadowTest");
  ASSERT_NE(shadow, nullptr);
  platform::Bitmap picture(40, 40);
  std::fill(picture.pixels(), picture.pixels() + picture.pixel_count(), 0x40000000u);
  platform::UpdateLayeredWindow(shadow, platform::POINT{10, 10}, picture);
  Settle();
  GtkWidget* toplevel = platform::GtkToplevelOf(shadow);
  ASSERT_NE(toplevel, nullptr);
  AtkObject* shadow_accessible = gtk_widget_get_accessible(toplevel);
  bool listed = false, window_listed = false;
  // Each child is referenced only for a pointer comparison and released at once.
  for (gint i = 0; i < atk_object_get_n_accessible_children(application); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(application, i);
    listed = listed || child == shadow_accessible;
    window_listed = window_listed || child == frame_;
    g_object_unref(child);
  }
  EXPECT_TRUE(window_listed);
  EXPECT_FALSE(listed) << "the shadow is listed as a window of its own";
  EXPECT_NE(atk_object_get_role(shadow_accessible), ATK_ROLE_FRAME);
  platform::DestroyWindow(shadow);
}

// A modal box holds its owner: the owner's controls say they take no input (not sensitive, not
// enabled, announced as they change) and their "click" does nothing; once the box has ended
// they are sensitive and click again.
TEST_F(AtkBridgeOnScreen, UnderAModalBoxTheControlsAreInsensitiveAndTakeNoClick) {
  AtkObject* button = Child(0);
  ASSERT_NE(button, nullptr);
  using Heard = std::vector<std::pair<std::string, bool>>;
  Heard heard;
  // The unary plus turns the capture-free lambda into a plain function pointer, which G_CALLBACK
  // needs.
  const auto on_state = +[](AtkObject*, gchar* state, gboolean now, gpointer data) {
    static_cast<Heard*>(data)->emplace_back(state, now != FALSE);
  };
  g_signal_connect(button, "state-change", G_CALLBACK(on_state), &heard);
  platform::DialogTemplate box;
  box.width_du = 100;
  box.height_du = 60;
  HWND box_window = nullptr;
  // The hook only records the box; it does not end it, so the box stays open while the owner is
  // checked.
  platform::SetDialogHook([&](HWND opened) { box_window = opened; });
  // Opened by another thread, the box has no loop of its own on this (the GUI) thread.
  std::thread opener([&] { platform::DialogBoxParam(box, window_, &RecordingProc, 0); });
  // Waits until the owner is disabled, the sign that the modal box holds it.
  ASSERT_TRUE(platform::PumpMessagesUntil([this] { return !platform::IsWindowEnabled(window_); }, 10000));
  Settle();
  EXPECT_FALSE(HasState(button, ATK_STATE_SENSITIVE));
  EXPECT_FALSE(HasState(button, ATK_STATE_ENABLED));
  // The click action is refused while the owner is disabled.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(button), 0));
  Settle();
  EXPECT_TRUE(g_commands.empty()) << "a click went through the box";

  // The box may be disabled-visible before the hook has run, so its handle is waited for
  // separately.
  platform::PumpMessagesUntil([&] { return box_window != nullptr; }, 10000);
  platform::SetDialogHook(nullptr);
  // Ending the box re-enables the owner; the thread is then joined through JoinDispatching.
  platform::EndDialog(box_window, 0);
  platform::JoinDispatching(opener);
  Settle();
  EXPECT_TRUE(HasState(button, ATK_STATE_SENSITIVE));
  // Once the box has gone, the same action clicks again and records the button's command.
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
  Settle();
  EXPECT_EQ(g_commands, std::vector<WPARAM>{kButtonCommand});
  // Both directions are announced, sensitive before enabled each time.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"sensitive", false}, {"enabled", false}, {"sensitive", true}, {"enabled", true}};
  EXPECT_EQ(heard, expected);
  // heard is local, and the button object lives until TearDown.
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
  // A one-node page has a different shape from Page, so applying it replaces the children.
  std::vector<AccessibleNode> other_page(1, finished[0]);  // other roles: the children are replaced
  struct Case {
    const char* name;
    std::vector<AccessibleNode> page;
    bool applied;
  };
  // The first case publishes a same-shaped page with a new command and no Settle, so the held
  // object is not yet updated. The second settles, so the children are replaced.
  const Case cases[] = {{"published, not yet applied", finished, false}, {"replaced", other_page, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the default page, so install refers to the "Install Now" object.
    platform::PublishAccessibleTree(window_, Page(30, L"Downloading", true));
    Settle();
    // Referenced directly and released at the end of the case, outside held_.
    AtkObject* install = atk_object_ref_accessible_child(frame_, own_);
    ASSERT_NE(install, nullptr);
    g_commands.clear();
    platform::PublishAccessibleTree(window_, c.page);
    if (c.applied) Settle();
    // The held object's action must fail and record neither the old nor the new command.
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(install), 0));
    Settle();
    EXPECT_TRUE(g_commands.empty()) << "the held object clicked " << (g_commands.empty() ? 0 : g_commands[0]);
    g_object_unref(install);
  }
}

}  // namespace
