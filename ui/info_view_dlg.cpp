/*
 * Runs the diagnostics view. Callers on any thread format rows in UpdateInfoView or AddInfoViewLog
 * and leave them in pending members under pending_mutex_. FlushSoon then either flushes at once on
 * the GUI thread or posts kFlushMessage, which OnMessage turns into Flush. Flush swaps the pending
 * rows out and puts them into the list views. The one process-wide view sits in g_view, and the
 * free functions reach it only while holding g_view_mutex.
 */
#include "ui/info_view_dlg.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/gui_window.h"

namespace ui {
namespace {

// The template's items in dialog units (x, y, width, height).
constexpr RECT kGroupFrameUnits{7, 7, 789, 396};
constexpr RECT kTableUnits{7, 45, 789, 358};
constexpr RECT kLogListUnits{7, 43, 789, 360};
constexpr RECT kInfoButtonUnits{7, 24, 50, 14};
constexpr RECT kLogButtonUnits{66, 24, 50, 14};

// Dialog units of "MS Shell Dlg" 8 pt to client pixels at the screen's DPI (as the dialog's own
// size is converted).
RECT ItemRect(const RECT& units) {
  const int dpi = platform::ScreenDpi();
  // At 96 DPI the info button's units (7, 24, 50, 14) give left 10 (from 10.5), top 39, right
  // x(57) = 85 and bottom y(38) = 61.
  auto x = [dpi](int du) { return du * 6 * dpi / (4 * 96); };
  auto y = [dpi](int du) { return du * 13 * dpi / (8 * 96); };
  // Right and bottom are converted from left + width and top + height, so each edge is rounded on
  // its own.
  return RECT{x(units.left), y(units.top), x(units.left + units.right), y(units.top + units.bottom)};
}

std::wstring Cell(const std::string& text) {
  std::wstring wide = platform::NarrowToWide(text, platform::CodePage::kAnsi);
  // The cut counts wide characters after the code-page conversion.
  if (wide.size() > InfoViewDlg::kMaxCellLength) wide.resize(InfoViewDlg::kMaxCellLength);
  return wide;
}

std::wstring Printf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return platform::NarrowToWide(buffer, platform::CodePage::kAnsi);
}

// This keeps the low 32 bits, the width FormatInfoSize takes.
std::uint32_t Low32(std::int64_t value) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)); }

// The process's view, and the lock that keeps it alive while another thread hands it rows.
std::mutex g_view_mutex;
std::unique_ptr<InfoViewDlg> g_view;

}  // namespace

const platform::DialogTemplate InfoViewDlg::kTemplate{189, 803, 410, true, true, L"Dialog"};

std::wstring FormatInfoSize(std::uint32_t value) {
  // 1024 gives "1024Byte", 1025 gives "1.00KB", 1048576 gives "1024.00KB" and 1048577 gives
  // "1.00MB".
  if (value < 1025) return std::to_wstring(value) + L"Byte";
  if (value >= 1048577) return Printf("%.2fMB", static_cast<double>(value) / 1048576.0);
  return Printf("%.2fKB", static_cast<double>(value) / 1024.0);
}

// An empty clock is replaced by GetTickCount.
InfoViewDlg::InfoViewDlg(TickClock clock) : clock_(clock ? std::move(clock) : TickClock(&platform::GetTickCount)) {}

InfoViewDlg::~InfoViewDlg() = default;

LRESULT InfoViewDlg::OnInitDialog(HWND window) {
  CommonDlg::OnInitDialog(window);
  platform::SetWindowText(window, L"Info View");
  const std::vector<platform::ListViewColumn> columns = {
      {L"Num", 100}, {L"Start", 100}, {L"End", 100},     {L"Current", 100},
      {L"Rate", 50}, {L"Speed", 100}, {L"Status", 150}, {L"Url", 450},
  };
  // The frame first: native children made later lie above it.
  group_frame_ = platform::CreateNativeGroupBox(window, ItemRect(kGroupFrameUnits), L"Info :");
  table_ = platform::CreateNativeListView(window, ItemRect(kTableUnits), columns, true);
  log_list_ = platform::CreateNativeListView(window, ItemRect(kLogListUnits), {{L"", 1000}}, false);
  info_button_ = platform::CreateNativeButton(window, ItemRect(kInfoButtonUnits), L"Info", kIdInfoButton);
  log_button_ = platform::CreateNativeButton(window, ItemRect(kLogButtonUnits), L"Log", kIdLogButton);
  // A control that failed to be made stays null. Every later use checks for it.
  if (table_) table_->SetVisible(true);
  if (log_list_) log_list_->SetVisible(false);
  // Rows handed over before the window existed are neither shown nor posted (FlushSoon returns
  // early), so this flush puts them in.
  Flush();
  return 1;
}

LRESULT InfoViewDlg::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The buttons switch the lists only when both exist. Every message still goes on to the base
  // procedure.
  if (message == platform::WM_COMMAND && table_ && log_list_) {
    if (wparam == kIdInfoButton) {
      table_->SetVisible(true);
      log_list_->SetVisible(false);
    } else if (wparam == kIdLogButton) {
      table_->SetVisible(false);
      log_list_->SetVisible(true);
    }
  }
  return CommonDlg::DialogProc(window, message, wparam, lparam);
}

LRESULT InfoViewDlg::OnMessage(UINT message, WPARAM, LPARAM) {
  if (message == kFlushMessage) {
    Flush();
    return 1;
  }
  return 0;
}

std::vector<InfoViewDlg::Row> InfoViewDlg::TableRows(const std::vector<InfoViewRange>& ranges) {
  std::vector<Row> rows;
  rows.reserve(ranges.size() + 1);
  std::uint32_t total = 0;
  for (const InfoViewRange& range : ranges) {
    // For start 100, end 300 and position 200, done is 100 and length 200, so the rate is "50.00".
    const std::int64_t done = range.position - range.start;
    const std::int64_t length = range.end - range.start;
    // A range of one byte has no length to divide by: it is either done or not.
    const double rate = length > 0 ? static_cast<double>(done) * 100.0 / static_cast<double>(length)
                                   : (done > 0 ? 100.0 : 0.0);
    rows.push_back(Row{
        std::to_wstring(range.id),
        FormatInfoSize(Low32(range.start)),
        FormatInfoSize(Low32(range.end)),
        FormatInfoSize(Low32(done)),
        Printf("%.2f", rate),
        FormatInfoSize(range.speed) + L"/s",
        Cell(range.state_name),
        Cell(range.url),
    });
    // Only running ranges (state 0) add to the total speed.
    if (range.state == 0) total += range.speed;
  }
  rows.push_back(Row{L"Total Speed:", FormatInfoSize(total)});
  return rows;
}

int InfoViewDlg::UpdateInfoView(const std::vector<InfoViewRange>* ranges) {
  const std::uint32_t now = clock_();
  // The unsigned difference survives the clock wrapping: last 0xFFFFFF00 and now 0x100 give 512,
  // so the call is skipped. At start last_refresh_ is 0, so a clock below 1000 skips the first
  // call.
  if (now - last_refresh_ < kRefreshPeriodMs) return 0;
  if (ranges != nullptr) {
    std::vector<Row> rows = TableRows(*ranges);
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      // A newer table replaces one that has not yet been flushed, so only the latest is shown.
      pending_table_ = std::move(rows);
      has_pending_table_ = true;
    }
    FlushSoon();
  }
  // The tick also moves when ranges is null.
  last_refresh_ = now;
  return 1;
}

void InfoViewDlg::AddInfoViewLog(const char* text) {
  if (text == nullptr) return;
  std::wstring line = platform::NarrowToWide(text, platform::CodePage::kAnsi);
  // One log line is one row: the line feed that ends it is not shown.
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    // Log lines accumulate until the next flush, which appends them all.
    pending_log_.push_back(Row{std::move(line)});
  }
  FlushSoon();
}

void InfoViewDlg::FlushSoon() {
  if (window_ != nullptr && platform::IsGuiThread()) {
    Flush();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    // flush_posted_ allows one posted message at a time. Flush clears it under this lock, so a row
    // added after that clearing gets a new post.
    if (flush_posted_ || window_ == nullptr) return;
    flush_posted_ = true;
  }
  platform::PostMessage(window_, kFlushMessage, 0, 0);
}

void InfoViewDlg::Flush() {
  if (!table_ || !log_list_) return;
  bool has_table = false;
  std::vector<Row> table;
  std::vector<Row> log;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    flush_posted_ = false;
    has_table = has_pending_table_;
    has_pending_table_ = false;
    // The swaps empty the pending members under the lock. The controls are filled outside it, so
    // callers never wait on them.
    table.swap(pending_table_);
    log.swap(pending_log_);
  }
  if (has_table) table_->SetRows(table);
  if (!log.empty()) log_list_->AppendRows(log);
}

bool ShowInfoView() {
  auto view = std::make_unique<InfoViewDlg>();
  // If creation fails, the view is dropped and g_view keeps what it held.
  if (view->CreateModeless(InfoViewDlg::kTemplate, nullptr) == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_view_mutex);
  g_view = std::move(view);
  return true;
}

void CloseInfoView() {
  std::unique_ptr<InfoViewDlg> view;
  {
    std::lock_guard<std::mutex> lock(g_view_mutex);
    // The view is taken out under the lock, so other threads see none from here on, and the window
    // is closed without holding g_view_mutex.
    view.swap(g_view);
  }
  if (!view) return;
  if (HWND window = view->window()) {
    platform::SendMessage(window, platform::WM_CLOSE, 0, 0);
    platform::DestroyWindow(window);
  }
}

bool InfoViewExists() {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  return g_view != nullptr;
}

InfoViewDlg* TheInfoView() {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  // The pointer is used after the lock is released.
  return g_view.get();
}

int UpdateInfoView(const std::vector<InfoViewRange>* ranges) {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  // The lock stays held through the call, so CloseInfoView cannot free the view in the middle of
  // it.
  return g_view ? g_view->UpdateInfoView(ranges) : 0;
}

void AddInfoViewLog(const char* text) {
  std::lock_guard<std::mutex> lock(g_view_mutex);
  if (g_view) g_view->AddInfoViewLog(text);
}

}  // namespace ui
