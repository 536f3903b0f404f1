// The sample product's uninstaller (uninstall.exe in the install folder): removes what the full
// installer put in place and nothing else.
//
// Command line: [/SILENT] [/REMOVEUSERDATA], matched ignoring case. Without /SILENT the program
// asks first (uninstaller_main.cpp); /REMOVEUSERDATA also removes the user's data folder,
// which otherwise stays.
//
// Removes the files named in the install folder's file list, the list and the installer's log,
// the menu entry and the desktop shortcut when they belong to this install folder, the
// uninstall entry when it names this folder, and the install folder when it is then empty.
// Links are removed as links. One call on the program's main thread.
#pragma once

#include <string>
#include <vector>

namespace sample_product {

class InstallLog;

struct UninstallOptions {
  bool silent = false;
  bool remove_user_data = false;
};

UninstallOptions ParseUninstallArguments(const std::vector<std::string>& arguments);

// 0 when the installation in install_folder is removed; 1 when there is none there or a part
// could not be removed (the log says which).
int Uninstall(const std::string& install_folder, const UninstallOptions& options, InstallLog& log);

}  // namespace sample_product
