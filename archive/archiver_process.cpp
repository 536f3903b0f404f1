#include "archive/archiver_process.h"

#include "archive/archiver_output_parser.h"
#include "platform/child_process.h"

namespace archive {

ArchiverRun RunArchiver(const std::vector<std::string>& arguments, const std::string& password,
                        const std::function<void(std::uint32_t)>& progress, bool keep_output) {
  ArchiverRun run;
  platform::ChildProcessOptions options;
  options.argv.reserve(arguments.size() + 1);
  options.argv.push_back(kArchiverProgram);
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.capture_output = true;
  // 7z converts names and passwords with the locale's character set; the system's narrow text is
  // UTF-8, so the program must read and write UTF-8 whatever the user's locale says.
  options.environment_changes = {{"LC_ALL", "C.UTF-8"}};
  // Without a password standard input stays empty, so a password prompt ends at once instead of
  // waiting for an answer nobody gives.
  if (!password.empty()) options.stdin_data = password + "\n";

  auto child = platform::ChildProcess::Start(options, &run.start_error);
  if (!child) return run;
  run.started = true;

  ArchiverOutputParser parser(progress);
  std::string chunk;
  while (child->ReadOutput(chunk)) {
    parser.Feed(chunk);
    if (keep_output) run.output += chunk;
  }
  parser.Finish();
  run.exit_code = child->Wait().value_or(-1);
  run.error_code = parser.ErrorCode(run.exit_code, !password.empty());
  run.error_lines = parser.error_lines();
  return run;
}

}  // namespace archive
