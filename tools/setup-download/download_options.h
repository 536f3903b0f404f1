// The command line of setup-download:
//
//   setup-download --descriptor FILE --output PATH [--json] [--quiet] [--log FILE]
//
// FILE "-" reads the descriptor from standard input. Every option may also be written
// --name=value. A pure parser: it touches no file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

struct DownloadOptions {
  std::string descriptor;  // a path, or "-" for standard input
  std::string output;
  bool json = false;
  bool quiet = false;
  std::optional<std::string> log;
  bool help = false;  // --help: print the usage and nothing else
};

struct ParsedDownloadOptions {
  std::optional<DownloadOptions> options;
  std::string error;  // when there are no options
};

// args: the arguments after the program's name.
ParsedDownloadOptions ParseDownloadOptions(const std::vector<std::string>& args);

extern const char kSetupDownloadUsage[];

}  // namespace tools
