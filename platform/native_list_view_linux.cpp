/*
 * Implements NativeListView with GTK. rows_ holds every row, cut or padded to column_count_ cells,
 * while a GtkListStore behind a GtkTreeView in a scrolled window mirrors them only while the tree
 * exists. SetRows and AppendRows both go through Add, which counts one change per call and
 * converts each cell to the ANSI code page for the store. Once the box is destroyed with its
 * window, tree_ is null, the widget calls stop, and Rows still answers from rows_.
 */
#include <assert.h>
#include <gtk/gtk.h>

#include "platform/codepage.h"
#include "platform/gtk_child_layer.h"
#include "platform/gui_window.h"
#include "platform/native_list_view.h"

namespace platform {
namespace {

class ListView : public NativeListView {
 public:
  ListView(HWND owner, const RECT& rect, const std::vector<ListViewColumn>& columns, bool show_headers)
      : column_count_(columns.empty() ? 1 : columns.size()) {
    if (!HasDisplay()) return;
    assert(IsGuiThread());
    // The store has one string column per table column; view column i shows store column i.
    std::vector<GType> types(column_count_, G_TYPE_STRING);
    store_ = gtk_list_store_newv(static_cast<gint>(types.size()), types.data());
    tree_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree_), show_headers ? TRUE : FALSE);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
      GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
          WideToNarrow(columns[i].title, CodePage::kAnsi).c_str(), renderer, "text", static_cast<gint>(i), nullptr);
      // Fixed sizing uses the given pixel width instead of measuring the cells; the user can still
      // drag it.
      gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
      gtk_tree_view_column_set_fixed_width(column, columns[i].width);
      gtk_tree_view_column_set_resizable(column, TRUE);
      gtk_tree_view_append_column(GTK_TREE_VIEW(tree_), column);
    }
    // Without column descriptions, a single untitled column shows store column 0.
    if (columns.empty()) {
      GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
      gtk_tree_view_append_column(GTK_TREE_VIEW(tree_),
                                  gtk_tree_view_column_new_with_attributes("", renderer, "text", 0, nullptr));
    }
    scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller_), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller_), tree_);
    box_ = PlaceNativeChild(owner, rect, scroller_);
    // When placing fails, nothing owns the floating scroller: sinking and unreffing it frees the
    // tree with it, and the store then loses the reference taken at creation.
    if (box_ == nullptr) {
      g_object_ref_sink(scroller_);
      g_object_unref(scroller_);
      scroller_ = tree_ = nullptr;
      g_object_unref(store_);
      store_ = nullptr;
      return;
    }
    g_signal_connect(box_, "destroy", G_CALLBACK(&OnBoxDestroyed), this);
    gtk_widget_set_visible(box_, FALSE);
  }

  ~ListView() override {
    if (box_ != nullptr) {
      if (tree_ != nullptr) gtk_widget_destroy(box_);
      g_object_unref(box_);
    }
    // The store is released apart from the box, because this object holds its own reference to it
    // from creation.
    if (store_ != nullptr) g_object_unref(store_);
  }

  void SetRows(const std::vector<Row>& rows) override {
    rows_.clear();
    // The store is cleared only while the tree exists; after the box is gone, only rows_ changes.
    if (tree_ != nullptr) gtk_list_store_clear(store_);
    Add(rows);
  }

  void AppendRows(const std::vector<Row>& rows) override { Add(rows); }

  const std::vector<Row>& Rows() const override { return rows_; }
  int ChangeCount() const override { return changes_; }

  void SetVisible(bool visible) override {
    visible_ = visible;
    if (tree_ != nullptr) gtk_widget_set_visible(box_, visible ? TRUE : FALSE);
  }
  bool IsVisible() const override { return visible_; }
  bool IsOnScreen() const override { return tree_ != nullptr; }

 private:
  void Add(const std::vector<Row>& rows) {
    // Each call counts once, even with no rows, so an empty SetRows or AppendRows still adds one
    // to ChangeCount.
    ++changes_;
    for (const Row& row : rows) {
      // With two columns, {"a","b","c"} becomes {"a","b"} and {"a"} becomes {"a",""}.
      Row cells(row.begin(), row.begin() + std::min(row.size(), column_count_));
      cells.resize(column_count_);
      if (tree_ != nullptr) {
        GtkTreeIter iter;
        gtk_list_store_append(store_, &iter);
        for (std::size_t i = 0; i < cells.size(); ++i) {
          const std::string text = WideToNarrow(cells[i], CodePage::kAnsi);
          gtk_list_store_set(store_, &iter, static_cast<gint>(i), text.c_str(), -1);
        }
      }
      rows_.push_back(std::move(cells));
    }
  }

  // The view goes with its window; what it showed stays readable.
  static void OnBoxDestroyed(GtkWidget*, gpointer data) {
    auto* view = static_cast<ListView*>(data);
    view->tree_ = nullptr;
  }

  std::size_t column_count_;
  std::vector<Row> rows_;
  int changes_ = 0;
  bool visible_ = false;
  GtkListStore* store_ = nullptr;
  GtkWidget* tree_ = nullptr;
  GtkWidget* scroller_ = nullptr;
  GtkWidget* box_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeListView> CreateNativeListView(HWND owner, const RECT& rect,
                                                     const std::vector<ListViewColumn>& columns, bool show_headers) {
  if (!IsWindow(owner)) return nullptr;
  return std::make_unique<ListView>(owner, rect, columns, show_headers);
}

}  // namespace platform
