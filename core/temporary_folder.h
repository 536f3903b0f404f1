// Private working folders in the temporary folder, named by the tick count as the system names
// them, followed by six random characters ("<temp>/<tick in lower-case hex>XXXXXX/"), with mode
// 0700.
//
// Used by the 7z operator (a copy of an archive held in memory) and the package unpacker (a large
// payload copied out of the package). Any thread may call these; the folder a call returns was
// created by that call alone, so removing it later can never take anyone else's files.
#pragma once

#include <string>

namespace core {

// Creates a folder that did not exist before under the temporary folder (creating the temporary
// folder itself when it is missing) and returns its path ending in "/". Two calls within one
// millisecond still get different folders. Empty when no folder could be created.
std::wstring CreateTemporaryFolder();

// Deletes a folder with everything below it. Symbolic links are removed as links, never
// followed. False when something could not be deleted.
bool DeleteFolderTree(const std::wstring& path);

}  // namespace core
