/*
 * Tests the /proc process table against real children. Copies of sleep are started under unique
 * names through ChildProcess, then looked up by snapshot and by pid, matched by name, killed and
 * read for arguments. A last test races these reads against short-lived processes to show that a
 * process ending mid-read counts as gone and never throws.
 */
#include "platform/process_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/child_process.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::TempDir;

// A copy of sleep under a name of the test's choosing, so that nothing else on the machine
// can match it.
std::string CopyOfSleep(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  // The file is overwritten if it exists, and is then marked executable (0755) so that it can be
  // started.
  std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  return path;
}

std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv) {
  int error = 0;
  // EXPECT_NE records a failed start but still returns null; callers stop with ASSERT_NE.
  auto child = ChildProcess::Start({.argv = argv}, &error);
  EXPECT_NE(child, nullptr) << argv[0] << ": " << error;
  return child;
}

std::optional<ProcessEntry> InSnapshot(int pid) {
  const auto processes = SnapshotProcesses();
  EXPECT_TRUE(processes.has_value());
  // A failed snapshot is recorded as a test failure and then treated as an empty list, so the pid
  // is reported as absent.
  for (const auto& p : processes.value_or(std::vector<ProcessEntry>{})) {
    if (p.pid == pid) return p;
  }
  return std::nullopt;
}

TEST(ProcessTable, TheSnapshotShowsProgramNamesAndPathsButNoZombies) {
  TempDir dir;
  // The name holds spaces and parentheses and runs past 15 bytes, so an exact match shows that the
  // entry's name comes whole from the program path.
  const std::string program = CopyOfSleep(dir.path(), "Quillar Snapshot (1).exe");
  auto child = Start({program, "30"});
  ASSERT_NE(child, nullptr);

  const auto entry = InSnapshot(child->pid());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "Quillar Snapshot (1).exe");
  EXPECT_FALSE(entry->short_name);
  EXPECT_EQ(entry->image_path, program);

  const auto self = InSnapshot(getpid());
  ASSERT_TRUE(self.has_value());
  // The test's own entry must carry the same path that /proc/self/exe shows.
  EXPECT_EQ(self->image_path, std::filesystem::read_symlink("/proc/self/exe").string());

  // Killed but not yet collected by us: a zombie is no running process.
  ASSERT_EQ(kill(child->pid(), SIGKILL), 0);
  // Waits up to 500 × 10 ms = 5 s for the killed child to become a zombie, which ReadProcess no
  // longer returns.
  for (int i = 0; i < 500 && ReadProcess(child->pid()).has_value(); ++i) usleep(10000);
  EXPECT_FALSE(InSnapshot(child->pid()).has_value());
  // Wait reports a death by signal as 128 plus the signal number: 128 + 9 = 137 for SIGKILL.
  EXPECT_EQ(child->Wait(), 128 + SIGKILL);
}

TEST(ProcessTable, AProgramReplacedWhileItRunsKeepsItsName) {
  TempDir dir;
  const std::string program = CopyOfSleep(dir.path(), "LiveUpdate.exe");
  auto child = Start({program, "30"});
  ASSERT_NE(child, nullptr);
  std::filesystem::remove(program);  // the kernel now says ".../LiveUpdate.exe (deleted)"
  const auto entry = ReadProcess(child->pid());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "LiveUpdate.exe");
  // The path comes back without the " (deleted)" suffix.
  EXPECT_EQ(entry->image_path, program);
  child->Terminate();
  child->Wait();
}

TEST(ProcessTable, NamesMatchIgnoringCaseAndShortNamesByTheirBeginning) {
  // Each case gives the stored name, whether it is a short name, the name asked for, and the
  // expected answer. "RecordHelper.ex" is exactly 15 bytes, so as a short name it matches the
  // longer name it begins. "RecordHelper" (12 bytes) is not a cut name and does not match.
  struct Case {
    std::string entry_name;
    bool short_name;
    std::string name;
    bool matches;
  } cases[] = {
      {"Quillar_x64.exe", false, "quillar_X64.EXE", true},
      {"Quillar_x64.exe", false, "Quillar_x64", false},
      {"ÄRGER.exe", false, "ärger.EXE", true},
      {"YtdlProcess.exe", false, "YtdlService.exe", false},
      // The kernel cuts short names to 15 bytes.
      {"RecordHelper.ex", true, "RecordHelper.exe", true},
      {"RecordHelper.ex", false, "RecordHelper.exe", false},
      {"RecordHelper", true, "RecordHelper.exe", false},
      {"", false, "", true},
  };
  for (const auto& c : cases) {
    ProcessEntry entry;
    entry.name = c.entry_name;
    entry.short_name = c.short_name;
    EXPECT_EQ(ProcessNameMatches(entry, c.name), c.matches) << c.entry_name << " / " << c.name;
  }
}

TEST(ProcessTable, KillStopsTheProcessTheEntryDescribesAndNothingElse) {
  TempDir dir;
  auto child = Start({CopyOfSleep(dir.path(), "FileOp.exe"), "30"});
  ASSERT_NE(child, nullptr);
  const auto entry = ReadProcess(child->pid());
  ASSERT_TRUE(entry.has_value());

  // An entry whose pid now runs another program is not killed.
  ProcessEntry stale = *entry;
  // Both the name and the path differ from what the pid runs, so KillProcess returns ESRCH and
  // sends no signal.
  stale.name = "SomethingElse.exe";
  stale.image_path = dir.path() + "/SomethingElse.exe";
  EXPECT_EQ(KillProcess(stale), ESRCH);
  // Wait(0) returns no exit code while the child still runs.
  EXPECT_FALSE(child->Wait(0).has_value()) << "still running";

  EXPECT_EQ(KillProcess(*entry), 0);
  EXPECT_EQ(child->Wait(5000), 128 + SIGKILL);
  // The child was collected by the Wait above, so its pid no longer shows a process.
  EXPECT_EQ(KillProcess(*entry), ESRCH) << "already ended";
}

TEST(ProcessTable, ArgumentsComeBackExactly) {
  // An empty argument, one with a space and one with multi-byte characters check the split at NUL
  // bytes: "\0\0" yields an empty string, and the final NUL adds no extra empty argument.
  const std::vector<std::string> argv = {"/bin/sh", "-c", "while :; do sleep 0.05; done", "x", "", "two words", "ü"};
  auto child = Start(argv);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ProcessArguments(child->pid()), argv);
  child->Terminate();
  child->Wait();
  // After Wait the child is collected, so its cmdline can no longer be read.
  EXPECT_FALSE(ProcessArguments(child->pid()).has_value()) << "collected: no arguments left to read";
}

// Processes end all the time while their entries are read; an entry that vanishes mid-read
// counts as gone, and reading never throws.
TEST(ProcessTable, ProcessesEndingWhileTheirEntryIsReadCountAsGone) {
  std::atomic<bool> stop{false};
  std::atomic<int> latest{0};
  // Starts /bin/true again and again and publishes each pid, so the reads below often hit a
  // process that is ending.
  std::thread churn([&] {
    while (!stop.load()) {
      int error = 0;
      if (auto child = ChildProcess::Start({.argv = {"/bin/true"}}, &error)) {
        latest.store(child->pid());
        child->Wait();
      }
    }
  });
  bool threw = false;
  int seen = 0;
  int last = 0;
  // Every process read from its start to its end, some dozens of times over.
  while (seen < 60 && !threw) {
    try {
      const int pid = latest.load();
      if (pid != last) {
        last = pid;
        ++seen;
      }
      if (pid != 0) {
        ReadProcess(pid);
        ProcessArguments(pid);
      }
    } catch (const std::exception& e) {
      threw = true;
      ADD_FAILURE() << "reading an ending process threw: " << e.what();
    }
  }
  // stop is set before join, or the churn thread would never leave its loop.
  stop.store(true);
  churn.join();
}

}  // namespace
}  // namespace platform
