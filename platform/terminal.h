// Whether a standard stream is a terminal, and how wide that terminal is: what a command-line
// tool needs to decide between a live progress line and plain output.
//
// Free functions without state; any thread may call them.
#pragma once

namespace platform {

enum class StandardStream { kInput, kOutput, kError };

bool IsTerminal(StandardStream stream);

// Columns of the terminal behind the stream; 80 when the stream is no terminal or its size
// cannot be learned.
int TerminalColumns(StandardStream stream);

}  // namespace platform
