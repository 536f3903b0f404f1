// MD5 digests of a file on disk in the descriptor's text form: the whole file, and every
// 1 MiB piece (the last one may be shorter). Used by the already-present check and by the
// verification after the transfers.
//
// Free functions; each opens the file read-only on its own and closes it again.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace download {

// nullopt when the file cannot be opened or a read fails.
std::optional<std::string> WholeFileDigest(const std::string& path);
std::optional<std::vector<std::string>> PieceDigests(const std::string& path);

}  // namespace download
