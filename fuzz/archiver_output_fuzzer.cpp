// Fuzzes the reading of the 7z program's console output (archive/archiver_output_parser.h) as
// it arrives: the input is fed in pieces whose sizes come from the input itself, and the
// percentages it reports must stay within 1..100.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archive/archiver_output_parser.h"
#include "fuzz/fuzz_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;  // how the pipe happens to cut the output
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  archive::ArchiverOutputParser parser([](std::uint32_t percent) {
    if (percent == 0 || percent > 100) std::abort();
  });
  for (std::size_t at = 0; at < text.size(); at += piece) parser.Feed(text.substr(at, piece));
  parser.Finish();
  if (parser.error_lines().size() > archive::ArchiverOutputParser::kMaxErrorLines) std::abort();
  for (int exit_code : {0, 1, 2, 7, 8, 255}) {
    for (bool password : {false, true}) {
      const std::int32_t code = parser.ErrorCode(exit_code, password);
      if (code != 0 && code != 260 && code != 261 && code != 262) std::abort();
    }
  }
  return 0;
}
