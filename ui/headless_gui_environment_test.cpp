// The user-interface tests drive windows without a display: every window of this binary
// exists off-screen, with the same messages, geometry, timers and back buffers.
#include <gtest/gtest.h>

#include "i18n/language.h"
#include "platform/gui_window.h"

namespace {

class HeadlessGui : public testing::Environment {
 public:
  void SetUp() override {
    platform::InitGui(platform::GuiMode::kHeadless);
    i18n::SelectLanguage(L"Quillar", 0x0409);
  }
};

const testing::Environment* const kHeadlessGui = testing::AddGlobalTestEnvironment(new HeadlessGui);

}  // namespace
