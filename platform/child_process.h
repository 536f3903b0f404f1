// Starting other programs: always with an argument vector, never through a shell.
//
// Every child starts with standard input, output and error only: all our other descriptors
// are closed before the program runs, whatever flags they were opened with. A child started
// as another user (run_as) also runs in a session of its own, with its output on /dev/null
// unless captured, with only the environment it is given, never ours, in a new anonymous
// session keyring of its own (none of our keys reach it) and with the umask 022.
//
// The full installer, 7z, xdg-open, pkexec and the installed application are all started
// through ChildProcess. A ChildProcess is owned by one thread at a time, except that one
// thread may read the output while another waits for the exit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A user to become before the program runs (only possible for root).
struct UserIdentity {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::string name;  // for the supplementary groups
};

struct ChildProcessOptions {
  // argv[0] is the program: a path, or a name looked up on the child's PATH.
  std::vector<std::string> argv;
  // Empty: the caller's working directory.
  std::string working_directory;
  // Variables to set (a value) or remove (nullopt) in the child's copy of our environment.
  // With run_as the child gets no copy of ours: its environment is exactly the variables
  // given a value here.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_changes;
  // Standard output and standard error together into one pipe read with ReadOutput;
  // otherwise both are inherited (with run_as: both go to /dev/null).
  bool capture_output = false;
  // Written to the child's standard input, which is then closed; otherwise stdin is /dev/null.
  std::optional<std::string> stdin_data;
  // Without stdin_data: a descriptor of ours that becomes the child's standard input (it stays
  // open here too); -1: /dev/null.
  int stdin_descriptor = -1;
  // Standard output and standard error go to /dev/null (a helper left running must not keep
  // our output open); otherwise, without capture, both are inherited.
  bool discard_output = false;
  // Drop to this user (supplementary groups, group, user) before the program starts; the
  // program then runs in a new session, so it has no controlling terminal of ours, joins a new
  // anonymous session keyring and gets the umask 022 (not ours, which may be root's).
  std::optional<UserIdentity> run_as;
  // The program runs in a session of its own and is not our child any more (it survives us
  // and is never a zombie of ours); Wait and Terminate do not apply to it.
  bool detached = false;
};

class ChildProcess {
 public:
  // Starts the program. On failure returns null and sets *error to the errno of what failed
  // (ENOENT for a program that does not exist, EACCES for one that may not be run, ...).
  static std::unique_ptr<ChildProcess> Start(const ChildProcessOptions& options, int* error);

  // A child that is neither waited for nor detached is reaped in the background when it ends.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }

  // Blocks until captured output arrives; false at the end of the output (or without capture).
  bool ReadOutput(std::string& chunk);

  // The exit code once the program has ended (128 + signal number when a signal ended it);
  // nullopt when it is still running after timeout_ms (none: wait without limit).
  std::optional<int> Wait(std::optional<std::uint32_t> timeout_ms = std::nullopt);

  // Kills the program (SIGKILL); false when it had already ended or is not ours.
  bool Terminate();

 private:
  ChildProcess(int pid, int output_fd, bool detached) : pid_(pid), output_fd_(output_fd), detached_(detached) {}

  int pid_;
  int output_fd_;
  bool detached_;
  std::optional<int> exit_code_;
};

// Starts the program, collects its output and waits for it: the common case of running a
// tool. Returns the exit code, or nullopt with *error set when it could not be started.
std::optional<int> RunAndCapture(const ChildProcessOptions& options, std::string* output, int* error);

}  // namespace platform
