// The sample product's uninstall entry in the machine registry store: the key "Quillar (x64)"
// below the uninstall root, with the values an installer writes for the setup, the system's
// program list and the uninstaller.
// Free functions; any thread (each opens and closes its key).
#pragma once

#include <cstdint>
#include <string>

namespace sample_product {

struct UninstallEntry {
  std::string install_location;
  std::string version;
  std::uint32_t estimated_size_kib = 0;
  std::string install_date;  // YYYYMMDD
};

// Writes every value of the entry into a fresh key (a key left by an earlier installation is
// removed first). On any failed write the key is removed again and false returned with
// *error set to the Win32 code, so there is a whole entry or none.
bool WriteUninstallEntry(const UninstallEntry& entry, long* error);

// The entry's "InstallLocation", empty when there is no entry.
std::string ReadInstallLocation();

// Removes the entry.
void RemoveUninstallEntry();

}  // namespace sample_product
