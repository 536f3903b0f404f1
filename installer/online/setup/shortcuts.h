// The product's shortcuts as freedesktop desktop entries, and telling the desktop to reread its
// menus. The package branch creates them after it has put the files in place; the uninstall
// work removes them.
//
// Location codes (shared with the uninstall work): 0 Quick Launch and 1 the pinned taskbar,
// which do not exist on this platform (their folders count as absent, so their helpers answer
// false); 2 the user's Programs folder ($XDG_DATA_HOME/applications); 3 the common Programs
// folder ([sandbox]/usr/share/applications); 4 the desktop (the XDG desktop folder); 5 a folder
// given by the caller (creation only). Larger codes mean the desktop, and the deletion helpers
// also read 5 as the desktop.
//
// A shortcut "NAME.lnk" of the system's names is the desktop entry "NAME.desktop". Free
// functions; any thread (the touched-folder list of RefreshIcons has a lock of its own).
#pragma once

#include <string>

#include "core/hresult.h"

namespace setup {

inline constexpr int kShortcutQuickLaunch = 0;
inline constexpr int kShortcutPinnedTaskbar = 1;
inline constexpr int kShortcutPrograms = 2;
inline constexpr int kShortcutCommonPrograms = 3;
inline constexpr int kShortcutDesktop = 4;
inline constexpr int kShortcutGivenFolder = 5;

// What the package branch asks CreateShortcuts for.
struct ShortcutRequest {
  std::wstring install_directory;
  std::wstring exe_name;       // the application of the chosen build
  std::wstring shortcut_name;  // the decorated display name ("Quillar (x64)")
  std::wstring home_address;   // the product's home page with the version
  bool desktop = false;
  bool start_menu = false;
  bool common_start_menu = false;
};

// The folder of a location code (code 5: given_folder); empty when the location has none here.
std::wstring ShortcutLocationFolder(int code, const std::wstring& given_folder = L"");

// A name that may stand as one entry of a folder: not empty, not "." or "..", without "/" and
// without control characters.
bool IsPlainEntryName(const std::wstring& name);

// The desktop entry of a shortcut. A target that is a web address gives Type=Link with URL;
// anything else Type=Application with Exec (the target and the arguments, quoted by the desktop
// entry rules), Path (the working directory) and Icon (the icon, else the target). Comment
// carries the description. Optional texts may be empty.
std::string DesktopEntryText(const std::wstring& target, const std::wstring& working_directory,
                             const std::wstring& name, const std::wstring& description, const std::wstring& icon,
                             const std::wstring& arguments);

// One argument of an Exec line: kept as it is when it holds no reserved character, else put in
// double quotes with '"', '`', '$' and '\' escaped; '%' is doubled either way.
std::string QuoteExecArgument(const std::string& argument);

// Writes NAME.desktop for target at a location (folder of the code, then sub_folder, created
// with its parents). S_OK; E_POINTER when target or name is null; E_FAIL when the location's
// folder does not exist, a name is not a plain entry name, or the file cannot be written. An
// existing entry of that name is replaced in one step (a reader sees the old or the new one).
// The entry gets the execute bit, so desktops start it as a trusted launcher.
core::HRESULT CreateShortcutAt(const wchar_t* target, const wchar_t* working_directory, const wchar_t* name,
                               int location, const wchar_t* sub_folder, const wchar_t* description, const wchar_t* icon,
                               const wchar_t* arguments);

// Removes the sub-folder folder_name of a location with everything in it (never following a
// link out of it). False when the location's folder does not exist or the name is not plain.
bool DeleteShortcutFolder(int location, const std::wstring& folder_name);
// DeleteShortcutFolder for the user's and the common Programs folder.
void DeleteShortcutFolders(const std::wstring& folder_name);
// Removes the file file_name (".lnk" read as ".desktop") of a location; whether the file went
// is not examined. False when the location's folder does not exist or the name is not plain.
bool DeleteShortcutFile(int location, const std::wstring& file_name);

// Tells the desktop that icons and menus changed: "Shell Icon Size" of the user's window
// metrics key is written as its value plus one and back (a missing, non-numeric or non-positive
// value counts as 32), and update-desktop-database runs on each applications folder a shortcut
// helper touched since the last refresh, when that program exists.
void RefreshIcons();

}  // namespace setup
