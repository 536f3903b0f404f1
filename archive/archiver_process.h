// The archiver entry: runs Debian's 7z program (p7zip-full, the 7-Zip 16.02 command syntax) as
// a child process with an argument vector and reports what it did.
//
// The password, when there is one, is written to the program's standard input, which it reads
// when it asks for one; it never appears in an argument vector (other users can read those in
// /proc) nor in the install log. Runs on the calling thread and blocks until the program ends;
// separate runs may go on in parallel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archive {

struct ArchiverRun {
  bool started = false;
  int exit_code = -1;          // the program's exit code once it ran
  int start_error = 0;         // the error number when it could not be started
  std::int32_t error_code = 0; // 260, 261 or 262 when the program reported a failure (see I7zFileInfoCallback)
  std::vector<std::string> error_lines;  // its error and warning lines, for the log
  std::string output;          // the whole console output, when it was asked for
  bool ok() const { return started && exit_code == 0 && error_code == 0; }
};

// The program run; "7z" found on PATH.
inline constexpr char kArchiverProgram[] = "7z";

// Runs the archiver with arguments (the program name is added in front). A non-empty password is
// offered on standard input; progress receives each new percentage above zero.
ArchiverRun RunArchiver(const std::vector<std::string>& arguments, const std::string& password,
                        const std::function<void(std::uint32_t)>& progress, bool keep_output);

}  // namespace archive
