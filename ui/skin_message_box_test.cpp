#include "ui/skin_message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui_window.h"
#include "ui/skin_resources.h"
#include "ui/ui_test_support.h"
#include "ui/uninstall_message_box.h"

namespace ui {
namespace {

using platform::HWND;

constexpr std::uint32_t kTitleBarPixel = 0xFF4A47B5u;
constexpr std::uint32_t kButtonBandPixel = 0xFFF7FBFDu;
constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

// Runs action on every dialog that opens while it lives (after the dialog is shown).
class OnOpen {
 public:
  explicit OnOpen(std::function<void(HWND)> action) { platform::SetDialogHook(std::move(action)); }
  ~OnOpen() { platform::SetDialogHook(nullptr); }
};

// Posts a click at the centre of rect, in the window's client coordinates.
void PostClick(HWND window, const RECT& rect) {
  const LPARAM point = platform::MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  platform::PostMessage(window, platform::WM_MOUSEMOVE, 0, point);
  platform::PostMessage(window, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, point);
  platform::PostMessage(window, platform::WM_LBUTTONUP, 0, point);
}

// The box behind a dialog window (the boxes bind themselves to their windows).
template <typename Box>
Box* BoxOf(HWND window) {
  return dynamic_cast<Box*>(reinterpret_cast<CommonDlg*>(platform::GetDialogParam(window)));
}

TEST(SkinMessageBox, EscapeKeepsTheDefaultResultAndQuestionsTurnItIntoTheSecondAnswer) {
  OnOpen escape([](HWND window) { platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0); });
  SkinMessageBox box(SkinMessageBox::kWarningIcon);
  box.SetLayoutKind(SkinMessageBox::kTwoButtons);
  box.SetTexts(L"Quillar", L"Stop the installation?", L"Yes", L"No");
  box.DoModal(kMessageBoxTemplate, nullptr);
  EXPECT_EQ(box.result(), kResultDefault);

  EXPECT_EQ(ShowSkinQuestion(nullptr, L"Quillar", L"Stop the installation?", L"Yes", L"No"), kResultButton2);
  EXPECT_EQ(ShowSkinQuestionSized(nullptr, L"Quillar", L"Allow?", L"Allow", L"Cancel", 520, 260), kResultButton2);
  EXPECT_EQ(ShowSkinMessage(nullptr, L"Quillar", L"Not supported.", L"OK"), kResultDefault);
}

TEST(SkinMessageBox, ButtonsAndCloseGiveTheirIds) {
  struct Case {
    std::function<ButtonCtrlEx*(SkinMessageBox*)> target;
    int question;
    int notice;
  };
  const Case cases[] = {
      {[](SkinMessageBox* box) { return box->button1(); }, kResultButton1, kResultButton1},
      {[](SkinMessageBox* box) { return box->button2(); }, kResultButton2, kResultDefault},  // hidden in a notice
      {[](SkinMessageBox* box) { return box->close_button(); }, kResultButton2, kResultClose},
  };
  for (const Case& c : cases) {
    bool notice = false;
    OnOpen click([&](HWND window) {
      auto* box = BoxOf<SkinMessageBox>(window);
      PostClick(window, c.target(box)->GetRect().Rect());
      // A press on a hidden button is a press on an empty spot: close the notice by Escape.
      if (notice && !c.target(box)->IsVisible())
        platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
    });
    EXPECT_EQ(ShowSkinQuestion(nullptr, L"Quillar", L"Stop the installation?", L"Yes", L"No"), c.question);
    notice = true;
    EXPECT_EQ(ShowSkinMessage(nullptr, L"Quillar", L"Not supported.", L"OK"), c.notice);
  }
}

TEST(SkinMessageBox, OneButtonNoticeCentresItsButtonAndHidesTheSecond) {
  RECT first{}, second{};
  bool second_visible = true;
  OnOpen inspect([&](HWND window) {
    auto* box = BoxOf<SkinMessageBox>(window);
    first = box->button1()->GetRect().Rect();
    second = box->button2()->GetRect().Rect();
    second_visible = box->button2()->IsVisible();
    platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_RETURN, 0);
  });
  ShowSkinMessage(nullptr, L"Quillar", L"Not supported.", L"OK");
  EXPECT_EQ(first, (RECT{190, 182, 290, 214}));
  EXPECT_FALSE(second_visible);
  ShowSkinQuestion(nullptr, L"Quillar", L"Stop?", L"Yes", L"No");
  EXPECT_EQ(first, (RECT{260, 182, 360, 214}));
  EXPECT_EQ(second, (RECT{370, 182, 470, 214}));
  EXPECT_TRUE(second_visible);
}

TEST(SkinMessageBoxThreads, PaintsItsFrameAndCentresATwoLineMessage) {
  std::unique_ptr<platform::Bitmap> frame;
  RECT message_area{};
  OnOpen capture([&](HWND window) {
    auto* box = BoxOf<SkinMessageBox>(window);
    message_area = box->message_line()->GetRect().Rect();
    // The paint thread draws the frame within a few of its 30 ms periods.
    platform::PumpMessagesUntil(
        [&] {
          frame = platform::CopyWindowBuffer(window);
          return frame->Pixel(240, 10) == kTitleBarPixel && frame->Pixel(20, 200) == kButtonBandPixel;
        },
        5000);
    platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  });
  ShowSkinMessage(nullptr, L"Quillar", L"The installation could not start.\nPlease try again later.", L"OK");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 480);
  EXPECT_EQ(frame->height(), 225);
  EXPECT_EQ(frame->Pixel(240, 10), kTitleBarPixel);
  EXPECT_EQ(frame->Pixel(20, 200), kButtonBandPixel);
  EXPECT_EQ(message_area, (RECT{60, 36, 470, 171}));

  // The two lines sit in the middle of the message area: as much room above as below, give or
  // take the font's ascent and descent.
  const auto [first_ink, last_ink] = testing_support::InkRows(*frame, message_area, kWhitePixel);
  ASSERT_NE(first_ink, -1);
  const int above = first_ink - message_area.top;
  const int below = message_area.bottom - 1 - last_ink;
  EXPECT_GT(above, 30);
  EXPECT_NEAR(above, below, 8);
}

TEST(UninstallMessageBox, AnswersAndTheSettingsCheckBox) {
  struct Case {
    int button;  // 1 remove, 2 keep, 0 close, -1 Escape
    bool toggle;
    bool remove;
    bool settings;
  };
  for (const Case& c : {Case{1, true, true, true}, Case{1, false, true, false}, Case{2, true, false, true},
                        Case{0, false, false, false}, Case{-1, true, false, true}}) {
    SCOPED_TRACE(c.button);
    OnOpen answer([&](HWND window) {
      auto* box = BoxOf<UninstallMessageBox>(window);
      if (c.toggle) PostClick(window, box->config_check()->GetRect().Rect());
      if (c.button == -1) {
        platform::PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
        return;
      }
      const RECT rects[] = {RECT{481, 0, 498, 21}, RECT{270, 149, 370, 181}, RECT{380, 149, 480, 181}};
      PostClick(window, rects[c.button]);
    });
    bool settings = !c.settings;
    EXPECT_EQ(ShowUninstallQuestion(nullptr, &settings), c.remove);
    EXPECT_EQ(settings, c.settings);
  }
}

// The install thread asks its questions from its own thread: each box answers its own thread,
// and the box (painted by its own paint thread) is gone before the answer arrives.
TEST(SkinMessageBoxThreads, QuestionsFromTwoWorkerThreadsEachGetTheirOwnAnswer) {
  platform::InitGui(platform::GuiMode::kHeadless);
  std::vector<HWND> opened;
  OnOpen record([&](HWND window) { opened.push_back(window); });
  std::atomic<int> answers[2] = {0, 0};
  std::thread first([&] { answers[0] = ShowSkinQuestion(nullptr, L"Quillar", L"First?", L"Yes", L"No"); });
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return opened.size() == 1; }, 10000));
  std::thread second([&] { answers[1] = ShowSkinMessage(nullptr, L"Quillar", L"Second.", L"OK"); });
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return opened.size() == 2; }, 10000));
  // The first box is answered while the second stays open.
  PostClick(opened[0], BoxOf<SkinMessageBox>(opened[0])->button1()->GetRect().Rect());
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return answers[0].load() != 0; }, 10000));
  EXPECT_EQ(answers[0].load(), kResultButton1);
  EXPECT_FALSE(platform::IsWindow(opened[0]));
  EXPECT_TRUE(platform::IsWindow(opened[1]));
  PostClick(opened[1], BoxOf<SkinMessageBox>(opened[1])->close_button()->GetRect().Rect());
  EXPECT_TRUE(platform::PumpMessagesUntil([&] { return answers[1].load() != 0; }, 10000));
  EXPECT_EQ(answers[1].load(), kResultClose);
  first.join();
  second.join();
}

// A box whose painter is slow, so its close wait (WM_CLOSE stops the painter and waits for it)
// is still dispatching when the next message arrives.
class SlowPainterBox : public SkinMessageBox {
 public:
  SlowPainterBox() : SkinMessageBox(kWarningIcon) {}
  ~SlowPainterBox() override { painting_forbidden.store(true); }
  void OnPaint() override {
    if (painting_forbidden.load()) return;
    SkinMessageBox::OnPaint();
    painting.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    painting.store(false);
  }
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    const LRESULT result = SkinMessageBox::OnMessage(message, wparam, lparam);
    if (message == platform::WM_CLOSE) {
      std::lock_guard<std::mutex> lock(log_mutex);
      log.push_back("close handled");
    }
    return result;
  }

  std::atomic<bool> painting{false};
  std::atomic<bool> painting_forbidden{false};
  static inline std::mutex log_mutex;
  static inline std::vector<std::string> log;
};

// A worker's box answered with a button, then Escape while the box waits for its painter: the
// Escape ends the box inside that wait, and the worker (which frees the box as soon as it has
// its answer) is released only once the close handler has returned.
TEST(SkinMessageBoxThreads, AWorkersBoxEndedDuringItsCloseWaitIsReleasedAfterTheWait) {
  platform::InitGui(platform::GuiMode::kHeadless);
  SlowPainterBox::log.clear();
  HWND opened = nullptr;
  OnOpen record([&](HWND window) { opened = window; });
  std::atomic<bool> released{false};
  std::atomic<int> answer{0};
  std::thread worker([&] {
    auto box = std::make_unique<SlowPainterBox>();
    box->SetLayoutKind(SkinMessageBox::kTwoButtons);
    box->SetTexts(L"Quillar", L"Stop the installation?", L"Yes", L"No");
    box->DoModal(kMessageBoxTemplate, nullptr);
    answer = box->result();
    box.reset();
    {
      std::lock_guard<std::mutex> lock(SlowPainterBox::log_mutex);
      SlowPainterBox::log.push_back("worker released");
    }
    released.store(true);
  });
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return opened != nullptr; }, 10000));
  // Both queued while the painter is inside a paint: the button's close waits for it, and the
  // Escape arrives during that wait.
  auto* box = BoxOf<SlowPainterBox>(opened);
  ASSERT_TRUE(platform::PumpMessagesUntil([&] { return box->painting.load(); }, 10000));
  platform::PostMessage(opened, platform::WM_COMMAND, kResultButton1, 0);
  platform::PostMessage(opened, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  const bool done = platform::PumpMessagesUntil([&] { return released.load(); }, 20000);
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(answer.load(), kResultButton1);
  EXPECT_EQ(SlowPainterBox::log, (std::vector<std::string>{"close handled", "worker released"}));
  EXPECT_FALSE(platform::IsWindow(opened));
}

}  // namespace
}  // namespace ui
