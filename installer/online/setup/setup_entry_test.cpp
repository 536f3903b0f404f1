/*
 * Runs the built setup program as a child process in a sandbox without a display, then checks the
 * install log it leaves: the header, the version and system mode lines, the test mode line, one
 * language line per locale, and that arguments, bad settings or an unwritable log folder change
 * nothing or fail nothing. Other tests call IsTestMode in-process and drive SetupDialogProc on a
 * headless GUI with a recording window object. LoggedTexts drops the header and the time prefixes,
 * so tests compare bare texts in the order RunSetup logs them.
 */
#include "installer/online/setup/setup_entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "core/log.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/gui_window.h"
#include "tests/support/sandbox.h"
#include "ui/wnd_shadow.h"

namespace setup {
namespace {

using testing_support::ReadFileText;
using testing_support::Sandbox;
using testing_support::WriteFileText;

// Every log must begin with exactly this text. LoggedTexts skips its length before splitting
// lines.
const std::string kHeader = "\n\n" + std::string(40, '-') + "\n00:00:00 : Init Log OK.\n";

// Runs build/bin/quillar-setup with the given arguments in the sandbox; returns its exit code.
int RunSetupProgram(const std::vector<std::string>& args) {
  // Without the variable the helper returns -1, so every test expecting exit code 0 fails instead
  // of running some other program.
  const char* bin_dir = std::getenv("QUILLAR_BIN_DIR");
  if (bin_dir == nullptr) return -1;
  const std::string program = std::string(bin_dir) + "/quillar-setup";
  const pid_t pid = fork();
  // In the child, argv is the program path followed by the given arguments and a null end. execv
  // returns only on failure, and _exit(127) then ends the child without running the test process's
  // exit handlers.
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal yields -1, not its signal number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The log's lines after the header, without their time prefixes.
std::vector<std::string> LoggedTexts(const std::string& log) {
  std::vector<std::string> texts;
  // substr throws std::out_of_range when the log is shorter than the header.
  std::istringstream in(log.substr(kHeader.size()));
  const std::regex prefix(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} : )");
  // regex_replace removes every match in a line, not only one at its start.
  for (std::string line; std::getline(in, line);) texts.push_back(std::regex_replace(line, prefix, ""));
  return texts;
}

// The program runs without a display here: it cannot show its window to anyone, so it says so
// and ends (tests/gui runs the window on a display).
class SetupEntryTest : public ::testing::Test {
 protected:
  // With DISPLAY unset there is no display, so the setup logs that it cannot show its window and
  // ends with 0 instead of waiting for a user.
  SetupEntryTest() { sandbox_.env().Set("DISPLAY", std::nullopt); }
  std::string LogPath() const { return sandbox_.documents() + "/Corvanta/Quillar/Log/install.log"; }
  Sandbox sandbox_;
};

TEST_F(SetupEntryTest, FirstRunWritesHeaderVersionAndSystemMode) {
  sandbox_.env().Set("QUILLAR_OS_BITS", "64");
  // Each run starts a fresh program, so the lines checked below come from one whole start-up
  // sequence.
  ASSERT_EQ(RunSetupProgram({}), 0);
  const std::string log = ReadFileText(LogPath());
  ASSERT_EQ(log.substr(0, kHeader.size()), kHeader);
  const auto texts = LoggedTexts(log);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Setup Init. Version 1.0.7.2");
  EXPECT_EQ(texts[1], "System Mode : x64");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Test Mode : true"), 0);
  // Exactly one system mode line: the x64 and x86 texts are alternatives, never both.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.starts_with("System Mode"); }), 1);
  // No display: the window is not run, and nothing is downloaded or installed by itself.
  EXPECT_EQ(texts.back(), "Setup window: no display to show the window on; ending the setup");
  // Lines prefixed "SetupDlg::" would mean the window object did work, which must not happen
  // without a display.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.starts_with("SetupDlg::"); }), 0);
}

TEST_F(SetupEntryTest, ThirtyTwoBitSystemsLogX86) {
  sandbox_.env().Set("QUILLAR_OS_BITS", "32");
  ASSERT_EQ(RunSetupProgram({}), 0);
  EXPECT_EQ(LoggedTexts(ReadFileText(LogPath())).at(1), "System Mode : x86");
}

TEST_F(SetupEntryTest, TestModeFromTheDebugSettings) {
  // The test mode line comes third, after the version and system mode and before any compatibility
  // problems.
  WriteFileText(sandbox_.documents() + "/ZyfDebugConfig.ini", "[root]\nsetup_test_mode=1\n");
  ASSERT_EQ(RunSetupProgram({}), 0);
  const auto texts = LoggedTexts(ReadFileText(LogPath()));
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[2], "Test Mode : true");
}

TEST_F(SetupEntryTest, CommandLineArgumentsChangeNothing) {
  ASSERT_EQ(RunSetupProgram({}), 0);
  const auto plain = LoggedTexts(ReadFileText(LogPath()));
  // Deleting the documents tree makes the second log hold only the second run, so the two can be
  // compared line for line.
  testing_support::RemoveTree(sandbox_.documents());
  ASSERT_EQ(RunSetupProgram({"/S", "--uninstall", "/D=/tmp/elsewhere", "--package", "x.7z"}), 0);
  EXPECT_EQ(LoggedTexts(ReadFileText(LogPath())), plain);
}

TEST_F(SetupEntryTest, BadSettingsNeverStopTheStart) {
  // An unclosed section header and invalid bytes, an unknown locale and a non-numeric OS version:
  // each must still leave exit code 0. The OS version problem must show up as a compatibility
  // profile line.
  WriteFileText(sandbox_.documents() + "/ZyfDebugConfig.ini", "[root\n\xff\xfe garbage");
  sandbox_.env().Set("LANG", "tlh_XX.UTF-8");
  sandbox_.env().Set("QUILLAR_OS_VERSION", "ten");
  ASSERT_EQ(RunSetupProgram({}), 0);
  const auto texts = LoggedTexts(ReadFileText(LogPath()));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Test Mode : true"), 0);
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const auto& t) { return t.find("QUILLAR_OS_VERSION") != std::string::npos; }),
            texts.end());
}

TEST_F(SetupEntryTest, StartUpChoosesTheLanguageOfTheLocale) {
  struct Case {
    const char* locale;
    const char* line;
  } cases[] = {
      {"en_US.UTF-8", "Language is EN, id = 1033"},
      {"zh_CN.UTF-8", "Language is CHS(JianTi), id = 2052"},
      {"zh_TW.UTF-8", "Language is ZH(FanTi), id = 1028"},
      {"zh_HK.UTF-8", "Language is ZH(FanTi), id = 3076"},
      {"cs_CZ.UTF-8", "Language is CZ(JieKe), id = 1029"},
      {"de_DE.UTF-8", "Language is DE(DeGuo), id = 1031"},
      {"es_ES.UTF-8", "Language is SPANISH(XiBanYa), id = 3082"},
      {"ca_ES.UTF-8", "Language is CATALA(XiBanYa), id = 1027"},
      {"fr_FR.UTF-8", "Language is FR(FaGuo), id = 1036"},
      {"hu_HU.UTF-8", "Language is HU(XiongYaLi), id = 1038"},
      {"it_IT.UTF-8", "Language is IT(YiDaLi), id = 1040"},
      {"ja_JP.UTF-8", "Language is JP(RiBen), id = 1041"},
      {"nl_NL.UTF-8", "Language is NL(HeLan), id = 1043"},
      {"nb_NO.UTF-8", "Language is NO(NuoWei), id = 1044"},
      {"pl_PL.UTF-8", "Language is PL(BoLan), id = 1045"},
      {"pt_BR.UTF-8", "Language is PT(PuTaoYa), id = 1046"},
      {"pt_PT.UTF-8", "Language is PT(PuTaoYa), id = 2070"},
      {"ru_RU.UTF-8", "Language is RU(ErLuoSi), id = 1049"},
      {"sv_SE.UTF-8", "Language is SVE(RuiDian), id = 1053"},
  };
  for (const auto& c : cases) {
    // Each locale gets a fresh log, so earlier runs' language lines are not counted.
    testing_support::RemoveTree(sandbox_.documents());
    sandbox_.env().Set("LANG", c.locale);
    ASSERT_EQ(RunSetupProgram({}), 0) << c.locale;
    const auto texts = LoggedTexts(ReadFileText(LogPath()));
    std::vector<std::string> language_lines;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(language_lines),
                 [](const auto& t) { return t.starts_with("Language is "); });
    // Exactly one language line per run, equal to the expected one.
    EXPECT_EQ(language_lines, std::vector<std::string>{c.line}) << c.locale;
  }
}

TEST_F(SetupEntryTest, UncreatableLogFolderIsNotFatal) {
  // A file where the Documents folder should be: nothing can be created below it.
  WriteFileText(sandbox_.documents(), "not a folder");
  EXPECT_EQ(RunSetupProgram({}), 0);
}

TEST_F(SetupEntryTest, TestModeAnswerIsCachedOnlyWhenTrue) {
  // This runs in-process, so the cache is process-wide state. Once the true answer below is
  // cached, IsTestMode stays true for the rest of this test binary.
  EXPECT_FALSE(IsTestMode());
  WriteFileText(sandbox_.documents() + "/ZyfDebugConfig.ini", "[root]\nsetup_test_mode=1\n");
  EXPECT_TRUE(IsTestMode());  // a false answer was not cached
  testing_support::RemoveTree(sandbox_.documents() + "/ZyfDebugConfig.ini");
  EXPECT_TRUE(IsTestMode());  // a true answer is
}

}  // namespace
}  // namespace setup

namespace setup {
namespace {

// A setup window object that records the commands it is given.
class RecordingSetupDlg : public QuillarSetupDlg {
 public:
  platform::LRESULT OnCommand(platform::WPARAM wparam, platform::LPARAM) override {
    commands.push_back(static_cast<int>(wparam));
    // The procedure passes this 1 back to whoever sent the message.
    return 1;
  }
  std::vector<int> commands;
};

TEST(SetupDialogProc, ShadowFollowsTheWindowAndMessagesReachTheSetupWindowObject) {
  // A headless GUI lets the window and its shadow exist without a display.
  platform::InitGui(platform::GuiMode::kHeadless);
  ui::CWndShadow::ShadowInitialize();
  auto* dlg = new RecordingSetupDlg();
  // The lparam passed below is 0: SetupDialogProc finds the object only through the holder.
  SetupWindowHolder().Reset(dlg);
  platform::DialogTemplate dialog;
  dialog.width_du = 200;
  dialog.height_du = 100;
  // A modeless dialog returns at once, so the test can inspect and message the window.
  const platform::HWND window = platform::CreateDialogParam(dialog, nullptr, &SetupDialogProc, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(dlg->window(), window);  // WM_INITDIALOG reached the object

  const platform::HWND shadow = ui::SetupWindowShadow().shadow_window();
  ASSERT_NE(shadow, nullptr);
  // The launch options here ask for a visible window, so the shadow is created shown.
  EXPECT_TRUE(platform::IsWindowVisible(shadow));
  platform::RECT parent, around;
  platform::GetWindowRect(window, &parent);
  platform::GetWindowRect(shadow, &around);
  // The shadow reaches 30 units beyond the window's left and bottom edges.
  EXPECT_EQ(around.left, parent.left - 30);
  EXPECT_EQ(around.bottom, parent.bottom + 30);

  platform::SendMessage(window, platform::WM_COMMAND, 1614, 0);
  EXPECT_EQ(dlg->commands, std::vector<int>{1614});

  // Without an object the procedure answers 0 and nothing else happens.
  SetupWindowHolder().Reset(nullptr);
  // The shadow step still runs first; only the missing object makes the answer 0.
  EXPECT_EQ(SetupDialogProc(window, platform::WM_COMMAND, 1614, 0), 0);
  platform::DestroyWindow(window);
  // The shadow ends with the window it follows.
  EXPECT_FALSE(platform::IsWindow(shadow));
}

}  // namespace
}  // namespace setup
