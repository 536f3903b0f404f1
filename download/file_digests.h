// MD5 digests of a file on disk in the descriptor's text form: the whole file, and every
// 1 MiB piece (the last one may be shorter). Used by the already-present check, by the
// verification after the transfers and by the hashing of pieces while they arrive.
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
// The digest of piece `piece` alone (up to 1 MiB from piece × 1 MiB; shorter at the file's
// end); nullopt when the file cannot be read there.
std::optional<std::string> PieceDigestAt(const std::string& path, std::size_t piece);

}  // namespace download
