// Fuzzes the Windows command-line splitting (platform/command_line.h), which turns the command
// lines the setup builds into argument vectors.
//
// The input is read twice: as a command line to split (the split must not fail, and quoting its
// arguments and splitting again must give them back), and as an argument vector (NUL-separated)
// that is quoted, joined with spaces and split again, which must give the same vector. Bytes
// are taken as characters 0..255, which covers every character the rules treat specially.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "platform/command_line.h"

namespace {

std::wstring Join(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    if (!line.empty()) line.push_back(L' ');
    line += platform::QuoteCommandLineArgument(argument);
  }
  return line;
}

void CheckRoundTrip(const std::vector<std::wstring>& arguments) {
  if (platform::SplitCommandLineArguments(Join(arguments)) != arguments) std::abort();
  // The same arguments behind a quoted program name, as the launch writes them.
  std::vector<std::wstring> with_program{L"/opt/Corvanta/Quillar/Quillar_x64.exe"};
  with_program.insert(with_program.end(), arguments.begin(), arguments.end());
  const std::wstring line = L"\"" + with_program.front() + L"\" " + Join(arguments);
  if (platform::CommandLineToArgv(line) != with_program) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));

  CheckRoundTrip(platform::SplitCommandLineArguments(text));
  const std::vector<std::wstring> argv = platform::CommandLineToArgv(text);
  if (!text.empty() && argv.empty()) std::abort();

  std::vector<std::wstring> arguments(1);
  for (wchar_t c : text) {
    if (c == L'\0') {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(c);
    }
  }
  CheckRoundTrip(arguments);
  return 0;
}
