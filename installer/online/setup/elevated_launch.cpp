/*
 * Runs a program through the shell's runas verb, hidden, with its process handle kept, then waits
 * up to the limit for it to end. A program still running at the limit is terminated and then
 * waited for without a limit.
 */
#include "installer/online/setup/elevated_launch.h"

#include <algorithm>
#include <cstdint>

#include "platform/shell.h"

namespace setup {

ElevatedRunResult RunElevatedAndWait(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                     std::chrono::milliseconds limit) {
  platform::ShellExecuteRequest request;
  request.verb = L"runas";
  request.file = program;
  request.parameters = arguments;
  request.show = platform::SW_HIDE;
  request.keep_process = true;
  platform::ShellExecuteResult shell = platform::ShellExecute(request);

  ElevatedRunResult result;
  result.instance = static_cast<long>(shell.instance);
  result.detail = shell.detail;
  result.started = shell.started() && shell.process != nullptr;
  if (!result.started) return result;
  // Clamping keeps the cast from wrapping: a negative limit such as -5 ms becomes a zero wait, and
  // one beyond 32 bits becomes UINT32_MAX.
  const auto limit_ms = static_cast<std::uint32_t>(std::clamp<std::int64_t>(limit.count(), 0, UINT32_MAX));
  result.exit_code = shell.process->Wait(limit_ms);
  if (!result.exit_code) {
    result.timed_out = true;
    shell.process->Terminate();
    result.exit_code = shell.process->Wait();
  }
  return result;
}

}  // namespace setup
