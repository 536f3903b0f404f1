/*
 * Tests ShellExecute by putting shell stubs for xdg-open, pkexec and a target program in a
 * temporary folder, then checking what each stub recorded: its arguments, its user id and its
 * working folder. SetUp builds three folders. bin comes first on PATH and holds decoy pkexec and
 * env stubs. system-bin holds the pkexec stub and a link to the real env, and the code reaches it
 * through a variable. records is writable by everyone. Each test builds a request through Run or
 * by hand and calls ShellExecute. It then compares the result's instance, error, detail and
 * process with what Received, Who and Ran read back from records. Tests that need root skip
 * themselves otherwise.
 */
#include "platform/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/codepage.h"
#include "platform/desktop_user.h"
#include "platform/diagnostics.h"
#include "platform/privileges.h"
#include "platform/sealed_program.h"
#include "platform/system_programs.h"
#include "platform/win32_error.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Each stub writes its arguments, NUL-separated, and then its user id and working folder into
// <records>/<name>.args (complete files only: written aside, then renamed). The records folder
// is written into the script: a program started for another user gets none of our variables.
constexpr const char* kRecord =
    "out=\"@RECORDS@/${STUB_NAME:-$(basename \"$0\")}\"\n"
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
// A pkexec or env planted on PATH, which must never run.
const std::string kPlanted = std::string("#!/bin/sh\nSTUB_NAME=planted\n") + kRecord + "exit 0\n";

// Converts test text to the wide strings the request holds, through the ANSI code page.
std::wstring W(const std::string& text) { return NarrowToWide(text, CodePage::kAnsi); }

// Stubs write a NUL after every argument, so the final NUL ends the last part and adds no empty
// one. For example, "a\0\0b\0" goes: end 1 gives "a"; end 2 gives ""; end 4 gives "b"; start 5
// equals the size, so the loop stops with {"a","","b"}. Empty text gives an empty vector, which is
// how a run with no arguments reads.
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

// Each test gets its own TempDir and ScopedEnv. Every variable the shell code reads is set or
// cleared in SetUp, so nothing from the caller's environment steers a case.
class ShellTest : public ::testing::Test {
 protected:
  // Folders are made before the stubs are installed into them. The decoy pkexec and env go into
  // bin, which PATH lists first, so any lookup through PATH would pick them. The X11 socket folder
  // points at a folder that is never made, so no display socket is found unless a test makes one.
  // SetElevatedForTesting(false) makes the code treat this process as unprivileged even under
  // root, and root-only tests lift that with nullopt.
  void SetUp() override {
    // Reachable for the desktop user ("nobody") when the tests run as root.
    chmod(temp_.path().c_str(), 0755);
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(system_bin());
    std::filesystem::create_directories(records());
    chmod(records().c_str(), 0777);
    Install(bin() + "/xdg-open", kXdgOpen);
    Install(system_bin() + "/pkexec", kPkexec);
    // The pkexec stub ends by exec'ing its remaining arguments, which start with system-bin/env,
    // so this must be a working env that applies NAME=value pairs and runs the program.
    std::filesystem::create_symlink("/usr/bin/env", system_bin() + "/env");
    Install(bin() + "/pkexec", kPlanted);
    Install(bin() + "/env", kPlanted);
    Install(program(), kProgram);
    env_.Set("PATH", bin() + ":" + GetPath());
    env_.Set("QUILLAR_SYSTEM_BIN_DIR", system_bin());
    env_.Set("QUILLAR_ELEVATION", std::nullopt);
    env_.Set("QUILLAR_X11_SOCKET_DIR", temp_.path() + "/no-sockets");
    env_.Set("QUILLAR_XDG_EXIT", std::nullopt);
    env_.Set("QUILLAR_PKEXEC_ANSWER", std::nullopt);
    env_.Set("PKEXEC_UID", std::nullopt);
    env_.Set("SUDO_UID", std::nullopt);
    SetElevatedForTesting(false);
  }
  // Clears the privilege override so it does not carry into tests outside this fixture.
  void TearDown() override { SetElevatedForTesting(std::nullopt); }

  // Falls back to a minimal search path when PATH is unset, so the prefixed bin folder still
  // leaves system tools reachable.
  static std::string GetPath() {
    const char* path = getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }
  std::string bin() const { return temp_.path() + "/bin"; }
  std::string system_bin() const { return temp_.path() + "/system-bin"; }
  std::string records() const { return temp_.path() + "/records"; }
  std::string program() const { return bin() + "/program"; }

  // Replaces each 9-character @RECORDS@ placeholder with the records path. The search restarts
  // from the beginning each time, which ends because the records path holds no placeholder. Mode
  // 0755 lets the stub run, and lets other users run it too.
  void Install(const std::string& path, std::string script) {
    for (auto at = script.find("@RECORDS@"); at != std::string::npos; at = script.find("@RECORDS@")) {
      script.replace(at, 9, records());
    }
    WriteFileText(path, script);
    chmod(path.c_str(), 0755);
  }

  // The arguments a stub received, once it has written them (a bounded wait: some run detached).
  std::optional<std::vector<std::string>> Received(const std::string& name) {
    const std::string path = records() + "/" + name + ".args";
    // Waits up to 1000 × 10 ms, about ten seconds. A stub renames .who into place before .args, so
    // once .args exists both files are complete, and Who can read .who without waiting.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // nullopt means the stub never ran, which is distinct from a run with no arguments (an empty
    // vector).
    if (!std::filesystem::exists(path)) return std::nullopt;
    return Split(ReadFileText(path));
  }
  // "uid\nfolder\n" of the stub's run.
  std::string Who(const std::string& name) { return ReadFileText(records() + "/" + name + ".who"); }
  // Checks at once without waiting, so it suits checks made after the call has returned or after a
  // deliberate pause.
  bool Ran(const std::string& name) { return std::filesystem::exists(records() + "/" + name + ".args"); }

  // An empty directory leaves the working folder to ShellExecute. With keep false, the result is
  // expected to carry no process handle.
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

// Each address must arrive as xdg-open's one and only argument, and the extra parameter is not
// passed on. The old record is removed first, so Received waits for this run's record and not a
// stale one.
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

// The xdg-open stub exits with the code given in its variable. Exit 0 maps to started, 2 to
// file-not-found, and both 3 and 4 to no-association. Detail text is present exactly when the
// start failed.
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
  // An empty verb acts as open, and a relative name starting with "-" is prefixed with "./".
  EXPECT_TRUE(Run(L"", "-readme.txt").started());
  EXPECT_EQ(Received("xdg-open"), std::vector<std::string>{"./-readme.txt"});

  // With PATH pointing at a folder that does not exist, xdg-open cannot be found, so the result is
  // no-association with a detail naming it. An unknown verb gives the same error, and an empty
  // file gives file-not-found.
  env_.Set("PATH", temp_.path() + "/empty");
  const auto missing = Run(L"open", "https://www.quillar.test/");
  EXPECT_EQ(missing.instance, SE_ERR_NOASSOC);
  EXPECT_NE(missing.detail.find("xdg-open"), std::string::npos);
  EXPECT_EQ(Run(L"print", "https://www.quillar.test/").error, ERROR_NO_ASSOCIATION) << "an unknown verb";
  EXPECT_EQ(Run(L"open", "").instance, SE_ERR_FNF);
}

// A program is started directly, not through xdg-open, with every tricky argument intact. It runs
// with our user id in the folder the request named.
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
  // Without keep the program still starts but no handle is returned. Received waits because this
  // run is detached.
  EXPECT_EQ(detached.process, nullptr);
  EXPECT_EQ(Received("program"), std::vector<std::string>{"once"});
}

// Under runas, the pkexec stub is expected to receive --keep-cwd, then the system env, then
// NAME=value for each pass-through variable that is set, then the program and its arguments. The
// stub drops --keep-cwd and execs env, which then runs the program.
TEST_F(ShellTest, AnApprovedElevationRunsTheProgramWithExactlyItsArguments) {
  const auto result = Run(L"runas", program(), kTrickyArguments, true);
  ASSERT_TRUE(result.started()) << result.detail;
  EXPECT_EQ(result.error, ERROR_SUCCESS);
  ASSERT_NE(result.process, nullptr);
  EXPECT_EQ(result.process->Wait(10000), 0);
  EXPECT_EQ(Received("program"), kTrickyArguments);

  // pkexec was asked to keep our folder and to hand the sandbox of this run through.
  std::vector<std::string> expected = {"--keep-cwd", system_bin() + "/env"};
  for (const auto& name : ElevationPassThroughVariables()) {
    if (const char* value = getenv(name.c_str())) expected.push_back(name + "=" + value);
  }
  // At least one pass-through variable must be set in this process, or the env part of the
  // expected arguments would go untested.
  ASSERT_GT(expected.size(), 2u) << "the test main sandboxes the run";
  expected.push_back(program());
  expected.insert(expected.end(), kTrickyArguments.begin(), kTrickyArguments.end());
  EXPECT_EQ(Received("pkexec"), expected);
}

// The decoy stubs set their name to planted, so any run of them would leave planted.args behind.
TEST_F(ShellTest, PkexecAndEnvAreNeverTakenFromPath) {
  // The planted pkexec and env come first on PATH; the system's own run all the same.
  const auto result = Run(L"runas", program(), {"/very_silent"}, true);
  ASSERT_TRUE(result.started()) << result.detail;
  EXPECT_EQ(result.process->Wait(10000), 0);
  EXPECT_EQ(Received("program"), std::vector<std::string>{"/very_silent"});
  EXPECT_TRUE(Ran("pkexec"));
  EXPECT_FALSE(Ran("planted"));

  env_.Set("QUILLAR_SYSTEM_BIN_DIR", std::nullopt);
  // With the system-bin variable cleared, each of the three names resolves under /usr/bin.
  for (const char* name : {"pkexec", "env", "loginctl"}) EXPECT_EQ(SystemProgram(name), std::string("/usr/bin/") + name);
}

TEST_F(ShellTest, ElevationCanBeSkippedButNeverRaisesRights) {
  std::vector<std::string> diagnostics;
  // A static pointer lets the capture-free lambda passed to SetDiagnosticSink reach this test's
  // local vector.
  static std::vector<std::string>* sink = nullptr;
  sink = &diagnostics;
  SetDiagnosticSink([](const char* line) { sink->push_back(line); });
  // Unset, "pkexec" and "" all use pkexec without a report. "none" skips pkexec without a report.
  // Any other value, including "None" (the check is case-sensitive), still uses pkexec and reports
  // the value once, in quotes.
  struct Case {
    std::optional<std::string> value;
    bool asks;
    bool reported;
  } cases[] = {
      {std::nullopt, true, false}, {"pkexec", true, false}, {"", true, false},
      {"none", false, false},      {"sudo", true, true},     {"None", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    std::filesystem::remove_all(records());
    std::filesystem::create_directories(records());
    diagnostics.clear();
    env_.Set("QUILLAR_ELEVATION", c.value);
    const auto result = Run(L"runas", program(), {"/very_silent"}, true);
    ASSERT_TRUE(result.started()) << result.detail;
    EXPECT_EQ(result.process->Wait(10000), 0);
    EXPECT_EQ(Received("program"), std::vector<std::string>{"/very_silent"});
    EXPECT_EQ(Ran("pkexec"), c.asks);
    // Skipped, the program runs with our rights, no more.
    EXPECT_EQ(Who("program"), std::to_string(getuid()) + "\n" + std::filesystem::current_path().string() + "\n");
    ASSERT_EQ(diagnostics.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(diagnostics[0].find("QUILLAR_ELEVATION=\"" + *c.value + "\""), std::string::npos);
    }
  }
  // Resets the sink so later diagnostics do not reach this ended test's vector.
  SetDiagnosticSink(nullptr);
}

// The sandbox variable is handed to an elevated program only if the folder is a root-owned folder
// under root-owned parents, with none of them writable by others and no link on the way. Each
// refusal happens before pkexec runs, with access-denied and a detail naming the variable.
TEST_F(ShellTest, ASandboxIsHandedToAnElevatedProgramOnlyInFoldersThatAreRootsAlone) {
  // Root's own folders can only be made by root; without it only the refusals are shown.
  const bool root = geteuid() == 0;
  const std::string sandbox = temp_.path() + "/machine";
  std::filesystem::create_directories(sandbox + "/inside");
  chmod(sandbox.c_str(), 0755);
  ::symlink(sandbox.c_str(), (temp_.path() + "/link").c_str());
  struct Case {
    std::string what;
    std::string sandbox;
    std::function<void()> arrange;
    bool handed;
  };
  const Case cases[] = {
      {"root's folder below root's folders", sandbox, [] {}, true},
      {"a folder not made yet below root's", sandbox + "/inside/not-made-yet", [] {}, true},
      {"a folder others may write", sandbox, [&] { chmod(sandbox.c_str(), 0777); }, false},
      // Anyone may make the missing folder in a sticky folder during the prompt.
      {"a folder not made yet in a sticky folder others may write", sandbox + "/made-later/machine",
       [&] { chmod(sandbox.c_str(), 01777); }, false},
      {"below a folder others may write", sandbox + "/inside", [&] { chmod(sandbox.c_str(), 0777); }, false},
      {"below a folder of another user", sandbox + "/inside",
       [&] { EXPECT_EQ(::lchown(sandbox.c_str(), 65534, 65534), root ? 0 : -1); }, false},
      {"a folder of another user", sandbox,
       [&] { EXPECT_EQ(::lchown(sandbox.c_str(), 65534, 65534), root ? 0 : -1); }, false},
      {"through a link", temp_.path() + "/link/inside", [] {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without root the folders can't be root-owned, so only the refusal cases run.
    if (c.handed && !root) continue;
    // Each case first restores mode 0755 (and root ownership when running as root), so one case's
    // arrangement never leaks into the next.
    chmod(sandbox.c_str(), 0755);
    if (root) ::lchown(sandbox.c_str(), 0, 0);
    c.arrange();
    std::filesystem::remove_all(records());
    std::filesystem::create_directories(records());
    // Records is remade writable for all, as in SetUp, since remove_all dropped its mode.
    chmod(records().c_str(), 0777);
    env_.Set("QUILLAR_SANDBOX", c.sandbox);
    const auto result = Run(L"runas", program(), {});
    EXPECT_EQ(result.started(), c.handed) << result.detail;
    EXPECT_EQ(Ran("pkexec"), c.handed);
    if (!c.handed) {
      EXPECT_EQ(result.error, ERROR_ACCESS_DENIED);
      EXPECT_NE(result.detail.find("QUILLAR_SANDBOX"), std::string::npos) << result.detail;
    }
  }
  chmod(sandbox.c_str(), 0755);
}

TEST_F(ShellTest, TheCallReturnsOnceTheElevatedProgramRuns) {
  // A real program (not a script) keeps the argument vector pkexec gave it, which is how the
  // approval shows while the program is still running.
  const std::string sleeper = bin() + "/installer";
  // A copy of sleep stands in for an installer, because a compiled program keeps the argument
  // vector pkexec gave it.
  std::filesystem::copy_file("/bin/sleep", sleeper);
  env_.Set("QUILLAR_SANDBOX", std::nullopt);
  const auto result = Run(L"runas", sleeper, {"30"}, true);
  ASSERT_TRUE(result.started()) << result.detail;
  ASSERT_NE(result.process, nullptr);
  // Wait(0) returning no value shows ShellExecute returned while the program was still running.
  EXPECT_FALSE(result.process->Wait(0).has_value()) << "still running when the call returned";
  // With the sandbox variable unset there is nothing to pass through, so pkexec gets the program
  // directly, without env.
  EXPECT_EQ(Received("pkexec"), (std::vector<std::string>{"--keep-cwd", sleeper, "30"}));
  // Ends the 30-second sleep and waits for it, so it does not outlive the test.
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
  // The stub exits 126 for dismiss and 127 for refuse, before it would exec. These map to
  // cancelled and access-denied, with an instance of 32 or less marking failure.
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
  // A missing program fails with file-not-found before pkexec is ever asked.
  const auto missing = Run(L"runas", temp_.path() + "/no-such-installer", {"/very_silent"});
  EXPECT_EQ(missing.instance, SE_ERR_FNF);
  EXPECT_EQ(missing.error, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Ran("pkexec")) << "nobody is asked to approve a program that is not there";

  // With no pkexec in the system bin folder, elevation-required is returned and the detail names
  // pkexec.
  env_.Set("QUILLAR_SYSTEM_BIN_DIR", temp_.path() + "/empty");
  const auto no_pkexec = Run(L"runas", program(), {"/very_silent"});
  EXPECT_EQ(no_pkexec.error, ERROR_ELEVATION_REQUIRED);
  EXPECT_LE(no_pkexec.instance, 32);
  EXPECT_NE(no_pkexec.detail.find("pkexec"), std::string::npos);
  EXPECT_FALSE(Ran("program"));
}

TEST_F(ShellTest, AsRootAnElevationStartsTheProgramDirectly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // nullopt lifts the forced-unprivileged override, so the real root user id counts.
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
  // A PKEXEC_UID of 65534 names the desktop user. Both xdg-open and an opened program run under
  // that id. This works because SetUp made the temporary folder 0755 and records 0777.
  env_.Set("PKEXEC_UID", "65534");
  EXPECT_TRUE(Run(L"open", "https://www.quillar.test/thankyou.htm").started());
  ASSERT_TRUE(Received("xdg-open").has_value());
  EXPECT_TRUE(Who("xdg-open").starts_with("65534\n")) << Who("xdg-open");

  const auto program_result = Run(L"open", program(), {"--installmode"}, true);
  ASSERT_TRUE(program_result.started()) << program_result.detail;
  EXPECT_EQ(program_result.process->Wait(10000), 0);
  EXPECT_TRUE(Who("program").starts_with("65534\n")) << Who("program");
}

TEST_F(ShellTest, AsRootInRootsOwnSessionWhatIsOpenedRunsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  SetElevatedForTesting(std::nullopt);
  // Root's own display: a root socket in a root-owned sticky socket folder of the test's own.
  const std::string sockets = temp_.path() + "/X11";
  ASSERT_TRUE(testing_support::MakeDisplaySocket(sockets, "97", 0));
  env_.Set("QUILLAR_X11_SOCKET_DIR", sockets);
  env_.Set("DISPLAY", ":97");
  EXPECT_TRUE(Run(L"open", "https://www.quillar.test/thankyou.htm").started());
  ASSERT_TRUE(Received("xdg-open").has_value());
  EXPECT_TRUE(Who("xdg-open").starts_with("0\n")) << Who("xdg-open");
}

TEST_F(ShellTest, AnElevatedStartRunsExactlyTheSealedBytes) {
  const std::string installer = temp_.path() + "/Downloads/quillar-full-installer";
  std::filesystem::create_directories(temp_.path() + "/Downloads");
  Install(installer, std::string("#!/bin/sh\nSTUB_NAME=verified\n") + kRecord + "exit 0\n");
  std::string md5;
  int error = 0;
  // The expected digest is the first 32 characters of md5sum's output, which is the hex digest.
  ASSERT_EQ(RunAndCapture({.argv = {"md5sum", installer}}, &md5, &error), 0);
  md5 = md5.substr(0, 32);
  std::string why;
  std::shared_ptr<const SealedProgram> sealed = SealedProgram::Seal(installer, md5, &why);
  ASSERT_NE(sealed, nullptr) << why;
  // Another program of the user replaces the download after it was verified.
  Install(installer, std::string("#!/bin/sh\nSTUB_NAME=replacement\n") + kRecord + "exit 0\n");

  for (const char* elevation : {"pkexec", "none"}) {
    SCOPED_TRACE(elevation);
    std::filesystem::remove_all(records());
    std::filesystem::create_directories(records());
    env_.Set("QUILLAR_ELEVATION", elevation);
    ShellExecuteRequest request;
    request.verb = L"runas";
    request.file = W(installer);
    request.parameters = {L"/very_silent"};
    request.keep_process = true;
    request.sealed_program = sealed;
    const auto result = ShellExecute(request);
    ASSERT_TRUE(result.started()) << result.detail;
    EXPECT_EQ(result.process->Wait(10000), 0);
    EXPECT_EQ(Received("verified"), std::vector<std::string>{"/very_silent"});
    EXPECT_FALSE(Ran("replacement"));
    if (std::string(elevation) == "pkexec") {
      // A path into our own /proc entry would name another process's file once we had ended
      // during the prompt and our pid had been reused: pkexec is handed none.
      const auto handed = Received("pkexec");
      ASSERT_TRUE(handed.has_value());
      const std::string ours = "/proc/" + std::to_string(getpid()) + "/";
      for (const auto& argument : *handed) EXPECT_FALSE(argument.starts_with(ours)) << argument;
      // The program is named through /proc/self/fd/0, a path that resolves within whichever
      // process opens it, and never through our own pid.
      EXPECT_NE(std::find(handed->begin(), handed->end(), "/proc/self/fd/0"), handed->end());
    }
  }
  // The sealed bytes cannot be changed through their path either.
  const int fd = ::open(("/proc/self/fd/" + std::to_string(sealed->descriptor())).c_str(), O_WRONLY);
  if (fd >= 0) {
    EXPECT_LT(::write(fd, "x", 1), 0);
    ::close(fd);
  }
  EXPECT_TRUE(sealed->Verify(&why)) << why;

  // A copy that does not match the expected digest is refused, as is a digest that is none.
  EXPECT_EQ(SealedProgram::Seal(installer, md5, &why), nullptr);
  EXPECT_NE(why.find("not the expected " + md5), std::string::npos) << why;
  EXPECT_EQ(SealedProgram::Seal(installer, "d41d8cd98f00b204e9800998ecf8427", &why), nullptr);
  // A path that does not exist cannot be sealed.
  EXPECT_EQ(SealedProgram::Seal(temp_.path() + "/missing", md5, &why), nullptr);
}

TEST_F(ShellTest, TheSealedProgramFindsItsOwnBytesAtProcSelfExe) {
  // A full installer reads its appended payload from its own file: cp copies "itself".
  std::string md5;
  int error = 0;
  ASSERT_EQ(RunAndCapture({.argv = {"md5sum", "/bin/cp"}}, &md5, &error), 0);
  std::string why;
  std::shared_ptr<const SealedProgram> sealed = SealedProgram::Seal("/bin/cp", md5.substr(0, 32), &why);
  ASSERT_NE(sealed, nullptr) << why;
  env_.Set("QUILLAR_ELEVATION", "none");
  ShellExecuteRequest request;
  request.verb = L"runas";
  request.file = L"/bin/cp";
  // cp copies /proc/self/exe to records. The copy equals /bin/cp only if the started process runs
  // from the sealed bytes.
  request.parameters = {L"/proc/self/exe", W(records() + "/itself")};
  request.keep_process = true;
  request.sealed_program = sealed;
  const auto result = ShellExecute(request);
  ASSERT_TRUE(result.started()) << result.detail;
  EXPECT_EQ(result.process->Wait(10000), 0);
  EXPECT_EQ(ReadFileText(records() + "/itself"), ReadFileText("/bin/cp"));
}

TEST_F(ShellTest, AsRootWithoutADesktopUserNothingIsOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  SetElevatedForTesting(std::nullopt);
  // With DISPLAY cleared and no graphical session found, root has no user to open things for. Both
  // the address and the program are refused with access-denied.
  env_.Set("DISPLAY", std::nullopt);
  if (FindDesktopUser()) GTEST_SKIP() << "this machine has a graphical session of a user";
  const auto result = Run(L"open", "https://www.quillar.test/");
  EXPECT_EQ(result.instance, SE_ERR_ACCESSDENIED);
  EXPECT_NE(result.detail.find("no desktop user"), std::string::npos) << result.detail;
  EXPECT_FALSE(Run(L"open", program()).started());
  // The pause gives a wrongly started detached stub time to write its record before Ran looks for
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Ran("xdg-open"));
  EXPECT_FALSE(Ran("program"));
}

}  // namespace
}  // namespace platform
