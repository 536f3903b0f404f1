// Whether a standard stream is a terminal, and how wide that terminal is: what a command-line
// tool needs to decide between a live progress line and plain output. And a way for a tool
// whose standard output is a document (JSON) to keep it clean of what libraries print there.
//
// Free functions without state; any thread may call them.
#pragma once

#include <cstdio>

namespace platform {

enum class StandardStream { kInput, kOutput, kError };

bool IsTerminal(StandardStream stream);

// Columns of the terminal behind the stream; 80 when the stream is no terminal or its size
// cannot be learned.
int TerminalColumns(StandardStream stream);

// From now on, whatever the process writes to standard output goes to standard error; the
// returned stream (opened for writing, owned by the caller) writes to the original standard
// output. Null when the streams cannot be rearranged (nothing changed then). Call it before
// any other thread writes to standard output.
std::FILE* MoveStandardOutputToError();

}  // namespace platform
