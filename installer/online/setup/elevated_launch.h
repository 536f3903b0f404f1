// Starting a program with administrator rights, hidden, and waiting a bounded time for it:
// the shell's "runas" with the process kept (platform/shell.h), a wait with a limit, and a
// kill when the program outlives it.
//
// Kept apart from the setup window's files because the shell's header and the window's share
// names. Blocking; call from a worker thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace setup {

struct ElevatedRunResult {
  bool started = false;
  long instance = 0;             // the shell's answer (above 32: started)
  std::string detail;            // why it did not start, for the log
  bool timed_out = false;        // it outlived the limit and was killed
  std::optional<int> exit_code;  // once it has ended (128 + 9 after the kill)
};

ElevatedRunResult RunElevatedAndWait(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                     std::chrono::milliseconds limit);

}  // namespace setup
