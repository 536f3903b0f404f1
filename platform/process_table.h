// The running processes as /proc shows them: the system's process snapshot, reading a
// process's program and arguments, and stopping a process.
//
// Free functions without state; any thread. A process of another user may show only its short
// name: its program path is readable only to that user and to root.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
  int pid = 0;
  // The file name of the running program (/proc/PID/exe), or, when that cannot be read, the
  // kernel's short name of the process (comm, cut to 15 bytes).
  std::string name;
  bool short_name = false;
  // The program's full path, when it can be read.
  std::optional<std::string> image_path;
};

// The processes running now, in pid order; zombies (ended, not yet collected by their parent)
// and kernel threads are left out. nullopt when /proc cannot be read.
std::optional<std::vector<ProcessEntry>> SnapshotProcesses();

// The entry of one process, nullopt when it does not exist (any more) or is a zombie.
std::optional<ProcessEntry> ReadProcess(int pid);

// Whether the process's name is name, ignoring case. A short name the kernel cut to 15 bytes
// matches a longer name that begins with it.
bool ProcessNameMatches(const ProcessEntry& entry, std::string_view name);

// Kills the process (SIGKILL) if it still runs the program the entry describes, and waits up
// to two seconds for it to end. 0 on success; ESRCH when it had ended already (or its pid now
// belongs to another program); otherwise the errno of the failure (EPERM: not ours to stop).
int KillProcess(const ProcessEntry& entry);

// The argument vector of a running process (/proc/PID/cmdline); nullopt when it cannot be read.
std::optional<std::vector<std::string>> ProcessArguments(int pid);

}  // namespace platform
