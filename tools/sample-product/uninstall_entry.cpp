/*
 * Writes, reads and removes the product's uninstall key, named by UninstallKeyName() below
 * util::kUninstallRoot. WriteUninstallEntry first clears any existing key, then opens it and
 * writes the number values and then the text values, stopping at the first nonzero result. If any
 * step fails, it removes the key again. Reading and removal pass the same key name to the util
 * helpers.
 */
#include "tools/sample-product/uninstall_entry.h"

#include <utility>
#include <vector>

#include "core/product_config_helpers.h"
#include "tools/sample-product/product_layout.h"
#include "util/reg_key.h"
#include "util/registry_helpers.h"

namespace sample_product {

bool WriteUninstallEntry(const UninstallEntry& entry, long* error) {
  RemoveUninstallEntry();
  const std::string key_path = std::string(util::kUninstallRoot) + UninstallKeyName();
  const std::string uninstaller = "\"" + entry.install_location + "/" + kUninstallerFileName + "\"";
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"DisplayName", core::GetDisplayName()},
      {"DisplayVersion", entry.version},
      {"Version", entry.version},
      {"Publisher", core::GetPublisher()},
      {"DisplayIcon", entry.install_location + "/" + kIconFileName},
      {"InstallDate", entry.install_date},
      {"UninstallString", uninstaller},
      {"QuietUninstallString", uninstaller + " /SILENT"},
      // Last: what the setup looks for to find an installation.
      {"InstallLocation", entry.install_location},
  };
  const std::vector<std::pair<std::string, std::uint32_t>> numbers = {
      {"NoModify", 1},
      {"NoRepair", 1},
      {"EstimatedSize", entry.estimated_size_kib},
  };
  util::CMyRegKey key;
  // Each write runs only while result is still 0, so the first failing call keeps its code and
  // every later value is skipped. Because InstallLocation comes last in texts, a key that has it
  // also has every other value.
  long result = key.Open(util::HKEY_LOCAL_MACHINE, key_path, true);
  for (const auto& [name, value] : numbers) {
    if (result == 0) result = key.WriteDword(name, value);
  }
  for (const auto& [name, text] : texts) {
    if (result == 0) result = key.WriteString(name, text);
  }
  key.Close();
  if (result != 0) {
    RemoveUninstallEntry();
    // error may be null, and it is left untouched on success.
    if (error != nullptr) *error = result;
    return false;
  }
  return true;
}

std::string ReadInstallLocation() {
  std::string location;
  // location starts empty and is returned exactly as the helper leaves it; the helper's own result
  // is not checked.
  util::GetInstallLocation(UninstallKeyName(), location);
  return location;
}

void RemoveUninstallEntry() { util::DeleteUninstallKey(UninstallKeyName()); }

}  // namespace sample_product
