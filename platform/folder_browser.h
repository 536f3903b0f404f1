// The folder browser: the system's dialog in which the user picks a folder (SHBrowseForFolder;
// a GtkFileChooserDialog in folder mode here), opened with a folder already selected.
//
// Any thread may call it. Like the message boxes, the dialog belongs to the GUI thread, is
// transient for its owner and centred on it, takes the input of its owner only (every other
// window keeps its own), and the caller waits for the answer; on the GUI thread the wait keeps
// dispatching. Without a display no dialog can be shown; the answer is then "nothing chosen", unless a test
// has put its own chooser in place (SetFolderBrowserForTesting).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/gui_types.h"

namespace platform {

// Shows the browser over owner (null: owned by nobody) with title, selecting initial_folder
// when it exists. The chosen folder's absolute path, or nullopt when the user cancelled or no
// browser could be shown.
std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& initial_folder);

// Replaces the dialog for tests: the function receives the title and the initial folder and
// answers as the user would; while it answers, the owner is disabled as the dialog holds it.
// An empty function restores the dialog.
using FolderBrowser =
    std::function<std::optional<std::wstring>(const std::wstring& title, const std::wstring& initial)>;
void SetFolderBrowserForTesting(FolderBrowser browser);

}  // namespace platform
