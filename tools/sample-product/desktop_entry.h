// The freedesktop desktop entries of the sample product: the menu entry in the common
// Programs folder and the desktop shortcut, both starting the installed application.
// Pure functions; any thread.
#pragma once

#include <string>

namespace sample_product {

// The text of the entry for the application installed in install_folder (which must hold no
// control characters). The Exec key quotes the path by the desktop entry rules, so spaces,
// quotes, "$", "`", "\" and "%" in it stay part of the path. The entry names its install folder
// under kDesktopEntryLocationKey.
std::string DesktopEntryText(const std::string& install_folder, const std::string& version);

// True when the text is an entry of ours for that install folder (the uninstaller removes only
// those).
bool IsDesktopEntryFor(const std::string& text, const std::string& install_folder);

// Escapes a value of a string key ("\" and control characters).
std::string EscapeDesktopValue(const std::string& value);
// One Exec argument, quoted as the desktop entry rules require.
std::string QuoteExecArgument(const std::string& argument);

}  // namespace sample_product
