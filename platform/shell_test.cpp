#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/codepage.h"
#include "platform/desktop_user.h"
#include "platform/privileges.h"
#include "platform/win32_error.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Each stub writes its arguments, NUL-separated, and then its user id and working folder into
// $QUILLAR_STUB_DIR/<name>.args (complete files only: written aside, then renamed).
constexpr const char* kRecord =
    "out=\"$QUILLAR_STUB_DIR/$(basename \"$0\")\"\n"
    "printf '%s\\0' \"$@\" > \"$out.tmp\"\n"
    "id -u > \"$out.who.tmp\"; pwd >> \"$out.who.tmp\"\n"
    "mv \"$out.who.tmp\" \"$out.who\"; mv \"$out.tmp\" \"$out.args\"\n";

// xdg-open: records, then exits with $QUILLAR_XDG_EXIT.
const std::string kXdgOpen = std::string("#!/bin/sh\n") + kRecord + "exit \"${QUILLAR_XDG_EXIT:-0}\"\n";
// pkexec: records, then answers as $QUILLAR_PKEXEC_ANSWER says, or becomes the program.
const std::string kPkexec = std::string("#!/bin/sh\n") + kRecord +
                            "case \"$QUILLAR_PKEXEC_ANSWER\" in dismiss) exit 126;; refuse) exit 127;; esac\n"
                            "[ \"$1\" = --keep-cwd ] && shift\n"
                            "exec \"$@\"\n";
// A program that records what it was given.
const std::string kProgram = std::string("#!/bin/sh\n") + kRecord + "exit 0\n";

std::wstring W(const std::string& text) { return NarrowToWide(text, CodePage::kAnsi); }

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Arguments that a shell would take apart or act upon.
const std::vector<std::string> kTrickyArguments = {
    "--installmode", "two words", "\"quoted\"", "'single'", "$(id)", "`id`", "; rm -rf /",
    "a|b&c>d<e",     "",          "line\nbreak", "ünï 名前", "*",     "$HOME"};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable for the desktop user ("nobody") when the tests run as root.
    chmod(temp_.path().c_str(), 0755);
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(records());
    chmod(records().c_str(), 0777);
    Install("xdg-open", kXdgOpen);
    Install("pkexec", kPkexec);
    Install("program", kProgram);
    env_.Set("PATH", bin() + ":" + GetPath());
    env_.Set("QUILLAR_STUB_DIR", records());
    env_.Set("QUILLAR_XDG_EXIT", std::nullopt);
    env_.Set("QUILLAR_PKEXEC_ANSWER", std::nullopt);
    env_.Set("PKEXEC_UID", std::nullopt);
    env_.Set("SUDO_UID", std::nullopt);
    SetElevatedForTesting(false);
  }
  void TearDown() override { SetElevatedForTesting(std::nullopt); }

  static std::string GetPath() {
    const char* path = getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }
  std::string bin() const { return temp_.path() + "/bin"; }
  std::string records() const { return temp_.path() + "/records"; }
  std::string program() const { return bin() + "/program"; }

  void Install(const std::string& name, const std::string& script) {
    WriteFileText(bin() + "/" + name, script);
    chmod((bin() + "/" + name).c_str(), 0755);
  }

  // The arguments a stub received, once it has written them (a bounded wait: some run detached).
  std::optional<std::vector<std::string>> Received(const std::string& name) {
    const std::string path = records() + "/" + name + ".args";
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(path)) return std::nullopt;
    return Split(ReadFileText(path));
  }
  // "uid\nfolder\n" of the stub's run.
  std::string Who(const std::string& name) { return ReadFileText(records() + "/" + name + ".who"); }
  bool Ran(const std::string& name) { return std::filesystem::exists(records() + "/" + name + ".args"); }

  ShellExecuteResult Run(const std::wstring& verb, const std::string& file, const std::vector<std::string>& args = {},
                         bool keep = false, const std::string& directory = "") {
    ShellExecuteRequest request;
    request.verb = verb;
    request.file = W(file);
    for (const auto& a : args) request.parameters.push_back(W(a));
    request.directory = W(directory);
    request.keep_process = keep;
    return ShellExecute(request);
  }

  TempDir temp_;
  ScopedEnv env_;
};

TEST_F(ShellTest, AnAddressReachesXdgOpenAsOneArgumentWhateverItHolds) {
  const std::string addresses[] = {
      "https://www.quillar.test/thankyou.htm?c_app_from=official&c_bm=corvanta&client_m=QUJD%3D&v=1.2.2.6",
      "https://x.test/a b\"c'd$(id)`e`;f|g<h>i\\j&k*l",
      "http://x.test/first\nsecond",
      "mailto:someone@quillar.test?subject=Über uns",
  };
  for (const auto& address : addresses) {
    std::filesystem::remove(records() + "/xdg-open.args");
    const auto result = Run(L"open", address, {"ignored for a page"});
    EXPECT_TRUE(result.started()) << address << ": " << result.detail;
    EXPECT_EQ(result.instance, kShellExecuteStarted);
    EXPECT_EQ(result.error, ERROR_SUCCESS);
    EXPECT_EQ(Received("xdg-open"), std::vector<std::string>{address});
  }
}

TEST_F(ShellTest, XdgOpenFailuresBecomeShellErrors) {
  struct Case {
    const char* exit_code;
    std::intptr_t instance;
    long error;
  } cases[] = {
      {"0", kShellExecuteStarted, ERROR_SUCCESS},
      {"2", SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"3", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"4", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
  };
  for (const auto& c : cases) {
    env_.Set("QUILLAR_XDG_EXIT", c.exit_code);
    const auto result = Run(L"open", "/nowhere/readme.txt");
    EXPECT_EQ(result.instance, c.instance) << c.exit_code;
    EXPECT_EQ(result.error, c.error) << c.exit_code;
    EXPECT_EQ(result.started(), result.detail.empty()) << c.exit_code;
  }
  // A document whose relative name starts with "-" is no option to xdg-open.
  env_.Set("QUILLAR_XDG_EXIT", std::nullopt);
  EXPECT_TRUE(Run(L"", "-readme.txt").started());
  EXPECT_EQ(Received("xdg-open"), std::vector<std::string>{"./-readme.txt"});

  env_.Set("PATH", temp_.path() + "/empty");
  const auto missing = Run(L"open", "https://www.quillar.test/");
  EXPECT_EQ(missing.instance, SE_ERR_NOASSOC);
  EXPECT_NE(missing.detail.find("xdg-open"), std::string::npos);
  EXPECT_EQ(Run(L"print", "https://www.quillar.test/").error, ERROR_NO_ASSOCIATION) << "an unknown verb";
  EXPECT_EQ(Run(L"open", "").instance, SE_ERR_FNF);
}

TEST_F(ShellTest, OpeningAProgramStartsItWithItsParameters) {
  const auto result = Run(L"open", program(), kTrickyArguments, true, records());
  ASSERT_TRUE(result.started()) << result.detail;
  ASSERT_NE(result.process, nullptr);
  EXPECT_EQ(result.process->Wait(10000), 0);
  EXPECT_EQ(Received("program"), kTrickyArguments);
  EXPECT_EQ(Who("program"), std::to_string(getuid()) + "\n" + records() + "\n");
  EXPECT_FALSE(Ran("xdg-open"));

  // Not kept: it runs on its own.
  std::filesystem::remove(records() + "/program.args");
  const auto detached = Run(L"open", program(), {"once"});
  EXPECT_TRUE(detached.started());
  EXPECT_EQ(detached.process, nullptr);
  EXPECT_EQ(Received("program"), std::vector<std::string>{"once"});
}

TEST_F(ShellTest, AnApprovedElevationRunsTheProgramWithExactlyItsArguments) {
  const auto result = Run(L"runas", program(), kTrickyArguments, true);
  ASSERT_TRUE(result.started()) << result.detail;
  EXPECT_EQ(result.error, ERROR_SUCCESS);
  ASSERT_NE(result.process, nullptr);
  EXPECT_EQ(result.process->Wait(10000), 0);
  EXPECT_EQ(Received("program"), kTrickyArguments);

  // pkexec was asked to keep our folder and to hand the sandbox of this run through.
  std::vector<std::string> expected = {"--keep-cwd", "/usr/bin/env"};
  for (const auto& name : ElevationPassThroughVariables()) {
    if (const char* value = getenv(name.c_str())) expected.push_back(name + "=" + value);
  }
  ASSERT_GT(expected.size(), 2u) << "the test main sandboxes the run";
  expected.push_back(program());
  expected.insert(expected.end(), kTrickyArguments.begin(), kTrickyArguments.end());
  auto pkexec = Received("pkexec");
  ASSERT_TRUE(pkexec.has_value());
  // env may be found elsewhere on PATH; everything else is exact.
  ASSERT_EQ(pkexec->size(), expected.size());
  EXPECT_TRUE(pkexec->at(1).ends_with("/env"));
  (*pkexec)[1] = expected[1];
  EXPECT_EQ(*pkexec, expected);
}

TEST_F(ShellTest, TheCallReturnsOnceTheElevatedProgramRuns) {
  // A real program (not a script) keeps the argument vector pkexec gave it, which is how the
  // approval shows while the program is still running.
  const std::string sleeper = bin() + "/installer";
  std::filesystem::copy_file("/bin/sleep", sleeper);
  env_.Set("QUILLAR_SANDBOX", std::nullopt);
  const auto result = Run(L"runas", sleeper, {"30"}, true);
  ASSERT_TRUE(result.started()) << result.detail;
  ASSERT_NE(result.process, nullptr);
  EXPECT_FALSE(result.process->Wait(0).has_value()) << "still running when the call returned";
  EXPECT_EQ(Received("pkexec"), (std::vector<std::string>{"--keep-cwd", sleeper, "30"}));
  result.process->Terminate();
  result.process->Wait();
}

TEST_F(ShellTest, ARefusedElevationStartsNothing) {
  struct Case {
    const char* answer;
    long error;
  } cases[] = {
      {"dismiss", ERROR_CANCELLED},
      {"refuse", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    env_.Set("QUILLAR_PKEXEC_ANSWER", c.answer);
    const auto result = Run(L"runas", program(), {"/start_mode_online"}, true);
    EXPECT_EQ(result.error, c.error) << c.answer;
    EXPECT_LE(result.instance, 32) << c.answer;
    EXPECT_EQ(result.process, nullptr);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_TRUE(Ran("pkexec"));
    EXPECT_FALSE(Ran("program")) << c.answer;
  }
}

TEST_F(ShellTest, ElevationProblemsAreReportedBeforeAnyPrompt) {
  const auto missing = Run(L"runas", temp_.path() + "/no-such-installer", {"/very_silent"});
  EXPECT_EQ(missing.instance, SE_ERR_FNF);
  EXPECT_EQ(missing.error, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Ran("pkexec")) << "nobody is asked to approve a program that is not there";

  env_.Set("PATH", temp_.path() + "/empty");
  const auto no_pkexec = Run(L"runas", program(), {"/very_silent"});
  EXPECT_EQ(no_pkexec.error, ERROR_ELEVATION_REQUIRED);
  EXPECT_LE(no_pkexec.instance, 32);
  EXPECT_NE(no_pkexec.detail.find("pkexec"), std::string::npos);
  EXPECT_FALSE(Ran("program"));
}

TEST_F(ShellTest, AsRootAnElevationStartsTheProgramDirectly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  SetElevatedForTesting(std::nullopt);
  const auto result = Run(L"runas", program(), kTrickyArguments, true, temp_.path());
  ASSERT_TRUE(result.started()) << result.detail;
  EXPECT_EQ(result.process->Wait(10000), 0);
  EXPECT_EQ(Received("program"), kTrickyArguments);
  EXPECT_EQ(Who("program"), "0\n" + temp_.path() + "\n");
  EXPECT_FALSE(Ran("pkexec"));
}

TEST_F(ShellTest, AsRootWhatIsOpenedRunsAsTheDesktopUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  SetElevatedForTesting(std::nullopt);
  env_.Set("PKEXEC_UID", "65534");
  EXPECT_TRUE(Run(L"open", "https://www.quillar.test/thankyou.htm").started());
  ASSERT_TRUE(Received("xdg-open").has_value());
  EXPECT_TRUE(Who("xdg-open").starts_with("65534\n")) << Who("xdg-open");

  const auto program_result = Run(L"open", program(), {"--installmode"}, true);
  ASSERT_TRUE(program_result.started()) << program_result.detail;
  EXPECT_EQ(program_result.process->Wait(10000), 0);
  EXPECT_TRUE(Who("program").starts_with("65534\n")) << Who("program");
}

TEST_F(ShellTest, AsRootWithoutADesktopUserNothingIsOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  SetElevatedForTesting(std::nullopt);
  env_.Set("DISPLAY", std::nullopt);
  if (FindDesktopUser()) GTEST_SKIP() << "this machine has a graphical session of a user";
  const auto result = Run(L"open", "https://www.quillar.test/");
  EXPECT_EQ(result.instance, SE_ERR_ACCESSDENIED);
  EXPECT_NE(result.detail.find("no desktop user"), std::string::npos) << result.detail;
  EXPECT_FALSE(Run(L"open", program()).started());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Ran("xdg-open"));
  EXPECT_FALSE(Ran("program"));
}

}  // namespace
}  // namespace platform
