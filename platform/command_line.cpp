#include "platform/command_line.h"

namespace platform {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Reads arguments from text[i] on, by the argument rules of CommandLineToArgvW (those of the
// shell since Windows 7, which the C runtime shares).
void SplitArgumentsFrom(const std::wstring& text, std::size_t i, std::vector<std::wstring>& out) {
  const std::size_t n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) return;

    std::wstring arg;
    // quotes counts the quotes of the current run modulo three: 1 = inside a quoted part,
    // 2 = a quoted part just ended with a doubled quote pending.
    int quotes = 0;
    std::size_t backslashes = 0;
    while (i < n) {
      const wchar_t c = text[i];
      if (quotes == 0 && IsBlank(c)) break;
      if (c == L'\\') {
        arg.push_back(c);
        ++backslashes;
        ++i;
        continue;
      }
      if (c != L'"') {
        arg.push_back(c);
        backslashes = 0;
        ++i;
        continue;
      }
      // A quote: the backslashes before it are halved.
      if (backslashes % 2 == 0) {
        arg.resize(arg.size() - backslashes / 2);
        ++quotes;
      } else {
        arg.resize(arg.size() - backslashes / 2 - 1);
        arg.push_back(L'"');
      }
      backslashes = 0;
      ++i;
      // Consecutive quotes: every third one is a literal quote.
      while (i < n && text[i] == L'"') {
        if (++quotes == 3) {
          arg.push_back(L'"');
          quotes = 0;
        }
        ++i;
      }
      if (quotes == 2) quotes = 0;
    }
    out.push_back(std::move(arg));
  }
}

}  // namespace

std::vector<std::wstring> SplitCommandLineArguments(const std::wstring& parameters) {
  std::vector<std::wstring> out;
  SplitArgumentsFrom(parameters, 0, out);
  return out;
}

std::vector<std::wstring> CommandLineToArgv(const std::wstring& command_line) {
  std::vector<std::wstring> out;
  if (command_line.empty()) return out;
  std::size_t i = 0;
  std::wstring program;
  if (command_line[0] == L'"') {
    ++i;
    while (i < command_line.size() && command_line[i] != L'"') program.push_back(command_line[i++]);
    if (i < command_line.size()) ++i;  // the closing quote
  } else {
    while (i < command_line.size() && !IsBlank(command_line[i])) program.push_back(command_line[i++]);
  }
  out.push_back(std::move(program));
  SplitArgumentsFrom(command_line, i, out);
  return out;
}

std::wstring QuoteCommandLineArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // The backslashes before a quote are doubled, and the quote escaped.
      quoted.append(backslashes * 2 + 1, L'\\');
      quoted.push_back(L'"');
    } else {
      quoted.append(backslashes, L'\\');
      quoted.push_back(c);
    }
    backslashes = 0;
  }
  // Backslashes before the closing quote are doubled so that they stay backslashes.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace platform
