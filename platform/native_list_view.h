// A native table of text rows inside a plain (decorated) dialog, at a rectangle of its client
// area: the report view of the download diagnostics window (one row per download range) and its
// log list (one column, one row per log line). With a display it is a GtkTreeView over a list
// of strings in a scrolled window of its own; without one it keeps its rows off screen, so tests
// read them the same way.
//
// Create, change and read it on the GUI thread only. The owner window must outlive the view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui_types.h"

namespace platform {

struct ListViewColumn {
  std::wstring title;
  int width = 100;  // pixels
};

class NativeListView {
 public:
  using Row = std::vector<std::wstring>;

  virtual ~NativeListView() = default;

  // Replaces every row (cells past the column count are dropped, missing ones are empty).
  virtual void SetRows(const std::vector<Row>& rows) = 0;
  // Adds rows after the last one.
  virtual void AppendRows(const std::vector<Row>& rows) = 0;
  virtual const std::vector<Row>& Rows() const = 0;
  // How many times the rows were replaced or added to (what a viewer sees change).
  virtual int ChangeCount() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  // Whether a native widget shows the rows (false without a display).
  virtual bool IsOnScreen() const = 0;
};

// A hidden view over rect of owner's client area with columns (headers shown when show_headers).
// Null for an unknown owner.
std::unique_ptr<NativeListView> CreateNativeListView(HWND owner, const RECT& rect,
                                                     const std::vector<ListViewColumn>& columns, bool show_headers);

}  // namespace platform
