// The sample product's names: what its full installer puts where and what its uninstaller
// removes. The sample product stands for the real product the setup downloads and starts; its
// three programs (the full installer, the application Quillar_x64.exe and uninstall.exe) share
// these names so that installing and uninstalling agree.
//
// Product names come from the product configuration (core/), like everywhere else in the tree.
// Free functions without state; any thread.
#pragma once

#include <string>

namespace sample_product {

// Files of the install folder.
inline constexpr const char* kIconFileName = "quillar.png";
inline constexpr const char* kUninstallerFileName = "uninstall.exe";
// The names of the files the installation put into the install folder, one per line: what the
// next installation replaces and what the uninstaller removes.
inline constexpr const char* kManifestFileName = "quillar-install.manifest";
// The full installer's own log, beside the installed files.
inline constexpr const char* kInstallLogFileName = "quillar-full-installer.log";
// The payload entry with the product's version and date; read by the installer, not installed.
inline constexpr const char* kProductInfoEntry = "product.ini";

// The application of the 64-bit build: Quillar_x64.exe.
std::string ApplicationFileName();
// "Quillar (x64)": the uninstall entry's key name below the uninstall root.
std::string UninstallKeyName();
// "Quillar.desktop": the menu entry in the common Programs folder and the desktop shortcut.
std::string ShortcutFileName();
// The key a desktop entry of ours carries with the install folder it belongs to, so that an
// uninstaller removes only the entries of its own installation.
inline constexpr const char* kDesktopEntryLocationKey = "X-Quillar-InstallLocation";

// A name that may stand in the install folder: not empty, not "." or "..", without "/" and
// without control characters. Names from the payload and the manifest are checked with it, so
// neither can reach outside the install folder.
bool IsPlainFileName(const std::string& name);

// The user's data folder of the product: roaming application data + Corvanta/Quillar.
std::string UserDataFolder();
// Where the application records its starts: $XDG_STATE_HOME/Corvanta/Quillar/app-starts.log.
std::string ApplicationStartsFile();

}  // namespace sample_product
