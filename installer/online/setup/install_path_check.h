// Whether a folder may be handed to the product's full installer as its install folder.
//
// The folder travels inside the installer's command line, which runs with administrator
// rights; a double quote would end the quoted folder early and let the rest of the text become
// switches of its own, and control characters (tabs, line breaks, ...) split or confuse the
// line. Windows allows neither in a path, so refusing them costs no real folder. Pure
// function; any thread.
#pragma once

#include <string>

namespace setup {

// False when path holds a double quote or a control character (U+0000-U+001F, U+007F,
// U+0080-U+009F).
bool IsInstallPathUsable(const std::wstring& path);

}  // namespace setup
