/*
 * Exercises the process helpers against real child processes and the platform's testing hooks.
 * ProcessUtilsTest copies /bin/sleep, under a pid-tagged name, into an installed-style folder and
 * into another folder, launches copies that sleep 30 seconds, and stops every launched copy in
 * TearDown. Tests that need a second user either fork into uid 65534 through AsNobody or pick a
 * process owned by someone else from /proc status lines, and they skip when the current privileges
 * rule the scenario out. The privilege tests swap elevation and the power object through the
 * ForTesting setters and restore them with nullopt/nullptr. RunAsShellUserTest runs a shell script
 * that records who it ran as, then waits for its output file.
 */
#include "util/process_utils.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/privileges.h"
#include "platform/process_table.h"
#include "platform/system_power.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace util {
namespace {

using testing_support::LogCapture;
using testing_support::ReadFileText;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Widens with the same ANSI code page the code under test uses to narrow names back, so names
// round-trip to the same bytes.
std::wstring W(const std::string& text) { return platform::NarrowToWide(text, platform::CodePage::kAnsi); }

// Copies of sleep under one program name, started from two folders. The name carries our pid
// so that no other process on the machine (another test binary included) can match it.
class ProcessUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0755 gives other users read and traverse rights on the temporary folder.
    chmod(temp_.path().c_str(), 0755);
    name_ = "Quillar_" + std::to_string(getpid()) + "_x64.exe";
    for (const char* folder : {"/Corvanta/Quillar", "/Elsewhere"}) {
      std::filesystem::create_directories(temp_.path() + folder);
      // The copy behaves as sleep, but its program file is named name_, which is what the process
      // table shows.
      std::filesystem::copy_file("/bin/sleep", temp_.path() + folder + "/" + name_);
    }
  }
  void TearDown() override {
    // Wait after Terminate reaps each child, including those the test already killed.
    for (auto& child : children_) {
      child->Terminate();
      child->Wait();
    }
  }

  std::string installed() const { return temp_.path() + "/Corvanta/Quillar"; }
  std::string elsewhere() const { return temp_.path() + "/Elsewhere"; }

  platform::ChildProcess* Launch(const std::string& folder) {
    int error = 0;
    // "30" keeps each copy alive for 30 seconds, longer than any test here needs.
    auto child = platform::ChildProcess::Start({.argv = {folder + "/" + name_, "30"}}, &error);
    EXPECT_NE(child, nullptr) << error;
    children_.push_back(std::move(child));
    return children_.back().get();
  }

  // A zero-timeout Wait that yields no exit status means the child is still running.
  static bool Running(platform::ChildProcess* child) { return !child->Wait(0).has_value(); }

  TempDir temp_;
  std::string name_;
  std::vector<std::unique_ptr<platform::ChildProcess>> children_;
};

TEST_F(ProcessUtilsTest, FindingAProgramByNameAndFolder) {
  // Before any launch, the pid-tagged name matches nothing.
  EXPECT_FALSE(FindProcessByName(W(name_)));
  Launch(installed());
  std::string upper = name_;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(FindProcessByName(W(upper))) << "names compare ignoring case";
  // A filter that is a prefix of the program's path matches, because the filter is a substring
  // search.
  EXPECT_TRUE(FindProcessByName(W(name_), W(installed()).c_str()));
  EXPECT_FALSE(FindProcessByName(W(name_), W(elsewhere()).c_str()));
  EXPECT_FALSE(FindProcessByName(W(name_), W(temp_.path() + "/corvanta").c_str())) << "the filter is case-sensitive";
  // The whole name must match, so name_ plus ".old" finds nothing even though name_ is running.
  EXPECT_FALSE(FindProcessByName(W(name_ + ".old")));
}

TEST_F(ProcessUtilsTest, ANameThatMatchesNothingIsNoFailureAndNoLogLine) {
  LogCapture log;
  EXPECT_TRUE(KillProcessByName(W(name_)));
  // An empty name is expected to match nothing as well, and so to succeed without logging.
  EXPECT_TRUE(KillProcessByName(L""));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ProcessUtilsTest, ThePathFilterSparesTheSameProgramStartedElsewhere) {
  auto* outside = Launch(elsewhere());
  // The filter rules out the only running copy, so the call finds nothing, returns true, and
  // leaves it alone.
  EXPECT_TRUE(KillProcessByName(W(name_), W(installed()).c_str()));
  EXPECT_TRUE(Running(outside));
  auto* inside = Launch(installed());
  EXPECT_TRUE(KillProcessByName(W(name_), W(installed()).c_str()));
  // The test expects 128 + 9, the status of a child ended by signal 9.
  EXPECT_EQ(inside->Wait(5000), 128 + 9);
  EXPECT_TRUE(Running(outside));
}

TEST_F(ProcessUtilsTest, EachCallStopsOnlyTheFirstMatch) {
  auto* first = Launch(installed());
  auto* second = Launch(elsewhere());
  LogCapture log;
  // With two copies running, one call stops exactly one of them.
  EXPECT_TRUE(KillProcessByName(W(name_)));
  // The process list is walked in pid order, so the one started first goes first.
  EXPECT_EQ(first->Wait(5000), 128 + 9);
  EXPECT_TRUE(Running(second));
  // The second copy is still found, so a caller that must stop every copy has to call again.
  EXPECT_TRUE(FindProcessByName(W(name_)));
  EXPECT_TRUE(KillProcessByName(W(name_)));
  EXPECT_EQ(second->Wait(5000), 128 + 9);
  EXPECT_FALSE(FindProcessByName(W(name_))) << "stopped processes are not found again";
  EXPECT_TRUE(log.Lines().empty());
}

// Runs the check as "nobody", who can neither read the path of root's processes nor stop them,
// and returns what it reports.
std::string AsNobody(const std::function<std::string()>& check) {
  int fds[2];
  // The pipe carries the child's report back, because the check runs in a separate process.
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report = "could not become nobody";
    // setgroups and setgid must come before setuid, because once the uid is dropped the process
    // can no longer change its groups. If any step fails, the default report is sent instead.
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) report = check();
    const ssize_t written = write(fds[1], report.data(), report.size());
    // _exit leaves the child without running the parent's exit handlers or test-framework teardown
    // a second time.
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  // The parent closes its write end so that read sees end-of-file once the child exits.
  close(fds[1]);
  std::string report;
  char buffer[512];
  // Reads until end-of-file and collects the report in pieces of up to 512 bytes.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  // Reaps the child so no zombie is left behind.
  waitpid(pid, nullptr, 0);
  return report;
}

// A failed stop logs the code Windows gives for it: 5 (access denied), not the errno (1).
TEST_F(ProcessUtilsTest, AProcessWhosePathCannotBeReadCountsAndAFailedStopIsLogged) {
  if (geteuid() != 0) GTEST_SKIP() << "a process whose path we cannot read needs another user: run as root";
  auto* root_owned = Launch(installed());
  const std::string name = name_;
  const std::string filter = elsewhere();
  const std::string report = AsNobody([&] {
    // The filter names the other folder, but nobody cannot read the path of root's process, so the
    // filter is skipped and the process still counts as found.
    std::string r = FindProcessByName(W(name), W(filter).c_str()) ? "found" : "not found";
    LogCapture log;
    r += KillProcessByName(W(name), W(filter).c_str()) ? " killed" : " not killed";
    for (const auto& line : log.Lines()) r += "|" + line;
    return r;
  });
  // Expects one run: found, not stopped, and exactly one log line carrying code 5.
  EXPECT_EQ(report, "found not killed|Kill process error: 5 ,process name: " + name_ + " \n");
  // The failed stop left root's process running.
  EXPECT_TRUE(Running(root_owned));
}

// The value of a "Name:" line of /proc/PID/status, empty when there is none.
std::string StatusLine(int pid, const std::string& name) {
  // pid 0 selects /proc/self, the test's own status.
  std::istringstream in(ReadFileText("/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
  }
  return "";
}

// Whether the process's real and saved user ids both differ from ours, so that it is not ours
// to stop (the rule kill(2) applies to an unprivileged sender).
bool OwnedByAnotherUser(int pid) {
  std::istringstream ids(StatusLine(pid, "Uid"));
  uid_t real = 0, effective = 0, saved = 0;
  // A status line that cannot be parsed counts as ours, so that process is never chosen.
  if (!(ids >> real >> effective >> saved)) return false;
  // Our real and effective ids are compared with the process's real and saved ids. Any match makes
  // it ours.
  for (uid_t ours : {getuid(), geteuid()}) {
    if (real == ours || saved == ours) return false;
  }
  return true;
}

// Without root, the process to fail on is one of another user (the first such, pid 1 on most
// machines) whose name no process of ours shares, so the call cannot stop anything of ours.
TEST(ProcessUtils, AFailedStopOfAnotherUsersProcessLogsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "as root every process may be stopped; the test above covers root";
  // CapEff is hexadecimal. The leading "0" makes a missing line parse as 0 instead of throwing.
  const unsigned long long capabilities = std::stoull("0" + StatusLine(0, "CapEff"), nullptr, 16);
  if (capabilities & (1ull << 5)) GTEST_SKIP() << "this process may stop any process (CAP_KILL)";
  const auto processes = platform::SnapshotProcesses();
  ASSERT_TRUE(processes.has_value());
  std::optional<std::string> victim;
  // KillProcessByName stops the first match in snapshot order, so the chosen name must belong to
  // no process of ours. Otherwise the call could stop one of ours instead of failing.
  for (const auto& entry : *processes) {
    if (!OwnedByAnotherUser(entry.pid)) continue;
    bool only_others = true;
    for (const auto& other : *processes) {
      if (platform::ProcessNameMatches(other, entry.name) && !OwnedByAnotherUser(other.pid)) only_others = false;
    }
    if (only_others) {
      victim = entry.name;
      break;
    }
  }
  if (!victim) GTEST_SKIP() << "no process of another user to try";
  LogCapture log;
  // Expected to fail, with a single log line carrying code 5.
  EXPECT_FALSE(KillProcessByName(W(*victim)));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Kill process error: 5 ,process name: " + *victim + " \n"}));
}

TEST(ProcessPrivileges, AdministratorAndVersionFollowTheProfile) {
  for (bool elevated : {false, true}) {
    // Both helpers must follow the elevation override in each state.
    platform::SetElevatedForTesting(elevated);
    EXPECT_EQ(IsUserAdmin(), elevated);
    EXPECT_EQ(EnableShutdownPrivilege(), elevated);
  }
  // Clearing the override brings back real detection, which the test expects to equal being root.
  platform::SetElevatedForTesting(std::nullopt);
  EXPECT_EQ(IsUserAdmin(), geteuid() == 0);

  ScopedEnv env;
  // Only the 5.x entry lies below major version 6; 6.0 is the first that counts.
  const std::pair<const char*, bool> versions[] = {
      {"5.1.2600", false}, {"6.0.6000", true}, {"6.1.7601", true}, {"10.0.19045", true}};
  for (const auto& [version, later] : versions) {
    // The test expects IsVistaOrLater to follow the version given in this variable.
    env.Set("QUILLAR_OS_VERSION", version);
    EXPECT_EQ(IsVistaOrLater(), later) << version;
  }
}

TEST(ProcessPrivileges, RestartLogsAndAsksForTheRestartInEveryCase) {
  // Counts reboot requests instead of restarting the machine.
  struct Fake : platform::SystemPower {
    int reboots = 0;
    bool Reboot() override {
      ++reboots;
      return true;
    }
  };
  struct Case {
    bool elevated;
    std::vector<std::string> lines;
  } cases[] = {
      {true, {"Do Restart ..."}},
      {false, {"Do Restart ...", "Get privilege fail !"}},
  };
  for (const auto& c : cases) {
    Fake fake;
    platform::SetSystemPowerForTesting(&fake);
    platform::SetElevatedForTesting(c.elevated);
    {
      LogCapture log;
      RestartWindows();
      EXPECT_EQ(log.Lines(), c.lines);
    }
    // Both overrides are cleared while fake is still alive, so no pointer to it outlives the loop
    // iteration.
    platform::SetSystemPowerForTesting(nullptr);
    platform::SetElevatedForTesting(std::nullopt);
    // Exactly one reboot is requested, even in the unelevated case.
    EXPECT_EQ(fake.reboots, 1);
  }
}

// A program that writes its user id, HOME, USER and arguments into the file named by its first
// argument once it runs.
class RunAsShellUserTest : public ::testing::Test {
 protected:
  // The script writes to a .tmp file and then renames it, so Await never reads a half-written
  // output.
  void SetUp() override {
    // 0777 lets a program running as another user write its output file here.
    chmod(temp_.path().c_str(), 0777);
    program_ = temp_.path() + "/Quillar_x64.exe";
    WriteFileText(program_,
                  "#!/bin/sh\nout=$1; shift\n"
                  "{ id -u; echo \"$HOME|$USER|$(pwd)\"; printf '%s|' \"$@\"; } > \"$out.tmp\"\n"
                  "mv \"$out.tmp\" \"$out\"\n");
    chmod(program_.c_str(), 0755);
    // Clears any inherited PKEXEC_UID and SUDO_UID, so only the tests that set them name a user.
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) env_.Set(name, std::nullopt);
    // A socket folder and a loginctl of the test's own (none): never the machine's.
    env_.Set("QUILLAR_X11_SOCKET_DIR", temp_.path() + "/X11");
    env_.Set("QUILLAR_SYSTEM_BIN_DIR", temp_.path() + "/no-programs");
  }
  void TearDown() override { platform::SetElevatedForTesting(std::nullopt); }

  // Root's own display :97: a root socket in a root-owned sticky socket folder.
  void RootsOwnDisplay() {
    const std::string sockets = temp_.path() + "/X11";
    // The 0 makes the socket root-owned, which is what root's own display needs.
    ASSERT_TRUE(testing_support::MakeDisplaySocket(sockets, "97", 0));
    env_.Set("DISPLAY", ":97");
  }

  std::string Await(const std::string& path) {
    // Polls up to 1000 times at 10 ms, about 10 seconds. If the file never appears, it reads
    // whatever ReadFileText gives.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFileText(path);
  }

  TempDir temp_;
  ScopedEnv env_;
  std::string program_;
};

TEST_F(RunAsShellUserTest, WithoutAdministratorRightsTheShellOpensTheProgram) {
  platform::SetElevatedForTesting(false);
  const std::string out = temp_.path() + "/out";
  // "a b" must reach the program as one argument, and it shows up as "a b|" in the output.
  EXPECT_TRUE(RunAsShellUser(W(program_), {W(out), L"--installmode", L"--runapp", L"a b"}, W(temp_.path()), 1));
  const std::string user = getenv("USER") ? getenv("USER") : "";
  EXPECT_EQ(Await(out), std::to_string(getuid()) + "\n" + getenv("HOME") + "|" + user + "|" + temp_.path() +
                            "\n--installmode|--runapp|a b|");
  // A file that does not exist reports false on the shell path.
  EXPECT_FALSE(RunAsShellUser(W(temp_.path() + "/missing.exe"), {}, W(temp_.path()), 1));
}

TEST_F(RunAsShellUserTest, AsRootTheProgramRunsAsTheDesktopUser) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to the desktop user needs root";
  // The user named by PKEXEC_UID is expected to be used: uid 65534 with HOME /nonexistent and USER
  // nobody.
  env_.Set("PKEXEC_UID", "65534");
  const std::string out = temp_.path() + "/out";
  EXPECT_TRUE(RunAsShellUser(W(program_), {W(out), L"--installmode"}, W(temp_.path()), 1));
  EXPECT_EQ(Await(out), "65534\n/nonexistent|nobody|" + temp_.path() + "\n--installmode|");
}

TEST_F(RunAsShellUserTest, InRootsOwnSessionTheApplicationStartsAsRootButNeverBesideAnotherDesktopUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  RootsOwnDisplay();
  const std::string out = temp_.path() + "/out";
  EXPECT_TRUE(RunAsShellUser(W(program_), {W(out), L"--installmode"}, W(temp_.path()), 1));
  // The first line is the uid. "0" means the program ran as root.
  EXPECT_EQ(Await(out).substr(0, 2), "0\n");

  // pkexec says who asked: that user, even on root's display.
  env_.Set("PKEXEC_UID", "65534");
  const std::string as_user = temp_.path() + "/as-user";
  EXPECT_TRUE(RunAsShellUser(W(program_), {W(as_user)}, W(temp_.path()), 1));
  EXPECT_EQ(Await(as_user).substr(0, 6), "65534\n");
}

TEST_F(RunAsShellUserTest, AsRootWithoutADesktopUserNothingStarts) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // No socket exists for :97 here, so no display user can be derived.
  env_.Set("DISPLAY", ":97");  // its socket is missing: not root's display either
  const std::string out = temp_.path() + "/out";
  LogCapture log;
  EXPECT_FALSE(RunAsShellUser(W(program_), {W(out)}, W(temp_.path()), 1));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no desktop user"), std::string::npos) << lines[0];
  // Gives a wrongly started program time to write its file before checking that none exists.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace util
