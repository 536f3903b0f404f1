// InfoViewDlg: the download diagnostics window for support. A plain (decorated) modeless
// window, shown only when the debug settings ask for it, that lists every byte range of the
// running download with its progress, speed, state and mirror ("Info"), and every install log
// line written since it opened ("Log").
//
// Threads: the window and its controls belong to the GUI thread. UpdateInfoView is called by the
// setup window's painter (the paint thread), AddInfoViewLog by whatever thread writes a log
// line; both format on the caller's thread and hand their rows over under a short lock, and the
// GUI thread puts them into the controls (at once when called on the GUI thread, else through
// a posted message), so neither caller ever waits for the GUI thread. The last-refresh tick is
// the painter's.
//
// The process has at most one view (ShowInfoView creates it, CloseInfoView destroys it); the
// free functions reach it from any thread and do nothing while there is none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/native_button.h"
#include "platform/native_group_box.h"
#include "platform/native_list_view.h"
#include "ui/common_dlg.h"

namespace ui {

// One download range as the view shows it (a copy of the downloader's range record).
struct InfoViewRange {
  std::int32_t id = 0;
  std::int64_t start = 0;     // first byte
  std::int64_t end = 0;       // last byte
  std::int64_t position = 0;  // next byte to write
  std::uint32_t speed = 0;    // bytes per second
  std::int32_t state = 0;     // 0: running
  std::string state_name;     // "E_Status_Runing", ...
  std::string url;
};

// The view's size text: "%dByte" below 1025, "%.2fMB" of value / 1048576 from 1048577, else
// "%.2fKB" of value / 1024.
std::wstring FormatInfoSize(std::uint32_t value);

class InfoViewDlg : public CommonDlg {
 public:
  using Row = platform::NativeListView::Row;
  // Milliseconds of a wrapping 32-bit clock (GetTickCount).
  using TickClock = std::function<std::uint32_t()>;

  // Template 189: 803 × 410 dialog units, with a caption.
  static const platform::DialogTemplate kTemplate;
  static constexpr int kIdTable = 1001;
  static constexpr int kIdLogList = 1005;
  static constexpr int kIdInfoButton = 1006;
  static constexpr int kIdLogButton = 1007;
  // The table is refreshed at most this often.
  static constexpr std::uint32_t kRefreshPeriodMs = 1000;
  // Cells are cut to this many characters.
  static constexpr std::size_t kMaxCellLength = 127;
  // Posted to the view when rows wait to be put into its controls.
  static constexpr UINT kFlushMessage = platform::WM_USER + 0x61;

  explicit InfoViewDlg(TickClock clock = {});
  ~InfoViewDlg() override;

  // Centres the window, captions it "Info View", makes the group frame "Info :", the table
  // (shown) and the log list (hidden) and the two buttons.
  LRESULT OnInitDialog(HWND window) override;
  // "Info" shows the table, "Log" the log list; then the base dialog procedure.
  LRESULT DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

  // Replaces the table's rows with ranges (ascending id) and the "Total Speed:" row over the
  // running ranges, at most once every kRefreshPeriodMs: 0 when skipped, else 1. A null table
  // changes only the last-refresh tick. The paint thread.
  int UpdateInfoView(const std::vector<InfoViewRange>* ranges);
  // Adds a log line to the log list. Any thread.
  void AddInfoViewLog(const char* text);

  // The rows of a range table as UpdateInfoView shows them.
  static std::vector<Row> TableRows(const std::vector<InfoViewRange>& ranges);

  // The controls (GUI thread; null before OnInitDialog).
  platform::NativeListView* table() const { return table_.get(); }
  platform::NativeListView* log_list() const { return log_list_.get(); }
  platform::NativeGroupBox* group_frame() const { return group_frame_.get(); }

 private:
  // Puts the waiting rows into the controls (GUI thread).
  void Flush();
  // Runs Flush now on the GUI thread, else posts kFlushMessage once until it has run.
  void FlushSoon();

  TickClock clock_;
  std::uint32_t last_refresh_ = 0;
  // Made first: the frame lies below the controls it surrounds.
  std::unique_ptr<platform::NativeGroupBox> group_frame_;
  std::unique_ptr<platform::NativeListView> table_;
  std::unique_ptr<platform::NativeListView> log_list_;
  std::unique_ptr<platform::NativeButton> info_button_;
  std::unique_ptr<platform::NativeButton> log_button_;

  std::mutex pending_mutex_;  // guards the members below
  bool has_pending_table_ = false;
  std::vector<Row> pending_table_;
  std::vector<Row> pending_log_;
  bool flush_posted_ = false;
};

// The process's view. ShowInfoView creates it modelessly, centred (GUI thread; true when it
// exists afterwards); CloseInfoView closes and destroys it (GUI thread). InfoViewExists, and
// the forwarding functions, any thread.
bool ShowInfoView();
void CloseInfoView();
bool InfoViewExists();
// The process's view or null (GUI thread; valid until CloseInfoView).
InfoViewDlg* TheInfoView();
// 0 while there is no view, else InfoViewDlg::UpdateInfoView.
int UpdateInfoView(const std::vector<InfoViewRange>* ranges);
void AddInfoViewLog(const char* text);

}  // namespace ui
