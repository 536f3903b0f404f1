// The entries of an archive as the 7z program lists them ("7z l -slt"), and the rule that keeps
// an extraction inside its output folder.
//
// Pure functions over text; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archive {

struct ArchiveEntry {
  std::string path;
  bool folder = false;
  bool link = false;  // a symbolic link, a hard link or a reparse point
};

// Reads the technical listing. Returns false, with the reason in *problem, when the listing
// cannot be read unambiguously (a name with a line break in it can fake the lines after it, so
// any line out of place refuses the whole archive).
bool ParseArchiveListing(std::string_view text, std::vector<ArchiveEntry>* entries, std::string* problem);

// Why extracting the entry could write outside the output folder: an absolute path, a ".."
// step, or a link (whose target could point anywhere). Empty when the entry is safe.
std::string UnsafeEntryReason(const ArchiveEntry& entry);

// The entry's path split at "/" and "\" (both separate folders in archives made on Windows),
// without empty pieces.
std::vector<std::string> EntryPathComponents(std::string_view path);

}  // namespace archive
