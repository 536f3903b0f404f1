// The finish actions: the thank-you address and whether it is opened, starting the installed
// application (a small recording program stands in for it), and the product's post-install
// step with its bounded wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_dlg_test_support.h"
#include "platform/privileges.h"
#include "tests/support/log_capture.h"

namespace setup::testing_setup {
namespace {

using testing_support::LogCapture;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// A fixed machine id makes the client_m value in every expected address predictable.
constexpr char kMachineId[] = "00-1a-2b-3c-4d-5e";
// UrlEncode (Base64 (kMachineId)), padding included.
constexpr char kEncodedMachineId[] = "MDAtMWEtMmItM2MtNGQtNWU%3D";
// Passed as PKEXEC_UID, so a run as root can be seen switching to this user id.
constexpr std::uint32_t kNobody = 65534;

// The thank-you page's services with a fixed machine id and token; the page is not opened
// but remembered.
struct FakePage {
  // Returned as token_id. An empty token leaves client_t out of the address altogether.
  std::string token;
  std::vector<std::wstring> opened;

  ThankYouPageServices Services() {
    return {[] { return std::string(kMachineId); }, [this] { return token; },
            [this](const std::wstring& url) -> std::intptr_t {
              // Records the address instead of opening it. ShowFinishWebPage stores and logs the
              // 42, so a test can tell that the opening thread ran to its end.
              opened.push_back(url);
              return 42;
            }};
  }
};

class FinishActionsTest : public SetupDlgTest {
 protected:
  FinishActionsTest() {
    // WithoutDots turns this version into c_ver=1226. ShowFinishWebPage also appends the version
    // unchanged to the configured address.
    dlg_.setup_info_.set_version("1.2.2.6");
    dlg_.app_from_ = "official";
    dlg_.SetThankYouPageServices(page_.Services());
    // The run facts are shared by the whole process. -1 marks that no page was opened, and the
    // destructor restores it so no test sees another test's value.
    GetRunFacts().shell_execute_return = -1;
  }
  ~FinishActionsTest() override { GetRunFacts().shell_execute_return = -1; }

  FakePage page_;
};

TEST_F(FinishActionsTest, TheThankYouAddressOfANewInstallationHasItsQueryInOrder) {
  const std::string campaign =
      "c_app_from=official&c_bm=corvanta&c_app=quillar&c_sys=x64&c_dt=popup&c_wh=install&c_ad=corvanta_quillar_";
  // The configured thank-you address already carries this query, ending in v=, to which the
  // version is appended. The blocks built afterwards are inserted right after the question mark.
  const std::string tail = "&s=quillar&platform=x64&ad=quillar_client_thankyou&downloadmode=1&v=1.2.2.6";
  struct Case {
    const char* name;
    std::string token;
    bool legacy;
    std::string opened;
    std::string logged;
  } cases[] = {
      {"no token", "", false,
       "https://127.0.0.1:9/thankyou.htm?" + campaign + "thankyou&c_ver=1226&client_m=" + kEncodedMachineId + tail,
       "https://127.0.0.1:9/thankyou.htm?" + campaign + "thankyou&c_ver=1226&client_m=" + kEncodedMachineId + tail},
      {"a token, kept out of the log", "T0k-3n", false,
       "https://127.0.0.1:9/thankyou.htm?" + campaign + "thankyou&c_ver=1226&client_m=" + kEncodedMachineId +
           "&client_t=T0k-3n" + tail,
       "https://127.0.0.1:9/thankyou.htm?" + campaign + "thankyou&c_ver=1226&client_m=" + kEncodedMachineId +
           "&client_t=" + tail},
      {"over a predecessor", "", true,
       "https://127.0.0.1:9/thankyou.htm?" + campaign + "intsall_old&c_ver=1226&client_m=" + kEncodedMachineId +
           "&s=quillar&platform=x64&ad=quillar_client_thankyou&v=1.2.2.6",
       "https://127.0.0.1:9/thankyou.htm?" + campaign + "intsall_old&c_ver=1226&client_m=" + kEncodedMachineId +
           "&s=quillar&platform=x64&ad=quillar_client_thankyou&v=1.2.2.6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_.token = c.token;
    page_.opened.clear();
    LogCapture log;
    EXPECT_TRUE(dlg_.ShowFinishWebPage(true, c.legacy));
    // The join must come before every check, because the opening thread writes page_.opened and
    // the run facts and logs the last line.
    dlg_.JoinControllerThreads();  // the page opens on a thread of its own
    ASSERT_EQ(page_.opened.size(), 1u);
    // Order traced: the client block is inserted first, the campaign block then lands before it,
    // and c_app_from, added last, ends up first.
    EXPECT_EQ(core::NarrowOem(page_.opened[0]), c.opened);
    EXPECT_EQ(GetRunFacts().shell_execute_return.load(), 42);
    // The first line has no newline, because its format string ends without one.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"ShowFinishWebPage bNewFlag(1)", "ShowFinishWebPage : bNewFlag.\n",
                                        "thankyou url: " + c.logged + "\n", "ShellExecute return : 42\n"}));
    // The logged address keeps "client_t=" but drops the token after it.
    if (!c.token.empty()) {
      EXPECT_EQ(log.CountContaining(c.token), 0u);
    }
  }
}

TEST_F(FinishActionsTest, AnAddressWithoutAQueryGetsOneAndTheLastBlockComesFirst) {
  std::string url = dlg_.AppendClientQuery("https://h/thanks");
  // An address without a query gets a question mark, then the block.
  EXPECT_EQ(url, std::string("https://h/thanks?client_m=") + kEncodedMachineId);
  // The campaign block is placed before client_m and joined to it by an ampersand.
  url = dlg_.AppendCampaignQuery(url, false, 1, "");
  EXPECT_EQ(url, std::string("https://h/thanks?c_bm=corvanta&c_app=quillar&c_sys=x64&c_dt=click&c_wh=install"
                             "&c_ad=corvanta_quillar_thankyou&c_ver=1226&client_m=") +
                     kEncodedMachineId);
  // The campaign block alone opens the query itself and leaves its separator.
  EXPECT_EQ(dlg_.AppendCampaignQuery("https://h/thanks", true, 0, ""),
            "https://h/thanks?c_bm=corvanta&c_app=quillar&c_sys=x64&c_dt=popup&c_wh=install&c_ad=corvanta_quillar"
            "&c_ver=1226&");
  // With app_from_ cleared, AppendAppFromQuery returns the address as given, without even a
  // separator.
  dlg_.app_from_.clear();
  EXPECT_EQ(dlg_.AppendAppFromQuery("https://h/thanks?a=1"), "https://h/thanks?a=1");
}

TEST_F(FinishActionsTest, TheCampaignAdIsAddedOnceAndNamedByItsKind) {
  struct Case {
    std::string url;
    int kind;
    std::string extra;
    std::string ad;  // the c_ad parameter the block carries; empty: none
  } cases[] = {
      {"https://h/p?a=1", 1, "", "&c_ad=corvanta_quillar_thankyou"},
      {"https://h/p?a=1", 2, "", "&c_ad=corvanta_quillar_intsall_old"},
      {"https://h/p?a=1", 3, "survey", "&c_ad=corvanta_quillar_survey"},
      {"https://h/p?a=1", 7, "", "&c_ad=corvanta_quillar"},
      {"https://h/p?x=1&c_ad=partner", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " kind " + std::to_string(c.kind));
    const std::string url = dlg_.AppendCampaignQuery(c.url, true, c.kind, c.extra);
    const std::string block = "c_bm=corvanta&c_app=quillar&c_sys=x64&c_dt=popup&c_wh=install" + c.ad + "&c_ver=1226";
    // The block always goes right after the question mark, followed by an ampersand and the old
    // query. For kind 7 the switch's default adds no suffix. An address that already holds
    // "&c_ad=" gets no c_ad at all.
    EXPECT_EQ(url, "https://h/p?" + block + "&" + c.url.substr(c.url.find('?') + 1));
  }
  // With online_ zero, the c_wh parameter says uninstall.
  dlg_.online_ = 0;
  EXPECT_NE(dlg_.AppendCampaignQuery("https://h/p?a=1", true, 1, "").find("&c_wh=uninstall&"), std::string::npos);
}

TEST_F(FinishActionsTest, OnlyANewInstallationOpensThePage) {
  {
    LogCapture log;
    // A reinstall logs the first line, then returns before building any address.
    EXPECT_FALSE(dlg_.ShowFinishWebPage(false, false));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ShowFinishWebPage bNewFlag(0)"});
  }
  {
    // With the page switched off, ShowFinishWebPage returns before logging anything.
    dlg_.run_options_.show_thank_you = false;
    LogCapture log;
    EXPECT_FALSE(dlg_.ShowFinishWebPage(true, false));
    EXPECT_TRUE(log.Lines().empty());
  }
  // Neither call starts the opening thread, so nothing was opened and the run facts keep the -1
  // set by the fixture.
  EXPECT_TRUE(page_.opened.empty());
  EXPECT_EQ(GetRunFacts().shell_execute_return.load(), -1);
}

// A folder every user may reach and write, for programs that run as another user.
class SharedFolder {
 public:
  SharedFolder() {
    std::string templ = "/tmp/quillar-finish-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and returns null on failure, which leaves the path
    // empty.
    path_ = mkdtemp(templ.data()) ? templ : "";
    // Mode 0777 lets a program running as the nobody user write its record here.
    if (!path_.empty()) ::chmod(path_.c_str(), 0777);
  }
  ~SharedFolder() { testing_support::RemoveTree(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes a program at path that runs before, records its user id and its arguments (one per
// line, in brackets) into record, then runs after.
void WriteRecordingProgram(const std::string& path, const std::string& record, const std::string& before = "",
                           const std::string& after = "") {
  // The record is written to a .part file and then renamed, so AwaitRecord never reads a
  // half-written record. before and after let a case delay the recording or set the exit status.
  WriteFileText(path, "#!/bin/sh\n" + before + "{ id -u; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
                          record + ".part'\nmv '" + record + ".part' '" + record + "'\n" + after);
  ::chmod(path.c_str(), 0755);
}

// The record once it exists (the program runs on its own); empty after a generous wait.
std::vector<std::string> AwaitRecord(const std::string& record) {
  // Polls up to 1000 times at 10 ms, about ten seconds, because RunApp does not wait for the
  // program it starts.
  for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> lines;
  std::istringstream in(ReadFileText(record));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class RunAppTest : public FinishActionsTest {
 protected:
  RunAppTest() {
    // As root the application runs as the desktop user: nobody stands in for it.
    sandbox_.env().Set("PKEXEC_UID", std::to_string(kNobody));
    // RunApp builds the program path from install_directory_, so the recording program sits under
    // the name RunApp uses for the 64-bit build.
    dlg_.install_directory_ = core::WidenAnsi(folder_.path());
    WriteRecordingProgram(folder_.path() + "/Quillar_x64.exe", record());
  }
  // The elevation override a test sets is undone, so it does not carry into later tests.
  ~RunAppTest() override { platform::SetElevatedForTesting(std::nullopt); }
  std::string record() const { return folder_.path() + "/record"; }

  SharedFolder folder_;
};

struct RunAppCase {
  const char* name;
  std::string option;
  std::string source;
  std::vector<std::string> arguments;
};

const std::vector<RunAppCase>& RunAppCases() {
  // The extra arguments come first. Each option or source value then appears once bare after its
  // flag and once joined to each of its prefixes. The third case shows Quoted keeping spaces and
  // embedded quotes inside single arguments.
  static const std::vector<RunAppCase> cases = {
      {"no acquisition data", "", "", {"[--installmode]", "[--runapp]"}},
      {"option and source",
       "gift",
       "mail",
       {"[--installmode]", "[--runapp]", "[--option]", "[gift]", "[/uimodule=gift]", "[--module=gift]",
        "[--ui-module=gift]", "[--installsource]", "[mail]", "[/source=mail]", "[--source=mail]", "[--app_from=mail]"}},
      // Values from the setup's file name stay one argument each, whatever they hold.
      {"values that would split the line",
       "a b",
       "x\" --evil \"y",
       {"[--installmode]", "[--runapp]", "[--option]", "[a b]", "[/uimodule=a b]", "[--module=a b]",
        "[--ui-module=a b]", "[--installsource]", "[x\" --evil \"y]", "[/source=x\" --evil \"y]",
        "[--source=x\" --evil \"y]", "[--app_from=x\" --evil \"y]"}},
  };
  return cases;
}

// Runs every case and checks the user the application ran as and the arguments it received.
void ExpectRunAppCases(TestSetupDlg& dlg, const std::string& folder, const std::string& record,
                       std::uint32_t expected_uid) {
  for (const auto& c : RunAppCases()) {
    SCOPED_TRACE(c.name);
    // Removed so AwaitRecord waits for this case's run, not for the previous case's record.
    std::filesystem::remove(record);
    dlg.option_ = c.option;
    dlg.source_ = c.source;
    LogCapture log;
    dlg.RunApp(L" --installmode --runapp");
    auto lines = AwaitRecord(record);
    ASSERT_FALSE(lines.empty()) << "the application did not start";
    // The recording program writes its user id first; that line is dropped before the arguments
    // are compared.
    EXPECT_EQ(lines.front(), std::to_string(expected_uid));
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.arguments);
    // Contains matches a substring, so the quoted acquisition values that follow the extra
    // arguments in the log line need not be listed.
    EXPECT_TRUE(log.Contains("Run Zyf!!! " + folder + "/Quillar_x64.exe  -  --installmode --runapp"));
    EXPECT_TRUE(log.Contains("Finish and Close Setup!"));
  }
}

TEST_F(RunAppTest, TheApplicationReceivesTheArgumentsItIsStartedWith) {
  // A user who is no administrator hands the program and its parameters to the shell.
  platform::SetElevatedForTesting(false);
  ExpectRunAppCases(dlg_, folder_.path(), record(), ::getuid());
}

TEST_F(RunAppTest, StartedAsRootItRunsAsTheDesktopUserWithTheSameArguments) {
  // As root, RunApp splits the whole line with the program first and starts it as the user named
  // by PKEXEC_UID.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a program as another user";
  // An administrator starts the whole command line, program first, as the desktop user.
  ExpectRunAppCases(dlg_, folder_.path(), record(), kNobody);
}

// The post-install step's exit code, as RunMainExe hands it over.
class RecordingExitCodeDlg : public TestSetupDlg {
 public:
  // Records each exit code that RunMainExe passes in and asks for a restart only on 3.
  bool CheckMainExeExitCode(int exit_code) override {
    exit_codes.push_back(exit_code);
    return exit_code == 3;
  }
  std::vector<int> exit_codes;
};

class RunMainExeTest : public SetupDlgTest {
 protected:
  void SetUp() override {
    // Without root the elevated start asks pkexec, which needs a person to answer.
    if (::geteuid() != 0) GTEST_SKIP() << "the elevated start needs root here (otherwise pkexec asks)";
    dlg_.setup_info_.set_version("1.2.2.6");
    dlg_.FillSetupInfo();
  }
  // download_duration_seconds is shared run state; resetting it keeps a /time: argument out of
  // later tests.
  void TearDown() override { GetRunFacts().download_duration_seconds = 0; }

  std::wstring folder() const { return core::WidenAnsi(temp_.path()); }
  std::string program() const { return temp_.path() + "/Quillar_x64.exe"; }
  std::string record() const { return temp_.path() + "/record"; }

  testing_support::TempDir temp_;
  RecordingExitCodeDlg dlg_;
};

TEST_F(RunMainExeTest, AMissingProgramIsReported) {
  LogCapture log;
  bool restart = false;
  // RunMainExe returns false only when the program file is missing. That happens before any
  // parameters are built and before CheckMainExeExitCode is called.
  EXPECT_FALSE(dlg_.RunMainExe(folder(), L"Quillar_x64.exe", true, restart));
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"Run MainExe.exe /install", "Run exe failed. main exe con't found\n."}));
  EXPECT_TRUE(dlg_.exit_codes.empty());
}

TEST_F(RunMainExeTest, TheStepIsWaitedForAndGetsTheRunsFacts) {
  struct Case {
    const char* name;
    bool silent;
    std::uint32_t saved_options;
    std::wstring id;
    bool new_install;
    std::string app_from, option, source;
    int seconds;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a first installation with everything",
       false,
       3,
       L"0123ABCD",
       true,
       "official",
       "gift",
       "a b",
       12,
       {"[/install]", "[/add_plan]", "[/ID:0123ABCD]", "[/new]", "[--app-from]", "[official]", "[/option:gift]",
        "[/uimodule=gift]", "[--module=gift]", "[--ui-module=gift]", "[/source:a b]", "[/source=a b]", "[--source=a b]",
        "[/time:12]"}},
      {"an update without the plan", false, 1, L"", false, "", "", "", 0, {"[/install]", "[--app-from]", "[official]"}},
      {"silent",
       true,
       0,
       L"0123ABCD",
       false,
       "store",
       "",
       "",
       0,
       {"[/install]", "[/add_plan]", "[--app-from]", "[store]"}},
  };
  // Traced: saved options 3 choose the plan and 1 does not. The ID goes in only when the run is
  // not silent, and there /add_plan comes from add_plan_when_silent. An empty app_from becomes
  // official, and 12 seconds add /time:12. Doubled or trailing spaces vanish when the text is
  // split.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(record());
    // It takes a moment before it records and ends with 3: RunMainExe returns after that.
    WriteRecordingProgram(program(), record(), "sleep 0.2\n", "exit 3\n");
    dlg_.run_options_.silent = c.silent;
    dlg_.saved_options_ = c.saved_options;
    dlg_.id_text_ = c.id;
    dlg_.app_from_ = c.app_from;
    dlg_.option_ = c.option;
    dlg_.source_ = c.source;
    GetRunFacts().download_duration_seconds = c.seconds;
    dlg_.exit_codes.clear();
    bool restart = false;
    EXPECT_TRUE(dlg_.RunMainExe(folder(), L"Quillar_x64.exe", c.new_install, restart));
    ASSERT_TRUE(std::filesystem::exists(record())) << "RunMainExe returned before the program ended";
    auto lines = AwaitRecord(record());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.arguments);
    EXPECT_EQ(dlg_.exit_codes, std::vector<int>{3});
    // Exit code 3 makes the override return true, which RunMainExe stores in restart.
    EXPECT_TRUE(restart);
  }
}

TEST_F(RunMainExeTest, AStepThatOutlivesTheLimitIsKilled) {
  const std::string pid_file = temp_.path() + "/pid";
  // exec lets sleep take over the shell's process, so the recorded pid is the very process that
  // has to be stopped.
  WriteFileText(program(), "#!/bin/sh\necho $$ > '" + pid_file + "'\nexec sleep 60\n");
  ::chmod(program().c_str(), 0755);
  LogCapture log;
  // Starts true, so the test shows RunMainExe overwriting it with the check's answer.
  bool restart = true;
  EXPECT_TRUE(dlg_.RunMainExe(folder(), L"Quillar_x64.exe", true, restart, std::chrono::milliseconds(300)));
  // A process killed by SIGKILL is reported as 128 plus the signal number. The override answers
  // false for it, since only 3 asks for a restart.
  EXPECT_EQ(dlg_.exit_codes, std::vector<int>{128 + SIGKILL});
  EXPECT_FALSE(restart);
  const int pid = std::atoi(ReadFileText(pid_file).c_str());
  ASSERT_GT(pid, 0);
  // Signal 0 only probes the process, so the call fails once the process is gone.
  EXPECT_NE(::kill(pid, 0), 0) << "the program still runs";
  // The double space comes from "/new " ending in a space before " --app-from". No /ID appears
  // because no ID was set.
  EXPECT_TRUE(log.Contains("Run Install Params: /install /add_plan /new  --app-from official."));
}

}  // namespace
}  // namespace setup::testing_setup
