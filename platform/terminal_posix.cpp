/*
 * Answers terminal questions for the three standard streams through POSIX calls on their
 * descriptors, and can rewire descriptor 1 to standard error while handing back a stream on the
 * original output. Descriptor maps the enum to the descriptor that each call uses.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {
namespace {

constexpr int kDefaultColumns = 80;

int Descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return STDIN_FILENO;
    case StandardStream::kOutput:
      return STDOUT_FILENO;
    case StandardStream::kError:
      return STDERR_FILENO;
  }
  // Reached only for a value outside the three enumerators.
  return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) == 1; }

int TerminalColumns(StandardStream stream) {
  winsize size{};
  // A terminal may report 0 columns when its size was never set, so 0 also falls back to 80.
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

std::FILE* MoveStandardOutputToError() {
  // Flushed first so that output already buffered reaches the original destination, not standard
  // error.
  std::fflush(stdout);
  const int original = dup(STDOUT_FILENO);
  if (original < 0) return nullptr;
  std::FILE* stream = fdopen(original, "w");
  if (stream == nullptr) {
    close(original);
    return nullptr;
  }
  // The copy is wrapped in a stream before descriptor 1 is replaced, so on any failure descriptor
  // 1 has not changed; fclose also closes the copy.
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

}  // namespace platform
