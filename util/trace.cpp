/*
 * Formats printf-style diagnostics into a 2048-byte stack buffer. They go either to one
 * process-wide sink function held in an atomic, or to the platform debugger output.
 */
#include "util/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/gui_window.h"

namespace util {
namespace {
std::atomic<TraceSink> g_sink{nullptr};
}  // namespace

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

void Trace(const char* format, ...) {
  // The sink is loaded once, so a sink replaced meanwhile does not change this call. With no sink,
  // the message is not even formatted.
  const TraceSink sink = g_sink.load();
  if (sink == nullptr) return;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  sink(buffer);
}

void DebugOutput(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  platform::OutputDebugString(buffer);
}

}  // namespace util
