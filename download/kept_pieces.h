// Which 1 MiB pieces of a partly downloaded file on disk match the descriptor's digests, read
// as little of the file as the answer needs.
//
// A download killed half-way leaves a sparse output: the ranges wrote at their own offsets, so
// the parts never reached are holes (the file system stores nothing there and reads them as
// zeros). The file's data extents are found with lseek's SEEK_DATA and SEEK_HOLE, and:
//  - a piece wholly inside a hole reads as zeros: it matches only if its digest is the one
//    digest of that many zero bytes, compared without reading the piece;
//  - a piece partly in a hole is hashed as it reads: its data read from the disk, its hole
//    part as zeros (not read), so it matches only if its digest happens to;
//  - a piece wholly in data is read and hashed;
//  - a piece reaching past the file's end is missing.
// The answer is therefore exactly what hashing every piece as read would give; only the reads
// of zeros are saved. A file system without hole reporting reports the whole file as data.
//
// The data is hashed on two threads at once (a core each), every piece by one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace download {

struct KeptPieces {
  // Per piece of the descriptor: the bytes on disk match its digest.
  std::vector<bool> present;
  std::uint64_t bytes_read = 0;  // data read and hashed
  std::size_t hole_pieces = 0;   // pieces wholly in a hole (decided without reading)
};

// file_size and piece_digests describe the complete file (piece_digests: one per 1 MiB piece,
// upper-case hex). nullopt when the file cannot be opened or read, or when cancelled() turned
// true meanwhile (it is asked before each piece, from both hashing threads).
std::optional<KeptPieces> FindKeptPieces(const std::string& path, std::uint64_t file_size,
                                         const std::vector<std::string>& piece_digests,
                                         const std::function<bool()>& cancelled);

}  // namespace download
