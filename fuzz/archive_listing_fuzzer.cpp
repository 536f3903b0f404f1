// Fuzzes the reading of the 7z program's technical listing ("7z l -slt", archive/
// archive_listing.h), which decides whether an archive may be extracted at all, and the rule
// that keeps every entry inside the output folder. Property: an entry judged safe is relative,
// has no ".." step and is no link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_listing.h"
#include "fuzz/fuzz_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<archive::ArchiveEntry> entries;
  std::string problem;
  if (!archive::ParseArchiveListing(text, &entries, &problem)) return 0;
  for (const archive::ArchiveEntry& entry : entries) {
    const std::string reason = archive::UnsafeEntryReason(entry);
    const std::vector<std::string> components = archive::EntryPathComponents(entry.path);
    if (!reason.empty()) continue;
    if (entry.link || (!entry.path.empty() && (entry.path[0] == '/' || entry.path[0] == '\\'))) std::abort();
    for (const std::string& component : components) {
      if (component.empty() || component == "..") std::abort();
    }
  }
  return 0;
}
