// Conversions between the system's narrow and wide text.
//
// The system keeps file-system paths as wide strings and registry, log, URL and statistics
// text as narrow strings, converting with the ANSI or the OEM code page. On this platform both
// code pages are UTF-8 (wide strings hold UTF-32 code points); invalid input never fails, it
// turns into U+FFFD. Thread-safe, no state.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class CodePage { kAnsi, kOem };

std::string WideToNarrow(std::wstring_view text, CodePage page);
std::wstring NarrowToWide(std::string_view text, CodePage page);

}  // namespace platform
