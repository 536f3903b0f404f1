/*
 * Tests the info view: the size text and the table rows it builds from download ranges, the dialog
 * on the headless GUI with a clock the test controls, its once-a-second refresh, its Info/Log
 * switch and hiding keys, and the process-wide log that takes lines from any thread. The pure
 * tests call FormatInfoSize and InfoViewDlg::TableRows directly. The window tests reach the view
 * through the InfoViewWindow fixture or the process-wide functions. They pump messages so that
 * work handed to the window's thread is done before they check.
 */
#include "ui/info_view_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/gui_window.h"

namespace ui {
namespace {

using Row = InfoViewDlg::Row;

// The unit changes only once the value is above 1024 of the smaller unit: 1024 stays bytes, 1025 /
// 1024 gives 1.00KB, 1048576 stays 1024.00KB, and the largest 32-bit value 4294967295 / 1048576
// rounds to 4096.00MB.
TEST(InfoView, SizeTextSwitchesUnitsJustAboveEachPowerOf1024) {
  struct Case {
    std::uint32_t value;
    const wchar_t* text;
  } cases[] = {
      {0, L"0Byte"},          {1024, L"1024Byte"},  {1025, L"1.00KB"},
      {1048576, L"1024.00KB"}, {1048577, L"1.00MB"}, {4294967295u, L"4096.00MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInfoSize(c.value), c.text) << c.value;
}

// Builds one range with its state's name taken by index from the table below, so state must be 0
// to 4; the URL defaults to a local address.
InfoViewRange Range(std::int32_t id, std::int64_t start, std::int64_t end, std::int64_t position,
                    std::uint32_t speed, std::int32_t state, std::string url = "http://127.0.0.1:1/f.exe") {
  const char* names[] = {"E_Status_Runing", "E_Status_StopByDispatch", "E_Status_Fail", "E_Status_Succeed",
                         "E_Status_StopByFail"};
  return InfoViewRange{id, start, end, position, speed, state, names[state], std::move(url)};
}

TEST(InfoView, RowsShowEachRangeAndTheTotalSpeedOfTheRunningOnes) {
  // Five ranges give five rows and then the total row. Range 0 has 1048576 of its 2097152 bytes
  // behind its position, so 50.00 percent, and its 2048 bytes a second show as 2.00KB/s. Range 3's
  // 300-character URL is cut to kMaxCellLength.
  const std::vector<InfoViewRange> ranges = {
      Range(0, 0, 2097151, 1048576, 2048, 0),
      Range(1, 2097152, 4194303, 4194304, 0, 3),
      Range(2, 4194304, 4194304, 4194304, 512, 0),  // one byte, not yet written
      Range(3, 5000000, 6000000, 5000000, 700000, 2, std::string(300, 'u')),
      Range(4, 6000001, 6999999, 6000100, 1000, 0),
  };
  const std::vector<Row> rows = InfoViewDlg::TableRows(ranges);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (Row{L"0", L"0Byte", L"2.00MB", L"1024.00KB", L"50.00", L"2.00KB/s", L"E_Status_Runing",
                          L"http://127.0.0.1:1/f.exe"}));
  EXPECT_EQ(rows[1][4], L"100.00");
  EXPECT_EQ(rows[1][6], L"E_Status_Succeed");
  EXPECT_EQ(rows[2][4], L"0.00") << "a one-byte range divides by nothing";
  EXPECT_EQ(rows[3][7].size(), InfoViewDlg::kMaxCellLength);
  // Only the running ranges count: 2048 + 512 + 1000 bytes a second.
  EXPECT_EQ(rows[5], (Row{L"Total Speed:", L"3.48KB"}));
}

// States other than 0 are not summed, so the 5000 and 9 bytes a second here give 0Byte; with no
// ranges at all the total row is still produced, alone.
TEST(InfoView, TotalWithNothingRunningIsZeroBytes) {
  const std::vector<Row> rows = InfoViewDlg::TableRows({Range(7, 0, 99, 100, 5000, 3), Range(8, 100, 199, 150, 9, 2)});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.back(), (Row{L"Total Speed:", L"0Byte"}));
  EXPECT_EQ(InfoViewDlg::TableRows({}), (std::vector<Row>{{L"Total Speed:", L"0Byte"}}));
}

// The rows as the table holds them: every row has the eight columns.
std::vector<Row> Shown(const std::vector<InfoViewRange>& ranges) {
  std::vector<Row> rows = InfoViewDlg::TableRows(ranges);
  // The total row has only two cells; padding every row to eight makes the result comparable with
  // what the table reports.
  for (Row& row : rows) row.resize(8);
  return rows;
}

// A view on the headless GUI with a clock the test moves.
class InfoViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view reads the tick from this clock, so the tests move time by changing now_ instead of
    // waiting.
    view_ = std::make_unique<InfoViewDlg>([this] { return now_; });
    ASSERT_NE(view_->CreateModeless(InfoViewDlg::kTemplate, nullptr), nullptr);
    ASSERT_NE(view_->table(), nullptr);
  }
  void TearDown() override {
    // Destroys the window only when SetUp got as far as creating it.
    if (view_ && view_->window() != nullptr) platform::DestroyWindow(view_->window());
  }
  std::uint32_t now_ = 100000;
  std::unique_ptr<InfoViewDlg> view_;
};

TEST_F(InfoViewWindow, OpensCaptionedWithTheTableShown) {
  EXPECT_EQ(platform::GetWindowText(view_->window()), L"Info View");
  EXPECT_TRUE(view_->table()->IsVisible());
  EXPECT_FALSE(view_->log_list()->IsVisible());
  // The group frame "Info :" surrounds the whole content: 7, 7, 789 x 396 dialog units.
  ASSERT_NE(view_->group_frame(), nullptr);
  EXPECT_EQ(view_->group_frame()->text(), L"Info :");
  const int dpi = platform::ScreenDpi();
  // Dialog units become pixels as x * 6 * dpi / 384 and y * 13 * dpi / 768, truncated; 796 is 7 +
  // 789 and 403 is 7 + 396. At 96 dpi: left 7*6*96/384 = 10 (10.5 cut), top 7*13*96/768 = 11,
  // right 796*6*96/384 = 1194, bottom 403*13*96/768 = 654.
  const platform::RECT expected{7 * 6 * dpi / 384, 7 * 13 * dpi / 768, 796 * 6 * dpi / 384, 403 * 13 * dpi / 768};
  const platform::RECT& frame = view_->group_frame()->rect();
  EXPECT_EQ(frame.left, expected.left);
  EXPECT_EQ(frame.top, expected.top);
  EXPECT_EQ(frame.right, expected.right);
  EXPECT_EQ(frame.bottom, expected.bottom);
}

TEST_F(InfoViewWindow, RefreshesAtMostOnceASecond) {
  const std::vector<InfoViewRange> first = {Range(0, 0, 99, 10, 1, 0)};
  const std::vector<InfoViewRange> second = {Range(0, 0, 99, 50, 1, 0), Range(1, 100, 199, 120, 1, 0)};
  // UpdateInfoView returns 1 when it refreshed and 0 when the last refresh was under 1000 ms ago;
  // a skipped call leaves ChangeCount and the rows as they were.
  EXPECT_EQ(view_->UpdateInfoView(&first), 1);
  now_ += 500;
  EXPECT_EQ(view_->UpdateInfoView(&second), 0);
  EXPECT_EQ(view_->table()->ChangeCount(), 1);
  EXPECT_EQ(view_->table()->Rows(), Shown(first));
  now_ += 500;
  EXPECT_EQ(view_->UpdateInfoView(&second), 1);
  EXPECT_EQ(view_->table()->ChangeCount(), 2);
  EXPECT_EQ(view_->table()->Rows(), Shown(second));
  // No table: only the tick moves on, so a table half a second later waits.
  now_ += 1000;
  // A null table still counts as a refresh, so the next second starts from here.
  EXPECT_EQ(view_->UpdateInfoView(nullptr), 1);
  now_ += 500;
  EXPECT_EQ(view_->UpdateInfoView(&first), 0);
  EXPECT_EQ(view_->table()->Rows(), Shown(second));
  // The tick wraps at 2^32 like GetTickCount.
  now_ = 0xFFFFFF00u;
  // This tick is far from the previous one, so the call refreshes. From 0xFFFFFF00 to 0x100 the
  // unsigned difference is 0x200 = 512 ms, under a second, so the next call waits.
  EXPECT_EQ(view_->UpdateInfoView(&first), 1);
  now_ = 0x100u;
  EXPECT_EQ(view_->UpdateInfoView(&second), 0) << "512 ms after the wrap";
}

TEST_F(InfoViewWindow, InfoAndLogButtonsSwitchTheListsEscapeHides) {
  // The log button hides the table and shows the log list; the info button reverses this.
  platform::SendMessage(view_->window(), platform::WM_COMMAND, InfoViewDlg::kIdLogButton, 0);
  EXPECT_FALSE(view_->table()->IsVisible());
  EXPECT_TRUE(view_->log_list()->IsVisible());
  platform::SendMessage(view_->window(), platform::WM_COMMAND, InfoViewDlg::kIdInfoButton, 0);
  EXPECT_TRUE(view_->table()->IsVisible());
  EXPECT_FALSE(view_->log_list()->IsVisible());
  for (platform::WPARAM key : {platform::VK_ESCAPE, platform::VK_RETURN}) {
    platform::ShowWindow(view_->window(), platform::SW_SHOW);
    ASSERT_TRUE(platform::IsWindowVisible(view_->window()));
    // A posted key goes through the message loop, so the test pumps for up to 5 seconds until the
    // window is hidden.
    platform::PostMessage(view_->window(), platform::WM_KEYDOWN, key, 0);
    platform::PumpMessagesUntil([this] { return !platform::IsWindowVisible(view_->window()); }, 5000);
    EXPECT_FALSE(platform::IsWindowVisible(view_->window())) << "key " << key;
    EXPECT_TRUE(platform::IsWindow(view_->window())) << "hidden, not destroyed";
  }
}

std::vector<Row> LogRows() {
  InfoViewDlg* view = TheInfoView();
  // Empty when there is no view or no log list, so the pump conditions can poll it before the view
  // exists and after it is gone.
  return view != nullptr && view->log_list() != nullptr ? view->log_list()->Rows() : std::vector<Row>{};
}

TEST(InfoViewProcess, LogShowsEveryLineSinceItOpenedInOrder) {
  // This line is written before the view opens and is not among the expected rows.
  AddInfoViewLog("before the view\n");
  ASSERT_TRUE(ShowInfoView());
  ASSERT_TRUE(InfoViewExists());
  // The trailing newline is dropped: the row holds the text without it.
  AddInfoViewLog("Setup Init. Version 1.0.7.2\n");
  std::thread writer([] { AddInfoViewLog("from another thread"); });
  writer.join();
  AddInfoViewLog("System Mode : x64");
  platform::SendMessage(TheInfoView()->window(), platform::WM_COMMAND, InfoViewDlg::kIdLogButton, 0);
  EXPECT_TRUE(TheInfoView()->log_list()->IsVisible());
  // Lines reach the list through the window's thread, so the test pumps until three have arrived.
  platform::PumpMessagesUntil([] { return LogRows().size() >= 3; }, 5000);
  EXPECT_EQ(LogRows(), (std::vector<Row>{{L"Setup Init. Version 1.0.7.2"}, {L"from another thread"}, {L"System Mode : x64"}}));
  CloseInfoView();
  EXPECT_FALSE(InfoViewExists());
  AddInfoViewLog("after the view");  // nowhere to go, and no harm
  // With the view closed, the process-wide UpdateInfoView has nothing to refresh and returns 0.
  EXPECT_EQ(UpdateInfoView(nullptr), 0);
}

// Writers on several threads while the window's thread takes their lines in: every line
// arrives, and each writer's lines keep their order.
TEST(InfoViewThreads, LinesFromManyThreadsAllArriveInTheirWritersOrder) {
  constexpr int kWriters = 3, kLines = 200;
  ASSERT_TRUE(ShowInfoView());
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < kLines; ++i) AddInfoViewLog((std::to_string(w) + ":" + std::to_string(i)).c_str());
    });
  }
  // The main thread pumps while the writers run, so the window's thread takes their lines in as
  // they come; it pumps again after the joins until all 3 * 200 = 600 have arrived.
  platform::PumpMessagesUntil([] { return LogRows().size() >= kWriters * kLines; }, 30000);
  for (std::thread& writer : writers) writer.join();
  platform::PumpMessagesUntil([] { return LogRows().size() >= kWriters * kLines; }, 30000);
  const std::vector<Row> rows = LogRows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kWriters * kLines));
  // next[w] is the index that writer w's next line must carry, so a line that is out of order or
  // repeated fails the ASSERT.
  int next[kWriters] = {};
  for (const Row& row : rows) {
    const std::wstring& line = row.at(0);
    // Each line reads writer:index and is split at the colon.
    const int w = std::stoi(line.substr(0, line.find(L':')));
    const int i = std::stoi(line.substr(line.find(L':') + 1));
    ASSERT_EQ(i, next[w]) << "writer " << w;
    ++next[w];
  }
  CloseInfoView();
}

// The setup window's painter refreshes the table from its own thread: the rows reach the
// table through the window's thread.
TEST_F(InfoViewWindow, TablesFromAnotherThreadReachTheTable) {
  const std::vector<InfoViewRange> ranges = {Range(0, 0, 99, 10, 1, 0), Range(1, 100, 199, 120, 1, 0)};
  // The painter's call returns 1 though it runs off the window's thread. The main thread pumps
  // while the painter runs, and again after the join, until the table has changed.
  std::thread painter([&] { EXPECT_EQ(view_->UpdateInfoView(&ranges), 1); });
  platform::PumpMessagesUntil([this] { return view_->table()->ChangeCount() > 0; }, 10000);
  painter.join();
  platform::PumpMessagesUntil([this] { return view_->table()->ChangeCount() > 0; }, 10000);
  EXPECT_EQ(view_->table()->Rows(), Shown(ranges));
}

}  // namespace
}  // namespace ui
