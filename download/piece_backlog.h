// The verification's backlog: the pieces the piece thread had not hashed yet when the last
// transfer ended (on a fast mirror, hashing lags the transfers by a few dozen pieces). They are
// hashed on two threads at once, each piece by one of them, instead of one after the other
// while the other core idles.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace download {

// Per piece of `pieces` (indexes of 1 MiB pieces of the file at path): its digest, nullopt
// when it could not be read.
std::vector<std::optional<std::string>> HashPieceBacklog(const std::string& path,
                                                         const std::vector<std::size_t>& pieces);

}  // namespace download
