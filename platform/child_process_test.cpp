#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_EQ(ChildProcess::Start({.argv = {c.program}}, &error), nullptr) << c.program;
    EXPECT_EQ(error, c.error) << c.program;
  }
  int error = 0;
  EXPECT_EQ(ChildProcess::Start({}, &error), nullptr);
  EXPECT_EQ(error, EINVAL);
}

TEST(ChildProcess, WaitWithALimitThenTerminate) {
  int error = 0;
  auto child = ChildProcess::Start({.argv = {"sleep", "30"}}, &error);
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->Wait(50).has_value());
  EXPECT_TRUE(child->Terminate());
  EXPECT_EQ(child->Wait(), 128 + 9);
  EXPECT_FALSE(child->Terminate());  // already ended
}

TEST(ChildProcess, EnvironmentWorkingFolderAndInput) {
  TempDir dir;
  setenv("QUILLAR_CHILD_REMOVED", "present", 1);
  ChildProcessOptions options{.argv = {"sh", "-c", "pwd; echo \"$QUILLAR_CHILD_SET|${QUILLAR_CHILD_REMOVED-unset}\"; cat"},
                              .working_directory = dir.path(),
                              .environment_changes = {{"QUILLAR_CHILD_SET", "value with spaces"},
                                                      {"QUILLAR_CHILD_REMOVED", std::nullopt}},
                              .stdin_data = std::string(200000, 'z')};
  const std::string out = RunTool(options);
  unsetenv("QUILLAR_CHILD_REMOVED");
  EXPECT_EQ(out, dir.path() + "\nvalue with spaces|unset\n" + std::string(200000, 'z'));
}

TEST(ChildProcess, InputIgnoredByTheChildDoesNotHurtUs) {
  int code = -1;
  ChildProcessOptions options{.argv = {"true"}, .stdin_data = std::string(1 << 20, 'x')};
  RunTool(options, &code);
  EXPECT_EQ(code, 0);
}

TEST(ChildProcess, DetachedProgramsAreNotOurChildren) {
  TempDir dir;
  const std::string marker = dir.path() + "/pid";
  int error = 0;
  auto child = ChildProcess::Start(
      {.argv = {"sh", "-c", "echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", marker}, .detached = true}, &error);
  ASSERT_NE(child, nullptr) << std::strerror(error);
  for (int i = 0; i < 500 && access(marker.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFileText(marker), std::to_string(child->pid()) + "\n");
  EXPECT_FALSE(child->Wait(10).has_value());
  EXPECT_FALSE(child->Terminate());
}

TEST(ChildProcess, RunAsAnotherUserDropsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  int code = -1;
  const std::string out = RunTool({.argv = {"sh", "-c", "id -u; id -g; id -G"}, .run_as = UserIdentity{65534, 65534, "nobody"}}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.substr(0, out.find('\n')), "65534");
  EXPECT_EQ(out.find("\n0\n"), std::string::npos) << out;  // no group of root left
}

// "fd target" lines of the child's own descriptors, without the one its listing opens.
std::map<int, std::string> ChildDescriptors(const std::string& listing) {
  std::map<int, std::string> fds;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string target = line.substr(space + 1);
    if (target.starts_with("/proc/")) continue;
    fds[std::stoi(line.substr(0, space))] = target;
  }
  return fds;
}

constexpr const char* kListDescriptors =
    "for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink \"$f\")\"; done";

TEST(ChildProcess, AChildReceivesNoDescriptorButTheStandardOnes) {
  TempDir dir;
  // Opened the way a careless caller would: without close-on-exec.
  const std::string marker = dir.path() + "/root-only-file";
  WriteFileText(marker, "secret");
  const int leaked = ::open(marker.c_str(), O_RDWR);
  ASSERT_GE(leaked, 0);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  for (bool detached : {false, true}) {
    const std::string out_file = dir.path() + "/fds" + std::to_string(detached);
    int error = 0;
    auto child = ChildProcess::Start(
        {.argv = {"sh", "-c", std::string(kListDescriptors) + " > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", out_file},
         .detached = detached},
        &error);
    ASSERT_NE(child, nullptr) << std::strerror(error);
    for (int i = 0; i < 500 && access(out_file.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto fds = ChildDescriptors(ReadFileText(out_file));
    std::vector<int> numbers;
    for (const auto& [fd, target] : fds) numbers.push_back(fd);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2})) << ReadFileText(out_file);
    for (const auto& [fd, target] : fds) EXPECT_NE(target, marker);
  }
  ::close(leaked);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(ChildProcess, AChildOfAnotherUserHasNoSessionTerminalOrEnvironmentOfOurs) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string out_file = dir.path() + "/seen";
  ::setenv("QUILLAR_ROOT_ONLY", "root's", 1);
  for (bool detached : {false, true}) {
    std::filesystem::remove(out_file);
    int error = 0;
    auto child = ChildProcess::Start(
        {.argv = {"/bin/sh", "-c",
                  "{ cut -d' ' -f6 /proc/self/stat; " + std::string(kListDescriptors) +
                      "; echo \"env ${QUILLAR_ROOT_ONLY-none} $QUILLAR_GIVEN\"; } > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"",
                  out_file},
         .environment_changes = {{"QUILLAR_GIVEN", "given"}},
         .run_as = UserIdentity{65534, 65534, "nobody"},
         .detached = detached},
        &error);
    ASSERT_NE(child, nullptr) << std::strerror(error);
    if (!detached) EXPECT_EQ(child->Wait(10000), 0);
    for (int i = 0; i < 500 && access(out_file.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string seen = ReadFileText(out_file);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(std::stoi(seen.substr(0, seen.find('\n'))), static_cast<int>(getsid(0))) << "a session of its own";
    const auto fds = ChildDescriptors(seen.substr(seen.find('\n') + 1));
    ASSERT_EQ(fds.size(), 3u) << seen;
    for (const auto& [fd, target] : fds) EXPECT_EQ(target, "/dev/null") << fd << ": not our terminal or output";
    EXPECT_NE(seen.find("env none given\n"), std::string::npos) << seen;
  }
  ::unsetenv("QUILLAR_ROOT_ONLY");
}

}  // namespace
}  // namespace platform
