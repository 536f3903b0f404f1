// The windows' self-drawn controls on the desktop's accessibility stack (ATK, which GTK bridges
// to AT-SPI, so screen readers such as Orca read them). Every top-level window is made of the
// QuillarWindow widget type, whose accessible is GTK's window accessible (a frame named by the
// window's title) with one child object per published node after GTK's own children (the
// native edit box). A node object reports the node's role, name, states and bounds, offers a
// "click" action (the node's command, posted to the window), a text (its name) and, for a
// progress bar, a value. Publications are applied on the GUI thread: a new set of roles
// replaces the children (children-changed), otherwise each change is announced on its object
// (a name as accessible-name and text-changed, a value as accessible-value, each state as
// state-change). A new set of children moves the focus to the one published focused, with a
// focus event, so that a page change is heard; a box (a dialog or an alert) is announced as it
// gets its first children: activated, its message as its description, then its focused button.
//
// Everything here runs on the GUI thread, except the two Notify functions, which queue their
// change for it on the layer's task queue. Objects exist only once the accessibility stack has asked for the window's
// accessible; until then publications are only kept (accessibility_linux.cpp).
#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility_notify.h"
#include "platform/codepage.h"
#include "platform/gui_window.h"
#include "platform/gui_window_core.h"

namespace platform {
namespace {

constexpr char kHandleKey[] = "quillar-window-handle";

// ---------------------------------------------------------------------------------------------
// Node objects

struct NodeData {
  HWND window = nullptr;
  int index = 0;       // among the window accessible's children (after GTK's own)
  int node_index = 0;  // among the published nodes
  AccessibleNode node;
  std::string name;         // UTF-8, what ATK hands out
  std::string description;  // UTF-8
};

struct NodeAccessible {
  AtkObject parent;
  NodeData* data;
};

struct NodeAccessibleClass {
  AtkObjectClass parent_class;
};

NodeData* DataOf(gpointer object) { return reinterpret_cast<NodeAccessible*>(object)->data; }

AtkRole AtkRoleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kPushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::kCheckBox:
      return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::kLink:
      return ATK_ROLE_LINK;
    case AccessibleRole::kProgressBar:
      return ATK_ROLE_PROGRESS_BAR;
    case AccessibleRole::kPicture:
      return ATK_ROLE_IMAGE;
    case AccessibleRole::kLabel:
    default:
      return ATK_ROLE_LABEL;
  }
}

const gchar* NodeGetName(AtkObject* object) { return DataOf(object)->name.c_str(); }

const gchar* NodeGetDescription(AtkObject* object) { return DataOf(object)->description.c_str(); }

AtkAttributeSet* AddAttribute(AtkAttributeSet* set, const char* name, const char* value) {
  auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  attribute->name = g_strdup(name);
  attribute->value = g_strdup(value);
  return g_slist_append(set, attribute);
}

// A live node carries the attributes screen readers look for on a live region (the names of
// ARIA's, which at-spi readers share): read politely, as a whole.
AtkAttributeSet* NodeGetAttributes(AtkObject* object) {
  AtkAttributeSet* set = nullptr;
  if (DataOf(object)->node.live == AccessibleLive::kPolite) {
    for (const char* name : {"live", "container-live"}) set = AddAttribute(set, name, "polite");
    for (const char* name : {"atomic", "container-atomic"}) set = AddAttribute(set, name, "true");
    for (const char* name : {"relevant", "container-relevant"}) set = AddAttribute(set, name, "additions text");
  }
  return set;
}

AtkRelationSet* NodeRefRelationSet(AtkObject* object);

AtkRole NodeGetRole(AtkObject* object) { return AtkRoleOf(DataOf(object)->node.role); }

gint NodeGetIndexInParent(AtkObject* object) { return DataOf(object)->index; }

// A control takes input only while its window does: under a modal box the window's controls
// are reported as they are then, neither sensitive nor enabled.
bool SensitiveNow(const NodeData& data) {
  return (data.node.states & kAccessibleSensitive) != 0 && IsWindowEnabled(data.window);
}

AtkStateSet* NodeRefStateSet(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  const NodeData* data = DataOf(object);
  const std::uint32_t states = data->node.states;
  if (states & kAccessibleVisible) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (IsWindowVisible(data->window) && !IsIconic(data->window)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (SensitiveNow(*data)) {
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
  }
  if (states & kAccessibleFocusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  // Only the window that takes the keyboard has a focused control: under a box, its owner's
  // focus is not where the keys go.
  if ((states & kAccessibleFocused) && IsWindowEnabled(data->window)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (data->node.role == AccessibleRole::kCheckBox) atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
  if (states & kAccessibleChecked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
  return set;
}

// The class below the node type (ATK's object): a derived node type (the progress bar) inherits
// NodeFinalize, so the chain goes to this fixed class, never to the instance's own parent.
GObjectClass* g_node_parent_class = nullptr;

void NodeFinalize(GObject* object) {
  auto* node = reinterpret_cast<NodeAccessible*>(object);
  delete node->data;
  node->data = nullptr;
  g_node_parent_class->finalize(object);
}

// The node's rectangle in screen pixels (or relative to the window for ATK_XY_WINDOW): the
// bounds are design units of the window's frame.
void NodeGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  const NodeData* data = DataOf(component);
  const RECT& b = data->node.bounds;
  const int dpi = GetWindowFrameDpi(data->window);
  POINT origin{b.left, b.top};
  POINT window_origin{0, 0};
  ClientToScreen(data->window, &origin);
  ClientToScreen(data->window, &window_origin);
  *x = coords == ATK_XY_WINDOW ? origin.x - window_origin.x : origin.x;
  *y = coords == ATK_XY_WINDOW ? origin.y - window_origin.y : origin.y;
  *width = (b.right - b.left) * dpi / 96;
  *height = (b.bottom - b.top) * dpi / 96;
}

void NodeComponentInit(AtkComponentIface* iface) { iface->get_extents = NodeGetExtents; }

gint NodeGetNActions(AtkAction* action) { return DataOf(action)->node.clickable ? 1 : 0; }

const gchar* NodeGetActionName(AtkAction* action, gint index) {
  return index == 0 && DataOf(action)->node.clickable ? "click" : nullptr;
}

bool IsCurrentChild(HWND window, AtkObject* object);

gboolean NodeDoAction(AtkAction* action, gint index) {
  const NodeData* data = DataOf(action);
  if (index != 0 || !data->node.clickable) return FALSE;
  // A screen reader may hold an object after its page was replaced: an object no longer among
  // its window's children clicks nothing, and one that is clicks its own control only.
  if (!IsCurrentChild(data->window, ATK_OBJECT(action))) return FALSE;
  return ClickAccessibleNode(data->window, static_cast<std::size_t>(data->node_index), &data->node) ? TRUE : FALSE;
}

void NodeActionInit(AtkActionIface* iface) {
  iface->get_n_actions = NodeGetNActions;
  iface->get_name = NodeGetActionName;
  iface->do_action = NodeDoAction;
}

// The text of a node is its name: a label's text changes are read as text changes.
gchar* NodeGetText(AtkText* text, gint start, gint end) {
  const std::string& name = DataOf(text)->name;
  const glong length = g_utf8_strlen(name.c_str(), -1);
  if (end < 0 || end > length) end = static_cast<gint>(length);
  if (start < 0) start = 0;
  if (start > end) start = end;
  return g_utf8_substring(name.c_str(), start, end);
}

gint NodeGetCharacterCount(AtkText* text) { return static_cast<gint>(g_utf8_strlen(DataOf(text)->name.c_str(), -1)); }

gint NodeGetCaretOffset(AtkText*) { return -1; }

void NodeTextInit(AtkTextIface* iface) {
  iface->get_text = NodeGetText;
  iface->get_character_count = NodeGetCharacterCount;
  iface->get_caret_offset = NodeGetCaretOffset;
}

void NodeGetValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  const NodeData* data = DataOf(value);
  if (current != nullptr) *current = std::max(0, data->node.value);
  if (text != nullptr) *text = g_strdup(data->name.c_str());
}

AtkRange* NodeGetRange(AtkValue*) { return atk_range_new(0.0, 100.0, nullptr); }

void NodeGetCurrentValue(AtkValue* value, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, std::max(0, DataOf(value)->node.value));
}

void NodeGetMinimumValue(AtkValue*, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, 0.0);
}

void NodeGetMaximumValue(AtkValue*, GValue* out) {
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, 100.0);
}

void NodeValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = NodeGetValueAndText;
  iface->get_range = NodeGetRange;
  iface->get_current_value = NodeGetCurrentValue;
  iface->get_minimum_value = NodeGetMinimumValue;
  iface->get_maximum_value = NodeGetMaximumValue;
}

void NodeClassInit(gpointer klass, gpointer) {
  auto* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->get_name = NodeGetName;
  atk_class->get_description = NodeGetDescription;
  atk_class->get_attributes = NodeGetAttributes;
  atk_class->ref_relation_set = NodeRefRelationSet;
  atk_class->get_role = NodeGetRole;
  atk_class->get_index_in_parent = NodeGetIndexInParent;
  atk_class->ref_state_set = NodeRefStateSet;
  g_node_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = NodeFinalize;
}

void NodeInstanceInit(GTypeInstance* instance, gpointer) {
  reinterpret_cast<NodeAccessible*>(instance)->data = new NodeData;
}

// A node of any role but a progress bar, and the progress bar (the same with a value).
GType NodeType() {
  static GType type = [] {
    GType t = g_type_register_static_simple(ATK_TYPE_OBJECT, "QuillarSkinnedControl", sizeof(NodeAccessibleClass),
                                            NodeClassInit, sizeof(NodeAccessible), NodeInstanceInit, GTypeFlags(0));
    const GInterfaceInfo component{reinterpret_cast<GInterfaceInitFunc>(NodeComponentInit), nullptr, nullptr};
    const GInterfaceInfo action{reinterpret_cast<GInterfaceInitFunc>(NodeActionInit), nullptr, nullptr};
    const GInterfaceInfo text{reinterpret_cast<GInterfaceInitFunc>(NodeTextInit), nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
    g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
    g_type_add_interface_static(t, ATK_TYPE_TEXT, &text);
    return t;
  }();
  return type;
}

GType ProgressNodeType() {
  static GType type = [] {
    GType t = g_type_register_static_simple(NodeType(), "QuillarSkinnedProgress", sizeof(NodeAccessibleClass), nullptr,
                                            sizeof(NodeAccessible), nullptr, GTypeFlags(0));
    const GInterfaceInfo value{reinterpret_cast<GInterfaceInitFunc>(NodeValueInit), nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_VALUE, &value);
    return t;
  }();
  return type;
}

// ---------------------------------------------------------------------------------------------
// Windows

struct WindowNodes {
  AtkObject* accessible = nullptr;   // the window's accessible (not owned)
  std::vector<AtkObject*> children;  // owned references
  bool enabled = true;               // as last announced
};

// By window handle; the GUI thread only.
std::map<HWND, WindowNodes>& Windows() {
  static auto* windows = new std::map<HWND, WindowNodes>;
  return *windows;
}

bool IsCurrentChild(HWND window, AtkObject* object) {
  auto it = Windows().find(window);
  if (it == Windows().end()) return false;
  const std::vector<AtkObject*>& children = it->second.children;
  return std::find(children.begin(), children.end(), object) != children.end();
}

AtkObject* NewNodeObject(HWND window, AtkObject* parent, int index, int node_index, const AccessibleNode& node) {
  const GType type = node.role == AccessibleRole::kProgressBar ? ProgressNodeType() : NodeType();
  auto* object = ATK_OBJECT(g_object_new(type, nullptr));
  NodeData* data = DataOf(object);
  data->window = window;
  data->index = index;
  data->node_index = node_index;
  data->node = node;
  data->name = WideToNarrow(node.name, CodePage::kAnsi);
  data->description = WideToNarrow(node.description, CodePage::kAnsi);
  atk_object_set_parent(object, parent);
  return object;
}

HWND HandleOfAccessible(AtkObject* accessible) {
  return static_cast<HWND>(g_object_get_data(G_OBJECT(accessible), kHandleKey));
}

// The window's native text field (the setup's install-path box), found among its widgets.
GtkWidget* FindEntry(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* l = children; l != nullptr && found == nullptr; l = l->next) found = FindEntry(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

AtkObject* TextFieldOf(const WindowNodes& entry) {
  if (entry.accessible == nullptr) return nullptr;
  GtkWidget* window = gtk_accessible_get_widget(GTK_ACCESSIBLE(entry.accessible));
  GtkWidget* field = window != nullptr ? FindEntry(window) : nullptr;
  return field != nullptr ? gtk_widget_get_accessible(field) : nullptr;
}

void AddRelation(AtkRelationSet* set, AtkRelationType type, std::vector<AtkObject*> targets) {
  if (targets.empty()) return;
  AtkRelation* relation = atk_relation_new(targets.data(), static_cast<gint>(targets.size()), type);
  atk_relation_set_add(set, relation);
  g_object_unref(relation);
}

// The node's relations to its siblings, both ways, from the indexes its publication gave.
AtkRelationSet* NodeRefRelationSet(AtkObject* object) {
  AtkRelationSet* set = atk_relation_set_new();
  const NodeData* data = DataOf(object);
  auto it = Windows().find(data->window);
  if (it == Windows().end()) return set;
  const std::vector<AtkObject*>& siblings = it->second.children;
  auto at = [&siblings](int index) -> AtkObject* {
    return index >= 0 && static_cast<std::size_t>(index) < siblings.size() ? siblings[static_cast<std::size_t>(index)]
                                                                          : nullptr;
  };
  std::vector<AtkObject*> labelled_by, described_by, label_for, description_for;
  for (int index : data->node.labelled_by) {
    if (AtkObject* target = at(index)) labelled_by.push_back(target);
  }
  if (AtkObject* target = at(data->node.described_by)) described_by.push_back(target);
  for (AtkObject* sibling : siblings) {
    const AccessibleNode& other = DataOf(sibling)->node;
    const int self = data->node_index;
    if (std::find(other.labelled_by.begin(), other.labelled_by.end(), self) != other.labelled_by.end()) {
      label_for.push_back(sibling);
    }
    if (other.described_by == self) description_for.push_back(sibling);
  }
  if (data->node.labels_text_field) {
    if (AtkObject* field = TextFieldOf(it->second)) label_for.push_back(field);
  }
  AddRelation(set, ATK_RELATION_LABELLED_BY, labelled_by);
  AddRelation(set, ATK_RELATION_DESCRIBED_BY, described_by);
  AddRelation(set, ATK_RELATION_LABEL_FOR, label_for);
  AddRelation(set, ATK_RELATION_DESCRIPTION_FOR, description_for);
  return set;
}

// The text field is named by the label published for it, with a relation back to it (GTK's
// own accessible of the field keeps both).
void NameTextField(WindowNodes& entry) {
  AtkObject* field = TextFieldOf(entry);
  if (field == nullptr) return;
  AtkRelationSet* relations = atk_object_ref_relation_set(field);
  while (AtkRelation* old = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY)) {
    atk_relation_set_remove(relations, old);
  }
  g_object_unref(relations);
  for (AtkObject* child : entry.children) {
    const NodeData* data = DataOf(child);
    if (!data->node.labels_text_field) continue;
    atk_object_set_name(field, data->name.c_str());
    atk_object_add_relationship(field, ATK_RELATION_LABELLED_BY, child);
    break;
  }
}

gint GtkChildCount(AtkObject* accessible);
AtkObject* GtkRefChild(AtkObject* accessible, gint index);

gint WindowGetNChildren(AtkObject* accessible) {
  gint count = GtkChildCount(accessible);
  auto it = Windows().find(HandleOfAccessible(accessible));
  if (it != Windows().end()) count += static_cast<gint>(it->second.children.size());
  return count;
}

AtkObject* WindowRefChild(AtkObject* accessible, gint index) {
  const gint own = GtkChildCount(accessible);
  if (index < own) return GtkRefChild(accessible, index);
  auto it = Windows().find(HandleOfAccessible(accessible));
  if (it == Windows().end()) return nullptr;
  const auto i = static_cast<std::size_t>(index - own);
  if (i >= it->second.children.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(it->second.children[i]));
}

AtkObjectClass* g_window_parent_class = nullptr;

gint GtkChildCount(AtkObject* accessible) { return g_window_parent_class->get_n_children(accessible); }
AtkObject* GtkRefChild(AtkObject* accessible, gint index) {
  return g_window_parent_class->ref_child(accessible, index);
}

void ForgetWindowAccessible(gpointer handle, GObject*) {
  auto it = Windows().find(static_cast<HWND>(handle));
  if (it == Windows().end()) return;
  for (AtkObject* child : it->second.children) g_object_unref(child);
  Windows().erase(it);
}

void FillChildren(HWND window, WindowNodes& entry, const std::vector<AccessibleNode>& nodes) {
  const int own = GtkChildCount(entry.accessible);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    AtkObject* child =
        NewNodeObject(window, entry.accessible, own + static_cast<int>(i), static_cast<int>(i), nodes[i]);
    entry.children.push_back(child);
  }
  NameTextField(entry);
}

void WindowInitialize(AtkObject* accessible, gpointer widget) {
  g_window_parent_class->initialize(accessible, widget);
  auto handle = static_cast<HWND>(g_object_get_data(G_OBJECT(widget), kHandleKey));
  if (handle == nullptr) return;
  g_object_set_data(G_OBJECT(accessible), kHandleKey, handle);
  WindowNodes& entry = Windows()[handle];
  entry.accessible = accessible;
  entry.enabled = IsWindowEnabled(handle);
  FillChildren(handle, entry, GetAccessibleTree(handle));
  g_object_weak_ref(G_OBJECT(accessible), &ForgetWindowAccessible, handle);
}

bool IsBox(AccessibleWindowRole role) { return role != AccessibleWindowRole::kFrame; }

// A box is a dialog or an alert (GTK's window accessible would call it a frame), modal, and
// described by its message.
AtkRole WindowGetRole(AtkObject* accessible) {
  switch (GetAccessibleWindowRole(HandleOfAccessible(accessible))) {
    case AccessibleWindowRole::kDialog:
      return ATK_ROLE_DIALOG;
    case AccessibleWindowRole::kAlert:
      return ATK_ROLE_ALERT;
    case AccessibleWindowRole::kFrame:
    default:
      return g_window_parent_class->get_role(accessible);
  }
}

const gchar* WindowGetDescription(AtkObject* accessible) {
  const HWND handle = HandleOfAccessible(accessible);
  if (handle != nullptr && IsBox(GetAccessibleWindowRole(handle))) {
    const std::string message = WideToNarrow(GetAccessibleWindowMessage(handle), CodePage::kAnsi);
    // Kept on the object: ATK hands out a pointer it does not free.
    g_object_set_data_full(G_OBJECT(accessible), "quillar-window-message", g_strdup(message.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(accessible), "quillar-window-message"));
  }
  return g_window_parent_class->get_description(accessible);
}

AtkStateSet* WindowRefStateSet(AtkObject* accessible) {
  AtkStateSet* set = g_window_parent_class->ref_state_set(accessible);
  const HWND handle = HandleOfAccessible(accessible);
  if (handle != nullptr && IsBox(GetAccessibleWindowRole(handle))) atk_state_set_add_state(set, ATK_STATE_MODAL);
  return set;
}

void WindowAccessibleClassInit(gpointer klass, gpointer) {
  g_window_parent_class = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
  auto* atk_class = ATK_OBJECT_CLASS(klass);
  atk_class->get_role = WindowGetRole;
  atk_class->get_description = WindowGetDescription;
  atk_class->ref_state_set = WindowRefStateSet;
  atk_class->initialize = WindowInitialize;
  atk_class->get_n_children = WindowGetNChildren;
  atk_class->ref_child = WindowRefChild;
}

GType WindowAccessibleType() {
  static GType type = g_type_register_static_simple(GTK_TYPE_WINDOW_ACCESSIBLE, "QuillarWindowAccessible",
                                                    sizeof(GtkWindowAccessibleClass), WindowAccessibleClassInit,
                                                    sizeof(GtkWindowAccessible), nullptr, GTypeFlags(0));
  return type;
}

void WindowClassInit(gpointer klass, gpointer) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), WindowAccessibleType());
}

GType WindowWidgetType() {
  static GType type = g_type_register_static_simple(GTK_TYPE_WINDOW, "QuillarWindow", sizeof(GtkWindowClass),
                                                    WindowClassInit, sizeof(GtkWindow), nullptr, GTypeFlags(0));
  return type;
}

// ---------------------------------------------------------------------------------------------
// Changes

bool SameRoles(const std::vector<AccessibleNode>& a, const std::vector<AccessibleNode>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](const AccessibleNode& x, const AccessibleNode& y) { return x.role == y.role; });
}

// Whether two publications show the same control: its kind at its place.
bool SameControl(const AccessibleNode& a, const AccessibleNode& b) {
  return a.role == b.role && a.bounds.left == b.bounds.left && a.bounds.top == b.bounds.top &&
         a.bounds.right == b.bounds.right && a.bounds.bottom == b.bounds.bottom;
}

void AnnounceState(AtkObject* object, std::uint32_t before, std::uint32_t now, std::uint32_t bit, AtkStateType state) {
  if ((before & bit) != (now & bit)) atk_object_notify_state_change(object, state, (now & bit) != 0);
}

void ApplyChange(HWND window, const std::vector<AccessibleNode>& now) {
  auto it = Windows().find(window);
  if (it == Windows().end()) return;
  WindowNodes& entry = it->second;
  std::vector<AccessibleNode> before;
  for (AtkObject* child : entry.children) before.push_back(DataOf(child)->node);
  if (!SameRoles(before, now)) {
    // Another page: the children are replaced.
    const AccessibleNode* was_focused = nullptr;
    for (const AccessibleNode& node : before) {
      if (node.states & kAccessibleFocused) was_focused = &node;
    }
    const int own = GtkChildCount(entry.accessible);
    std::vector<AtkObject*> old = std::move(entry.children);
    entry.children.clear();
    for (std::size_t i = old.size(); i-- > 0;) {
      g_signal_emit_by_name(entry.accessible, "children-changed::remove", own + static_cast<int>(i), old[i]);
    }
    for (AtkObject* child : old) g_object_unref(child);
    FillChildren(window, entry, now);
    for (std::size_t i = 0; i < entry.children.size(); ++i) {
      g_signal_emit_by_name(entry.accessible, "children-changed::add", own + static_cast<int>(i), entry.children[i]);
    }
    // A box that shows its controls for the first time has just opened: it is activated, so that
    // its title and message are read, before its button takes the focus.
    if (old.empty() && !entry.children.empty() && IsBox(GetAccessibleWindowRole(window))) {
      g_signal_emit_by_name(entry.accessible, "activate");
    }
    // The new page's focused control takes the focus where the keyboard is: a page change is
    // heard as the control it leaves the focus on. The same control kept focused while the page
    // around it grew (the custom options opening under their toggle) is not announced again;
    // its new state is.
    if (IsWindowEnabled(window)) {
      for (AtkObject* child : entry.children) {
        const AccessibleNode& node = DataOf(child)->node;
        if ((node.states & kAccessibleFocused) == 0) continue;
        if (was_focused != nullptr && SameControl(*was_focused, node)) {
          AnnounceState(child, was_focused->states, node.states, kAccessibleChecked, ATK_STATE_CHECKED);
        } else {
          atk_object_notify_state_change(child, ATK_STATE_FOCUSED, TRUE);
          g_signal_emit_by_name(child, "focus-event", TRUE);
        }
        break;
      }
    }
    return;
  }
  bool text_field_label_changed = false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    AtkObject* object = entry.children[i];
    NodeData* data = DataOf(object);
    const AccessibleNode old = data->node;
    data->node = now[i];
    if (now[i].labels_text_field && (old.name != now[i].name || !old.labels_text_field)) text_field_label_changed = true;
    if (old.name != now[i].name && !now[i].announce_name) {
      // Taken silently: a later reading finds it.
      data->name = WideToNarrow(now[i].name, CodePage::kAnsi);
    } else if (old.name != now[i].name) {
      // The removal is announced while the object still holds the old text, which the bridge
      // reads back as what was removed.
      const auto old_length = static_cast<gint>(g_utf8_strlen(data->name.c_str(), -1));
      g_signal_emit_by_name(object, "text-changed::delete", 0, old_length);
      data->name = WideToNarrow(now[i].name, CodePage::kAnsi);
      g_signal_emit_by_name(object, "text-changed::insert", 0,
                            static_cast<gint>(g_utf8_strlen(data->name.c_str(), -1)));
      g_object_notify(G_OBJECT(object), "accessible-name");
    }
    if (old.description != now[i].description) {
      data->description = WideToNarrow(now[i].description, CodePage::kAnsi);
      g_object_notify(G_OBJECT(object), "accessible-description");
    }
    if (old.value != now[i].value) g_object_notify(G_OBJECT(object), "accessible-value");
    AnnounceState(object, old.states, now[i].states, kAccessibleChecked, ATK_STATE_CHECKED);
    // Under a modal box the window's controls stay insensitive whatever they publish, and the
    // window's focus is not where the keys go: nothing of it is announced.
    const std::uint32_t held = entry.enabled ? ~0u : ~kAccessibleSensitive;
    AnnounceState(object, old.states & held, now[i].states & held, kAccessibleSensitive, ATK_STATE_SENSITIVE);
    AnnounceState(object, old.states & held, now[i].states & held, kAccessibleSensitive, ATK_STATE_ENABLED);
    if (IsWindowEnabled(window)) {
      AnnounceState(object, old.states, now[i].states, kAccessibleFocused, ATK_STATE_FOCUSED);
      if ((now[i].states & kAccessibleFocused) != 0 && (old.states & kAccessibleFocused) == 0) {
        g_signal_emit_by_name(object, "focus-event", TRUE);
      }
    }
  }
  if (text_field_label_changed) NameTextField(entry);
}

// The window was disabled or enabled: each sensitive control says whether it takes input now.
void ApplyWindowEnabled(HWND window) {
  auto it = Windows().find(window);
  if (it == Windows().end()) return;
  WindowNodes& entry = it->second;
  const bool enabled = IsWindowEnabled(window);
  if (enabled == entry.enabled) return;
  entry.enabled = enabled;
  for (AtkObject* child : entry.children) {
    if ((DataOf(child)->node.states & kAccessibleSensitive) == 0) continue;
    atk_object_notify_state_change(child, ATK_STATE_SENSITIVE, enabled);
    atk_object_notify_state_change(child, ATK_STATE_ENABLED, enabled);
  }
}

}  // namespace

// Through the layer's task queue (not a GLib idle of its own): the queue's lock hands the nodes
// over to the GUI thread where a thread checker sees it, and nothing queued runs after the GUI
// has shut down.
void NotifyAccessibleTreeChanged(HWND window, std::vector<AccessibleNode>, std::vector<AccessibleNode> now) {
  if (!HasDisplay()) return;
  PostTask([window, now = std::move(now)] { ApplyChange(window, now); });
}

void NotifyAccessibleWindowEnabled(HWND window) {
  if (!HasDisplay()) return;
  PostTask([window] { ApplyWindowEnabled(window); });
}

GtkWidget* NewAccessibleWindowWidget(HWND handle) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(WindowWidgetType(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
  g_object_set_data(G_OBJECT(widget), kHandleKey, handle);
  return widget;
}

}  // namespace platform
