// Problems the platform layer notices outside any call's result (a setting that cannot be
// used, for example) go to one process-wide sink: the install log once core::ILog is set up,
// standard error before that. Any thread; the sink must not call back into the caller.
#pragma once

#include <string>

namespace platform {

using DiagnosticSink = void (*)(const char* line);

// nullptr: back to standard error.
void SetDiagnosticSink(DiagnosticSink sink);

// Hands one line (without a line break) to the sink.
void ReportDiagnostic(const std::string& line);

}  // namespace platform
