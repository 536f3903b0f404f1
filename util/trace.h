// Two outlets for diagnostics that are not install-log material:
// - the utility library's trace sink: messages of the reusable clients (the API client, the
//   adapter query of the machine identity). Off unless a program installs a sink; the setup
//   never does, so its traces are dropped. The sink receives each formatted message on the
//   calling thread. Install the sink before starting threads that trace.
// - the debugger output (OutputDebugString): the developer's running commentary, such as the
//   7z operator's progress. It is the windows' debugger output (platform/gui_window.h): standard
//   error when QUILLAR_DEBUG_OUTPUT is 1, nowhere otherwise.
// Any thread may use either.
#pragma once

namespace util {

using TraceSink = void (*)(const char* text);

// A null sink turns tracing off.
void SetTraceSink(TraceSink sink);

// Formats like printf and hands the text to the sink, when one is installed.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats like printf and writes the text to the debugger output.
void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace util
