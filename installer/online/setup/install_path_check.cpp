/*
 * Scans the folder once, refusing a double quote or control character.
 */
#include "installer/online/setup/install_path_check.h"

#include <cstdint>

namespace setup {

bool IsInstallPathUsable(const std::wstring& path) {
  for (const wchar_t c : path) {
    const auto code = static_cast<std::uint32_t>(c);
    // The range 0x7F through 0x9F covers DEL and every C1 control.
    if (c == L'"' || code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
  }
  return true;
}

}  // namespace setup
