/*
 * Keeps the diagnostic sink in one process-wide atomic pointer, so any thread can set it or report
 * through it; with no sink set, each line goes to standard error with a newline added.
 */
#include <atomic>
#include <cstdio>

#include "platform/diagnostics.h"

namespace platform {
namespace {

std::atomic<DiagnosticSink> g_sink{nullptr};

}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) { g_sink.store(sink); }

void ReportDiagnostic(const std::string& line) {
  // The pointer is loaded once, so a SetDiagnosticSink on another thread cannot swap it between
  // the null test and the call.
  if (DiagnosticSink sink = g_sink.load()) {
    sink(line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace platform
