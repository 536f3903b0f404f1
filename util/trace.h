// The utility library's trace sink: diagnostic messages of the reusable clients (the API
// client, the adapter query of the machine identity) that are not install-log material.
//
// Off unless a program installs a sink; the setup never does, so its traces are dropped. The
// sink receives each formatted message on the calling thread. Any thread may trace; install
// the sink before starting threads that trace.
#pragma once

namespace util {

using TraceSink = void (*)(const char* text);

// A null sink turns tracing off.
void SetTraceSink(TraceSink sink);

// Formats like printf and hands the text to the sink, when one is installed.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace util
