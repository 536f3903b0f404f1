#include "platform/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/keyctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Everything the child needs, prepared before fork: between fork and exec a threaded process
// may only make async-signal-safe calls, so nothing there allocates or takes locks.
struct Prepared {
  std::vector<std::string> argv_storage;
  std::vector<char*> argv;
  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  std::vector<gid_t> groups;
};

Prepared Prepare(const ChildProcessOptions& options) {
  Prepared p;
  p.argv_storage = options.argv;
  for (auto& a : p.argv_storage) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);

  std::map<std::string, std::string> env;
  // A program started for another user sees nothing of our environment it was not given.
  for (char** e = options.run_as ? nullptr : environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) env[std::string(static_cast<const char*>(*e), eq)] = eq + 1;
  }
  for (const auto& [name, value] : options.environment_changes) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  for (const auto& [name, value] : env) p.env_storage.push_back(name + "=" + value);
  for (auto& e : p.env_storage) p.envp.push_back(e.data());
  p.envp.push_back(nullptr);

  if (options.run_as) {
    int count = 64;
    p.groups.resize(count);
    if (getgrouplist(options.run_as->name.c_str(), options.run_as->gid, p.groups.data(), &count) < 0) {
      p.groups.resize(count);
      getgrouplist(options.run_as->name.c_str(), options.run_as->gid, p.groups.data(), &count);
    }
    p.groups.resize(count > 0 ? count : 0);
    if (p.groups.empty()) p.groups.push_back(options.run_as->gid);
  }
  return p;
}

void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// Marks every descriptor from 3 up close-on-exec, so the program receives none of them while
// the failure report pipe still works until the exec. Async-signal-safe.
void CloseAboveStandardOnExec() {
#ifdef CLOSE_RANGE_CLOEXEC
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  struct rlimit limit;
  const long top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                       ? static_cast<long>(limit.rlim_cur)
                       : 65536;
  for (int fd = 3; fd < top; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Runs in the forked child: set up and exec; on failure report errno through report_fd.
// null_fd is /dev/null, for the output of a child of another user that is not captured.
[[noreturn]] void ExecChild(const ChildProcessOptions& options, Prepared& p, int stdin_fd, int output_fd,
                            int null_fd, int report_fd) {
  auto fail = [report_fd](int err) {
    WriteAll(report_fd, &err, sizeof(err));
    _exit(127);
  };
  // Restore default signal handling for the new program.
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (::dup2(stdin_fd, STDIN_FILENO) < 0) fail(errno);
  // Another user's program never gets our terminal: it could read what is typed there or
  // push input into it (TIOCSTI).
  if (output_fd < 0 && (options.run_as || options.discard_output)) output_fd = null_fd;
  if (output_fd >= 0) {
    if (::dup2(output_fd, STDOUT_FILENO) < 0 || ::dup2(output_fd, STDERR_FILENO) < 0) fail(errno);
  }
  if ((options.detached || options.run_as) && ::setsid() < 0) fail(errno);
  CloseAboveStandardOnExec();
  if (options.run_as) {
    if (::setgroups(p.groups.size(), p.groups.data()) != 0) fail(errno);
    if (::setgid(options.run_as->gid) != 0) fail(errno);
    if (::setuid(options.run_as->uid) != 0) fail(errno);
    // Dropping must be final: getting root back would mean the drop did not happen.
    if (options.run_as->uid != 0 && ::setuid(0) == 0) fail(EPERM);
    // Our session keyring would stay attached across the drop: the user's program could read
    // root's keys in it. A new anonymous one belongs to the user. A kernel without keyrings, or
    // one that forbids keyctl here, gives no access to ours either.
    if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS && errno != EPERM) {
      fail(errno);
    }
    ::umask(022);
  }
  if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) fail(errno);
  ::execvpe(p.argv[0], p.argv.data(), p.envp.data());
  fail(errno);
  _exit(127);  // not reached: fail exits
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildProcessOptions& options, int* error) {
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  *error = 0;
  if (options.argv.empty() || options.argv[0].empty()) {
    *error = EINVAL;
    return nullptr;
  }
  Prepared prepared = Prepare(options);

  int report[2] = {-1, -1};   // exec failure errno (child -> parent), closed by a successful exec
  int in_pipe[2] = {-1, -1};  // stdin data
  int out_pipe[2] = {-1, -1};
  int pid_pipe[2] = {-1, -1};  // detached: the grandchild's pid
  int null_fd = -1;            // run_as without capture: where the output goes
  auto close_all = [&] {
    for (int fd : {report[0], report[1], in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], pid_pipe[0], pid_pipe[1],
                   null_fd}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(pid_pipe, O_CLOEXEC) != 0) {
    *error = errno;
    close_all();
    return nullptr;
  }
  if (options.stdin_data) {
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
      *error = errno;
      close_all();
      return nullptr;
    }
  } else if (options.stdin_descriptor >= 0) {
    in_pipe[0] = ::fcntl(options.stdin_descriptor, F_DUPFD_CLOEXEC, 3);
  } else {
    in_pipe[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  if (options.capture_output && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    *error = errno;
    close_all();
    return nullptr;
  }
  if (in_pipe[0] < 0 || ((options.run_as || options.discard_output) && (null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0)) {
    *error = errno;
    close_all();
    return nullptr;
  }

  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = errno;
    close_all();
    return nullptr;
  }
  if (pid == 0) {
    if (options.detached) {
      // The intermediate child: start the program in a grandchild and leave at once, so the
      // program is adopted by init and never becomes our zombie.
      const pid_t grandchild = ::fork();
      if (grandchild < 0) {
        int err = errno;
        WriteAll(report[1], &err, sizeof(err));
        _exit(127);
      }
      if (grandchild > 0) {
        WriteAll(pid_pipe[1], &grandchild, sizeof(grandchild));
        _exit(0);
      }
    }
    ExecChild(options, prepared, in_pipe[0], out_pipe[1], null_fd, report[1]);
  }

  ::close(report[1]);
  report[1] = -1;
  ::close(pid_pipe[1]);
  pid_pipe[1] = -1;
  ::close(in_pipe[0]);
  in_pipe[0] = -1;
  if (out_pipe[1] >= 0) {
    ::close(out_pipe[1]);
    out_pipe[1] = -1;
  }

  pid_t program_pid = pid;
  if (options.detached) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t grandchild = -1;
    if (::read(pid_pipe[0], &grandchild, sizeof(grandchild)) == static_cast<ssize_t>(sizeof(grandchild))) {
      program_pid = grandchild;
    }
  }

  // A successful exec closes the report pipe without writing; a failure writes its errno.
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_errno, sizeof(child_errno));
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof(child_errno))) {
    if (!options.detached) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    *error = child_errno;
    close_all();
    return nullptr;
  }

  if (options.stdin_data) {
    // Feed stdin from a thread of its own: a large input must not block the caller while the
    // child is still producing output.
    const int fd = in_pipe[1];
    in_pipe[1] = -1;
    std::thread([fd, data = *options.stdin_data] {
      // A child that stops reading must not kill us with SIGPIPE: block it on this thread so
      // the write fails with EPIPE instead, and consume the signal left pending.
      sigset_t pipe_set;
      sigemptyset(&pipe_set);
      sigaddset(&pipe_set, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
      WriteAll(fd, data.data(), data.size());
      ::close(fd);
      const timespec no_wait{0, 0};
      sigtimedwait(&pipe_set, nullptr, &no_wait);
    }).detach();
  }
  const int output_fd = out_pipe[0];
  out_pipe[0] = -1;
  close_all();
  return std::unique_ptr<ChildProcess>(new ChildProcess(program_pid, output_fd, options.detached));
}

ChildProcess::~ChildProcess() {
  if (output_fd_ >= 0) ::close(output_fd_);
  if (!detached_ && !exit_code_) {
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      // Still running: reap it when it ends so it never lingers as a zombie.
      std::thread([pid = pid_] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
  }
}

bool ChildProcess::ReadOutput(std::string& chunk) {
  chunk.clear();
  if (output_fd_ < 0) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(output_fd_, buffer, sizeof(buffer));
    if (n > 0) {
      chunk.assign(buffer, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

std::optional<int> ChildProcess::Wait(std::optional<std::uint32_t> timeout_ms) {
  if (exit_code_) return exit_code_;
  if (detached_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms.value_or(0));
  std::chrono::milliseconds pause(1);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, timeout_ms ? WNOHANG : 0);
    if (r == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }
}

bool ChildProcess::Terminate() {
  if (detached_ || exit_code_) return false;
  return ::kill(pid_, SIGKILL) == 0;
}

std::optional<int> RunAndCapture(const ChildProcessOptions& options, std::string* output, int* error) {
  ChildProcessOptions capture = options;
  capture.capture_output = output != nullptr;
  capture.detached = false;
  auto child = ChildProcess::Start(capture, error);
  if (!child) return std::nullopt;
  std::string chunk;
  while (output != nullptr && child->ReadOutput(chunk)) output->append(chunk);
  return child->Wait();
}

}  // namespace platform
