// Checking a file against a download descriptor the way the engine's verification sees it:
// the descriptor is read by the engine's own reader (so a descriptor it would reject is
// rejected here with the same error name), and the file's digests are compared exactly, as
// text, with the descriptor's (a lower-case digest never matches, as in the engine).
//
// Used by setup-descriptor on the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct PieceDifference {
  std::int64_t index = 0;
  std::int64_t first = 0;  // byte range of the piece by the descriptor's size (by the file's
  std::int64_t last = 0;   // size for pieces past the descriptor's end)
  std::string expected;    // empty: the descriptor has no digest for this piece
  std::string found;       // empty: the file does not reach this piece
};

struct CheckReport {
  // Set when the check could not be made: the file cannot be read or the engine rejects the
  // descriptor. Nothing else is meaningful then.
  std::optional<std::string> failure;
  bool descriptor_rejected = false;  // the failure is the descriptor's, not a read error

  std::int64_t descriptor_size = 0;
  std::uint64_t file_size = 0;
  std::int64_t pieces_by_size = 0;  // pieces a file of the descriptor's size has
  std::int64_t piece_digest_count = 0;
  std::string expected_whole;
  std::string found_whole;
  std::vector<PieceDifference> differences;

  bool WholeMatches() const { return expected_whole == found_whole; }
  bool Matches() const {
    return !failure && differences.empty() && WholeMatches() &&
           file_size == static_cast<std::uint64_t>(descriptor_size) && piece_digest_count == pieces_by_size;
  }
};

CheckReport CheckFile(const std::string& file, const std::string& descriptor_text);

// The report as setup-descriptor prints it: one line per difference, then a summary line.
std::string FormatCheckReport(const CheckReport& report);

}  // namespace tools
