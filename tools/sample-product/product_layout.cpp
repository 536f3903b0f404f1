/*
 * Turns product-configuration names and known folders into the file names and paths that the
 * installer, the application and the uninstaller share. Wide folder paths become narrow with the
 * ANSI code page, and backslashes in the configured product folder become slashes.
 */
#include "tools/sample-product/product_layout.h"

#include "core/product_config_helpers.h"
#include "platform/codepage.h"
#include "platform/known_folders.h"

namespace sample_product {
namespace {

std::string KnownFolderPath(platform::KnownFolder folder) {
  const auto path = platform::GetKnownFolder(folder);
  // An unknown folder gives an empty string, and the path functions below then return empty as
  // well.
  return path ? platform::WideToNarrow(*path, platform::CodePage::kAnsi) : std::string();
}

// Corvanta/Quillar: the product folder with "/" where the configuration answers "\".
std::string ProductFolder() {
  std::string folder = core::GetProductFolder();
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  return folder;
}

}  // namespace

std::string ApplicationFileName() { return core::GetExeName(true); }

std::string UninstallKeyName() { return core::GetUninstallName() + " (x64)"; }

std::string ShortcutFileName() { return core::GetDisplayName() + ".desktop"; }

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const unsigned char c : name) {
    // Bytes are tested as unsigned, so multibyte characters pass. Control characters, newline
    // included, are refused.
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string UserDataFolder() {
  const std::string base = KnownFolderPath(platform::KnownFolder::kRoamingAppData);
  // Empty when there is no roaming folder, rather than a relative path.
  return base.empty() ? std::string() : base + "/" + ProductFolder();
}

std::string ApplicationStartsFile() {
  const std::string base = KnownFolderPath(platform::KnownFolder::kUserState);
  return base.empty() ? std::string() : base + "/" + ProductFolder() + "/app-starts.log";
}

}  // namespace sample_product
