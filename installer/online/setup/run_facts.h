// The facts of one setup run that the controller's threads share process-wide: what the
// finish actions did and how long the download took. The final report reads them.
//
// Each fact is written by one thread and read by others; readers accept a stale value. They
// are atomics so that the sharing stays well defined. Any thread.
#pragma once

#include <atomic>

namespace setup {

struct RunFacts {
  // What the shell answered when the thank-you page was opened (above 32: opened); -1 while no
  // page was opened.
  std::atomic<int> shell_execute_return{-1};
  // The application was started by the setup as soon as the installation had finished.
  std::atomic<bool> auto_run_app{true};
  // The download's duration in whole seconds; 0 until a download has ended.
  std::atomic<int> download_duration_seconds{0};
};

// The run's facts (one per process).
RunFacts& GetRunFacts();

}  // namespace setup
