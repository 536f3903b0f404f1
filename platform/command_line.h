// Command lines in the Windows form, turned into argument vectors.
//
// The system builds the command lines of the programs it starts (the full installer, the
// installed application, an uninstaller) as single texts, the way Windows passes them. Here a
// program receives an argument vector, so every such text is split by the rules of
// CommandLineToArgvW before the program starts; no shell ever sees it, so nothing in the text
// can run a command or expand a variable:
//
//   - spaces and tabs outside double quotes separate arguments; runs of them count as one;
//   - a double quote opens or closes a quoted part and is removed; inside a quoted part a
//     doubled quote ("") stands for one literal quote, and three quotes in a row give one;
//   - backslashes are literal unless a double quote follows them: then 2n backslashes give n
//     and the quote acts as a quote, 2n+1 backslashes give n and a literal quote.
//
// So `/install_path"/opt/Corvanta/Quillar"` is the one argument /install_path/opt/Corvanta/Quillar.
// Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Splits the parameters of a program (what follows the program's name) into arguments.
// Empty or blank text gives no arguments.
std::vector<std::wstring> SplitCommandLineArguments(const std::wstring& parameters);

// Splits a whole command line whose first token is the program: the program's name ends at
// the next space or tab, or, when it begins with a double quote, at the next double quote,
// and backslashes in it are always literal. The arguments follow the rules above. Empty text
// gives an empty vector.
std::vector<std::wstring> CommandLineToArgv(const std::wstring& command_line);

// The reverse, for building a command line from arguments: quotes an argument when it is
// empty or holds a space, tab or double quote, so that SplitCommandLineArguments gives it back.
std::wstring QuoteCommandLineArgument(const std::wstring& argument);

}  // namespace platform
