// The digests a descriptor carries for a file, computed in one pass over the file: its size,
// the MD5 of the whole file and the MD5 of every 1 MiB piece (the last one may be shorter),
// all in the descriptor's text form (32 upper-case hex digits).
//
// Used by setup-descriptor on the calling thread; it reads the file and keeps nothing open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct FileDigests {
  std::uint64_t size = 0;
  std::string whole;
  std::vector<std::string> pieces;  // element k: piece k
};

// nullopt when the file cannot be opened or a read fails; *error then says why.
std::optional<FileDigests> ScanFileDigests(const std::string& path, std::string* error);

}  // namespace tools
