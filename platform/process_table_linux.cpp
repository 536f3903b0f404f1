#include "platform/process_table.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/case_fold.h"

namespace platform {
namespace {

// The kernel's short process names hold at most this many bytes.
constexpr std::size_t kShortNameBytes = 15;
constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
constexpr int kKillWaitMs = 2000;

std::string ProcPath(int pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // A process that ends while its entry is read fails the read (ESRCH), which the stream
  // buffer reports by throwing past the iterators.
  try {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

std::optional<std::string> ReadImagePath(int pid) {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink(ProcPath(pid, "exe").c_str(), buffer.data(), buffer.size());
  if (n <= 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  // A program replaced or removed while it runs (an installer's daily business) still runs.
  constexpr std::string_view kDeleted = " (deleted)";
  if (buffer.ends_with(kDeleted)) buffer.resize(buffer.size() - kDeleted.size());
  return buffer;
}

struct StatLine {
  std::string comm;
  char state = '?';
  unsigned long flags = 0;
};

// /proc/PID/stat: "pid (comm) state ppid pgrp session tty_nr tpgid flags ..."; comm may hold
// spaces and parentheses, so it ends at the last ")".
std::optional<StatLine> ReadStat(int pid) {
  const auto text = ReadWholeFile(ProcPath(pid, "stat"));
  if (!text) return std::nullopt;
  const auto open = text->find('(');
  const auto close = text->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  StatLine stat;
  stat.comm = text->substr(open + 1, close - open - 1);
  std::istringstream rest(text->substr(close + 1));
  std::string field;
  for (int i = 3; i <= 9 && rest >> field; ++i) {
    if (i == 3) stat.state = field.empty() ? '?' : field[0];
    if (i == 9) std::from_chars(field.data(), field.data() + field.size(), stat.flags);
  }
  return stat;
}

std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<ProcessEntry> ReadProcess(int pid) {
  const auto stat = ReadStat(pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X' || (stat->flags & kKernelThreadFlag) != 0) return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  entry.image_path = ReadImagePath(pid);
  if (entry.image_path) {
    entry.name = FileName(*entry.image_path);
  } else {
    entry.name = stat->comm;
    entry.short_name = true;
  }
  return entry;
}

std::optional<std::vector<ProcessEntry>> SnapshotProcesses() {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return std::nullopt;
  std::vector<int> pids;
  while (const dirent* e = ::readdir(dir)) {
    int pid = 0;
    const char* end = e->d_name + std::char_traits<char>::length(e->d_name);
    if (auto [p, ec] = std::from_chars(e->d_name, end, pid); ec == std::errc() && p == end && pid > 0) {
      pids.push_back(pid);
    }
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  std::vector<ProcessEntry> entries;
  entries.reserve(pids.size());
  for (int pid : pids) {
    if (auto entry = ReadProcess(pid)) entries.push_back(std::move(*entry));
  }
  return entries;
}

bool ProcessNameMatches(const ProcessEntry& entry, std::string_view name) {
  if (EqualsIgnoringCase(entry.name, name)) return true;
  return entry.short_name && entry.name.size() == kShortNameBytes && name.size() > kShortNameBytes &&
         EqualsIgnoringCase(entry.name, name.substr(0, kShortNameBytes));
}

int KillProcess(const ProcessEntry& entry) {
  // A pid file descriptor pins the process: once it is open, the pid cannot pass to another
  // program between the check below and the signal.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, entry.pid, 0));
  if (fd < 0) {
    if (errno != ENOSYS) return errno;
    return ::kill(entry.pid, SIGKILL) == 0 ? 0 : errno;  // kernels before 5.3
  }
  int result = 0;
  const auto now = ReadProcess(entry.pid);
  if (!now || now->name != entry.name || now->image_path != entry.image_path) {
    result = ESRCH;
  } else if (::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) != 0) {
    result = errno;
  } else {
    // The descriptor becomes readable when the process has ended.
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, kKillWaitMs) < 0 && errno == EINTR) {
    }
  }
  ::close(fd);
  return result;
}

std::optional<std::vector<std::string>> ProcessArguments(int pid) {
  const auto text = ReadWholeFile(ProcPath(pid, "cmdline"));
  if (!text || text->empty()) return std::nullopt;
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < text->size()) {
    const auto end = text->find('\0', start);
    args.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace platform
