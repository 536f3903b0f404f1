// setup-descriptor's commands, apart from the process around them:
//
//   setup-descriptor make FILE MIRROR... [--output OUT] [--prefix PREFIX] [--file-name NAME]
//   setup-descriptor check FILE DESCRIPTOR            (DESCRIPTOR "-": standard input)
//
// make writes the descriptor to OUT (replaced only once the whole text is written) or to
// standard output. check prints every piece that differs and a summary.
//
// Exit codes: 0 done (make) or the file matches (check); 1 the file differs from the
// descriptor, or the engine would reject the descriptor (check); 2 a usage error, or a file
// that cannot be read or written.
//
// Runs on the calling thread; reads and writes only the streams and files it is given.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

inline constexpr int kToolOk = 0;
inline constexpr int kToolDiffers = 1;
inline constexpr int kToolUsage = 2;

// args: the arguments after the program's name.
int RunDescriptorTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tools
