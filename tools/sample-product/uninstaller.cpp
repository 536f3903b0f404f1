/*
 * Parses the uninstaller's switches and removes one installation. It removes the files listed line
 * by line in the install folder's manifest, then the install log and the manifest itself. It then
 * removes the shortcuts in the common programs and desktop folders whose contents point at this
 * folder, the uninstall entry when it names this folder, optionally the user's data, and finally
 * the folder if it is empty. Each failure is logged and makes the result 1, but the remaining
 * steps still run.
 */
#include "tools/sample-product/uninstaller.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/codepage.h"
#include "platform/known_folders.h"
#include "tools/sample-product/desktop_entry.h"
#include "tools/sample-product/install_folder.h"
#include "tools/sample-product/install_log.h"
#include "tools/sample-product/product_layout.h"
#include "tools/sample-product/uninstall_entry.h"

namespace sample_product {
namespace {

// Compares ASCII letters without regard to case and without using the locale; for example
// "/silent" matches "/SILENT", while other bytes must be equal.
bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string KnownFolderPath(platform::KnownFolder folder) {
  const auto path = platform::GetKnownFolder(folder);
  // A known folder that cannot be found gives an empty path, which RemoveShortcut treats as
  // nothing to remove.
  return path ? platform::WideToNarrow(*path, platform::CodePage::kAnsi) : std::string();
}

// Removes the shortcut in the known folder when it is an entry of this installation.
void RemoveShortcut(platform::KnownFolder where, const std::string& install_folder, InstallLog& log) {
  const std::string path = KnownFolderPath(where);
  int error = 0;
  auto folder = path.empty() ? nullptr : InstallFolder::Open(path, false, &error);
  if (!folder) return;
  const auto text = folder->ReadFile(ShortcutFileName(), 64 * 1024);
  // The shortcut is removed only when its text points at this install folder, so a same-named
  // shortcut of another installation stays. A failed read or removal is not logged.
  if (text && IsDesktopEntryFor(*text, install_folder) && folder->RemoveFile(ShortcutFileName())) {
    log.Line("Removed " + path + "/" + ShortcutFileName() + ".");
  }
}

}  // namespace

// Unknown arguments are ignored, repeats are harmless, and both switches can be given together.
UninstallOptions ParseUninstallArguments(const std::vector<std::string>& arguments) {
  UninstallOptions options;
  for (const auto& argument : arguments) {
    if (SameNoCase(argument, "/SILENT")) options.silent = true;
    if (SameNoCase(argument, "/REMOVEUSERDATA")) options.remove_user_data = true;
  }
  return options;
}

int Uninstall(const std::string& install_folder, const UninstallOptions& options, InstallLog& log) {
  int error = 0;
  auto folder = InstallFolder::Open(install_folder, false, &error);
  if (!folder) {
    log.Line("ERROR: cannot open the install folder " + install_folder + ": " + std::strerror(error));
    return 1;
  }
  // Without the manifest there is nothing to say which files belong to the product, so the run
  // stops before touching anything.
  const auto manifest = folder->ReadFile(kManifestFileName);
  if (!manifest) {
    log.Line("ERROR: no installation of the product in " + install_folder);
    return 1;
  }
  bool ok = true;
  std::istringstream lines(*manifest);
  std::string name;
  while (std::getline(lines, name)) {
    // Lines that fail IsPlainFileName, such as empty lines, are skipped silently: they are neither
    // removed nor counted as errors.
    if (!IsPlainFileName(name)) continue;
    if (folder->RemoveFile(name, &error)) {
      log.Line("Removed " + install_folder + "/" + name + ".");
    } else {
      log.Line("ERROR: cannot remove " + install_folder + "/" + name + ": " + std::strerror(error));
      ok = false;
    }
  }
  // The log's removal result is ignored. The manifest's result counts, and the call is placed
  // before "&& ok" so it still runs when ok is already false.
  folder->RemoveFile(kInstallLogFileName);
  ok = folder->RemoveFile(kManifestFileName) && ok;

  RemoveShortcut(platform::KnownFolder::kCommonPrograms, install_folder, log);
  RemoveShortcut(platform::KnownFolder::kDesktop, install_folder, log);
  // This is an exact string comparison, so the caller must pass the folder exactly as the entry
  // records it. An entry naming another folder is left alone.
  if (ReadInstallLocation() == install_folder) {
    RemoveUninstallEntry();
    log.Line("Removed the uninstall entry " + UninstallKeyName() + ".");
  }
  if (options.remove_user_data) {
    const std::string data = UserDataFolder();
    // An empty data path counts as a failure, the same as a failed removal.
    if (!data.empty() && RemoveFolderTree(data)) {
      log.Line("Removed the user's data " + data + ".");
    } else {
      log.Line("ERROR: cannot remove the user's data " + data);
      ok = false;
    }
  }
  // Files that were not in the manifest keep the folder in place.
  if (folder->RemoveIfEmpty()) {
    log.Line("Removed the install folder " + install_folder + ".");
  } else {
    log.Line("The install folder " + install_folder + " holds other files and stays.");
  }
  log.Line(ok ? "Uninstall finished." : "Uninstall finished with errors.");
  return ok ? 0 : 1;
}

}  // namespace sample_product
