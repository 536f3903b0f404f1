/*
 * Runs real programs through ChildProcess and checks what they report back: arguments passed
 * without a shell, exit codes and start errors, timed waits and killing, environment and input,
 * detached grandchildren and descriptor isolation. As root, it also checks the drop to the nobody
 * user: session, output, environment, keyring and umask. Most tests go through RunTool, which runs
 * a program to its end and returns the captured output.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <linux/keyctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <cstring>
#include <chrono>
#include <thread>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// A start failure becomes a test failure showing the errno text, and *code then gets -1.
std::string RunTool(ChildProcessOptions options, int* code = nullptr) {
  std::string output;
  int error = 0;
  auto exit = RunAndCapture(options, &output, &error);
  EXPECT_TRUE(exit.has_value()) << "start failed: " << std::strerror(error);
  if (code != nullptr) *code = exit.value_or(-1);
  return output;
}

TEST(ChildProcess, ArgumentsReachTheProgramUntouched) {
  // Every character a shell would interpret arrives as it is: no shell is involved.
  const std::string tricky = "a b \"c\" 'd' $(rm -rf /) `id` ; | & > < * ?";
  // printf repeats its format for each argument, so the three arguments give tricky|, an empty
  // field and x|. The empty string survives as an argv entry of its own.
  EXPECT_EQ(RunTool({.argv = {"printf", "%s|", tricky, "", "x"}}), tricky + "||x|");
}

TEST(ChildProcess, ExitCodesAndStartFailures) {
  int code = -1;
  RunTool({.argv = {"sh", "-c", "exit 7"}}, &code);
  EXPECT_EQ(code, 7);

  TempDir dir;
  WriteFileText(dir.path() + "/not-executable", "#!/bin/sh\n");
  struct Case {
    std::string program;
    int error;
  } cases[] = {
      {dir.path() + "/missing", ENOENT},
      {"quillar-no-such-program-on-path", ENOENT},
      {dir.path() + "/not-executable", EACCES},
  };
  // Each case fails inside the forked child, and Start learns the errno through the report pipe. A
  // missing path and an unknown name both give ENOENT, and the written script is expected to be
  // refused with EACCES.
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_EQ(ChildProcess::Start({.argv = {c.program}}, &error), nullptr) << c.program;
    EXPECT_EQ(error, c.error) << c.program;
  }
  int error = 0;
  // An empty argv is refused before anything is forked.
  EXPECT_EQ(ChildProcess::Start({}, &error), nullptr);
  EXPECT_EQ(error, EINVAL);
}

TEST(ChildProcess, WaitWithALimitThenTerminate) {
  int error = 0;
  auto child = ChildProcess::Start({.argv = {"sleep", "30"}}, &error);
  ASSERT_NE(child, nullptr);
  // With a limit, Wait polls with WNOHANG, so after 50 ms sleep 30 is still running and nullopt
  // comes back.
  EXPECT_FALSE(child->Wait(50).has_value());
  EXPECT_TRUE(child->Terminate());
  // SIGKILL is signal 9, so the code is 128 + 9 = 137. The code is then recorded, which makes
  // Terminate return false.
  EXPECT_EQ(child->Wait(), 128 + 9);
  EXPECT_FALSE(child->Terminate());  // already ended
}

TEST(ChildProcess, EnvironmentWorkingFolderAndInput) {
  TempDir dir;
  // Set in our environment so the child's copy starts with it, then removed from that copy by the
  // nullopt change. The ${...-unset} expansion prints unset only when the variable is absent.
  setenv("QUILLAR_CHILD_REMOVED", "present", 1);
  ChildProcessOptions options{.argv = {"sh", "-c", "pwd; echo \"$QUILLAR_CHILD_SET|${QUILLAR_CHILD_REMOVED-unset}\"; cat"},
                              .working_directory = dir.path(),
                              .environment_changes = {{"QUILLAR_CHILD_SET", "value with spaces"},
                                                      {"QUILLAR_CHILD_REMOVED", std::nullopt}},
                              .stdin_data = std::string(200000, 'z')};
  // 200000 bytes is more than Linux's default 64 KiB pipe buffer, so stdin has to be fed while
  // cat's echo of it is being read, or both sides would block.
  const std::string out = RunTool(options);
  unsetenv("QUILLAR_CHILD_REMOVED");
  EXPECT_EQ(out, dir.path() + "\nvalue with spaces|unset\n" + std::string(200000, 'z'));
}

TEST(ChildProcess, InputIgnoredByTheChildDoesNotHurtUs) {
  int code = -1;
  // true exits without reading its 1 MiB (1 << 20 bytes) of input, so the writer thread's write
  // hits a broken pipe. The test passes only if that does not end this process and the exit code
  // is still 0.
  ChildProcessOptions options{.argv = {"true"}, .stdin_data = std::string(1 << 20, 'x')};
  RunTool(options, &code);
  EXPECT_EQ(code, 0);
}

TEST(ChildProcess, DetachedProgramsAreNotOurChildren) {
  TempDir dir;
  const std::string marker = dir.path() + "/pid";
  int error = 0;
  // The shell writes its own pid to a temporary file and renames it, so the poll never reads a
  // half-written file. Being detached, the shell runs in a grandchild, and pid() must name that
  // grandchild.
  auto child = ChildProcess::Start(
      {.argv = {"sh", "-c", "echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", marker}, .detached = true}, &error);
  ASSERT_NE(child, nullptr) << std::strerror(error);
  // Polls for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && access(marker.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFileText(marker), std::to_string(child->pid()) + "\n");
  // A detached program is not our child: Wait gives nullopt at once and Terminate refuses it.
  EXPECT_FALSE(child->Wait(10).has_value());
  EXPECT_FALSE(child->Terminate());
}

TEST(ChildProcess, RunAsAnotherUserDropsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  int code = -1;
  // 65534 is given here as both uid and gid. The check below looks for a line that is exactly 0,
  // which would appear if the group, or a group list of root alone, survived.
  const std::string out = RunTool({.argv = {"sh", "-c", "id -u; id -g; id -G"}, .run_as = UserIdentity{65534, 65534, "nobody"}}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.substr(0, out.find('\n')), "65534");
  EXPECT_EQ(out.find("\n0\n"), std::string::npos) << out;  // no group of root left
}

// The child's own descriptors and what they point to, from "ls -l /proc/self/fd" run as the
// program itself (a shell would add descriptors of its own), without the one ls lists with.
std::map<int, std::string> ChildDescriptors(const std::string& listing) {
  std::map<int, std::string> fds;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    const auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    // A listing line ends in "N -> target", e.g. "lr-x------ ... 0 -> /dev/null".
    const std::string target = line.substr(arrow + 4);
    if (target.starts_with("/proc/")) continue;
    const std::string left = line.substr(0, arrow);
    // The descriptor number is the last space-separated word before the arrow.
    fds[std::stoi(left.substr(left.find_last_of(' ') + 1))] = target;
  }
  return fds;
}

// Polls for up to 1000 × 10 ms = 10 s, then reads the file whether or not it appeared.
std::string AwaitFile(const std::string& path) {
  for (int i = 0; i < 1000 && access(path.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadFileText(path);
}

TEST(ChildProcess, AChildReceivesNoDescriptorButTheStandardOnes) {
  TempDir dir;
  // Opened the way a careless caller would: without close-on-exec.
  const std::string marker = dir.path() + "/root-only-file";
  WriteFileText(marker, "secret");
  // leaked and both pipe ends stay open here without close-on-exec through both runs. A listing of
  // only 0, 1 and 2 therefore shows that Start kept them from the child.
  const int leaked = ::open(marker.c_str(), O_RDWR);
  ASSERT_GE(leaked, 0);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);

  // ls runs directly, not under a shell, so the listing holds only what Start handed over.
  const auto listed = ChildDescriptors(RunTool({.argv = {"ls", "-l", "/proc/self/fd"}}));
  std::vector<int> numbers;
  for (const auto& [fd, target] : listed) numbers.push_back(fd);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));

  // Detached: the program runs in a grandchild.
  const std::string out_file = dir.path() + "/fds";
  int error = 0;
  auto child = ChildProcess::Start(
      {.argv = {"sh", "-c", "ls -l /proc/self/fd > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", out_file}, .detached = true},
      &error);
  ASSERT_NE(child, nullptr) << std::strerror(error);
  const std::string detached_listing = AwaitFile(out_file);
  const auto detached = ChildDescriptors(detached_listing);
  numbers.clear();
  for (const auto& [fd, target] : detached) {
    numbers.push_back(fd);
    // Also checked by target, so the leaked file cannot hide behind a standard number.
    EXPECT_NE(target, marker);
  }
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2})) << detached_listing;
  ::close(leaked);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(ChildProcess, AChildOfAnotherUserHasNoSessionTerminalOrEnvironmentOfOurs) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string out = dir.path() + "/seen";
  ::setenv("QUILLAR_ROOT_ONLY", "root's", 1);
  // Both paths drop the user: the waited-for child does it itself, the detached one in its
  // grandchild.
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "waited for");
    // Removes the first round's marker so the detached round waits for its own.
    std::filesystem::remove(out + ".done");
    int error = 0;
    auto child = ChildProcess::Start(
        {.argv = {"/bin/sh", "-c",
                  "cut -d' ' -f6 /proc/self/stat > \"$0.sid\"; ls -l /proc/self/fd > \"$0.fds\"; "
                  "echo \"${QUILLAR_ROOT_ONLY-none} $QUILLAR_GIVEN\" > \"$0.env\"; touch \"$0.done\"",
                  out},
         .environment_changes = {{"QUILLAR_GIVEN", "given"}},
         .run_as = UserIdentity{65534, 65534, "nobody"},
         .detached = detached},
        &error);
    ASSERT_NE(child, nullptr) << std::strerror(error);
    if (!detached) {
      // Only the waited-for child can be waited on; the detached one is awaited through the marker
      // file.
      EXPECT_EQ(child->Wait(10000), 0);
    }
    AwaitFile(out + ".done");
    const std::string sid = ReadFileText(out + ".sid");
    ASSERT_FALSE(sid.empty());
    // Field 6 of /proc/self/stat is the session id, compared with ours.
    EXPECT_NE(std::stoi(sid), static_cast<int>(getsid(0))) << "a session of its own";
    const auto fds = ChildDescriptors(ReadFileText(out + ".fds"));
    // ls's output goes to the file: standard input and error show where the child's went.
    ASSERT_EQ(fds.size(), 3u) << ReadFileText(out + ".fds");
    EXPECT_EQ(fds.at(0), "/dev/null");
    EXPECT_EQ(fds.at(2), "/dev/null") << "not our terminal or our output";
    // QUILLAR_ROOT_ONLY is set in our environment, yet the child prints none for it, while the one
    // given variable comes through.
    EXPECT_EQ(ReadFileText(out + ".env"), "none given\n");
  }
  ::unsetenv("QUILLAR_ROOT_ONLY");
}

TEST(ChildProcess, AChildOfAnotherUserGetsNeitherOurKeyringNorOurUmask) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  // A session keyring of this test's own, holding a key as root's login session would.
  ASSERT_GE(::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr), 0) << std::strerror(errno);
  const char secret[] = "root's secret";
  ASSERT_GE(::syscall(SYS_add_key, "user", "quillar-root-key", secret, sizeof secret - 1, KEY_SPEC_SESSION_KEYRING), 0)
      << std::strerror(errno);
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string out = dir.path() + "/seen";
  // While Start runs our umask is 077, so a child that inherited it would print 0077 instead of
  // 0022. Ours is restored right after.
  const mode_t ours = ::umask(077);
  int error = 0;
  // /proc/keys lists the keys its reader may view, so grep -c printing 0 means the child cannot
  // reach the key added above.
  auto child = ChildProcess::Start(
      {.argv = {"/bin/sh", "-c",
                "umask > \"$0.umask\"; grep -c quillar-root-key /proc/keys > \"$0.keys\"; touch \"$0.done\"",
                out},
       .run_as = UserIdentity{65534, 65534, "nobody"}},
      &error);
  ::umask(ours);
  ASSERT_NE(child, nullptr) << std::strerror(error);
  // A 10 s limit: 0 comes back only when the shell finished in time and succeeded.
  EXPECT_EQ(child->Wait(10000), 0);
  ASSERT_TRUE(std::filesystem::exists(out + ".done"));
  EXPECT_EQ(ReadFileText(out + ".umask"), "0022\n");
  EXPECT_EQ(ReadFileText(out + ".keys"), "0\n") << "root's key is within the child's reach";
}

}  // namespace
}  // namespace platform
