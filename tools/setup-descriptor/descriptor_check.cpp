/*
 * Checks a file against a download descriptor. The descriptor text is parsed as XML and read with
 * download::ReadDescriptorFields, then the file is scanned with ScanFileDigests and the two are
 * compared piece by piece into a CheckReport. A parse or read failure returns early with only
 * failure set; descriptor_rejected tells a descriptor failure apart from a file error.
 * FormatCheckReport turns the report into one line per differing piece plus size, count and
 * whole-file lines, and ends with a summary.
 */
#include "tools/setup-descriptor/descriptor_check.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "download/descriptor_reader.h"
#include "download/download_types.h"
#include "tools/setup-descriptor/file_digest_scan.h"
#include "xml/ixml_parse.h"

namespace tools {
namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  // Each byte goes through unsigned char before toupper, which keeps negative char values out of
  // toupper's range.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string DigestNote(const std::string& expected, const std::string& found) {
  // The note is added only when the digests differ solely in letter case, which points to the
  // descriptor's casing as the cause of the mismatch.
  if (!found.empty() && expected != found && EqualIgnoringCase(expected, found)) {
    return " (the descriptor's digest is not in upper case; the engine compares digests exactly)";
  }
  return {};
}

}  // namespace

CheckReport CheckFile(const std::string& file, const std::string& descriptor_text) {
  CheckReport report;
  std::shared_ptr<xml::IXMLParse> document;
  if (core::Failed(xml::CreateXMLParse(document)) ||
      !document->LoadFromText(descriptor_text.c_str(), descriptor_text.size())) {
    report.failure =
        "the descriptor is not an XML document (" + download::DownloadErrorName(download::ConfigLoadError) + ")";
    report.descriptor_rejected = true;
    return report;
  }
  download::DownloadInfo info;
  const download::DownloadError code = download::ReadDescriptorFields(*document, std::string(), info);
  if (code != download::NoError) {
    report.failure = "the engine rejects the descriptor: " + download::DownloadErrorName(code);
    report.descriptor_rejected = true;
    return report;
  }
  std::string error;
  const auto digests = ScanFileDigests(file, &error);
  if (!digests) {
    report.failure = error;
    return report;
  }

  report.descriptor_size = info.size;
  report.file_size = digests->size;
  // Ceiling division: with P = kPieceSize, a size of 2P + 1 gives 3 pieces, 2P gives 2, and 0
  // gives 0.
  report.pieces_by_size = (static_cast<std::int64_t>(info.size) + download::kPieceSize - 1) / download::kPieceSize;
  report.piece_digest_count = static_cast<std::int64_t>(info.piece_hashes.size());
  report.expected_whole = info.file_hash;
  report.found_whole = digests->whole;

  const auto size = static_cast<std::int64_t>(info.size);
  const auto file_bytes = static_cast<std::int64_t>(digests->size);
  // Walking the longer of the two lists reports pieces that only one side has, with the other
  // side's digest left empty.
  const std::size_t count = std::max(info.piece_hashes.size(), digests->pieces.size());
  for (std::size_t k = 0; k < count; ++k) {
    PieceDifference piece;
    piece.index = static_cast<std::int64_t>(k);
    if (k < info.piece_hashes.size()) piece.expected = info.piece_hashes[k];
    if (k < digests->pieces.size()) piece.found = digests->pieces[k];
    // A piece matches only when the descriptor has a digest and the file's digest is the same
    // text.
    if (!piece.expected.empty() && piece.expected == piece.found) continue;
    piece.first = piece.index * download::kPieceSize;
    // A piece ends at the descriptor's size; pieces past it end at the file's size.
    std::int64_t limit = piece.first + download::kPieceSize;
    // With P = kPieceSize, a descriptor size of 2P + 10 and a 5P-byte file: piece 2 spans 2P to 2P
    // + 9, piece 3 spans 3P to 4P - 1, and piece 5, past both sizes, spans 5P to 6P - 1.
    if (piece.first < size) {
      limit = size;
    } else if (piece.first < file_bytes) {
      limit = file_bytes;
    }
    piece.last = std::min(piece.first + download::kPieceSize, limit) - 1;
    report.differences.push_back(piece);
  }
  return report;
}

std::string FormatCheckReport(const CheckReport& report) {
  // When failure is set, the other fields were never filled, so nothing else is printed.
  if (report.failure) return "error: " + *report.failure + "\n";
  std::string text;
  for (const auto& piece : report.differences) {
    text += "piece " + std::to_string(piece.index) + " (bytes " + std::to_string(piece.first) + "-" +
            std::to_string(piece.last) + "): ";
    if (piece.expected.empty()) {
      text += "no digest in the descriptor, file " + piece.found + "\n";
    } else if (piece.found.empty()) {
      text += "descriptor " + piece.expected + ", missing from the file\n";
    } else {
      text += "descriptor " + piece.expected + ", file " + piece.found + DigestNote(piece.expected, piece.found) + "\n";
    }
  }
  // The size, piece-count and whole-digest lines can appear even when no piece differs, because
  // Matches() requires all of them.
  if (report.file_size != static_cast<std::uint64_t>(report.descriptor_size)) {
    text += "size: descriptor " + std::to_string(report.descriptor_size) + " bytes, file " +
            std::to_string(report.file_size) + " bytes\n";
  }
  if (report.piece_digest_count != report.pieces_by_size) {
    text += "the descriptor lists " + std::to_string(report.piece_digest_count) + " piece digests for " +
            std::to_string(report.pieces_by_size) + " pieces of " + std::to_string(report.descriptor_size) + " bytes\n";
  }
  if (!report.WholeMatches()) {
    text += "whole file: descriptor " + report.expected_whole + ", file " + report.found_whole +
            DigestNote(report.expected_whole, report.found_whole) + "\n";
  }
  if (report.Matches()) {
    text +=
        "match: " + std::to_string(report.pieces_by_size) + " pieces and the whole file agree with the descriptor\n";
  } else {
    // The total is the larger of the descriptor's digest count and the pieces the file's own size
    // needs. For example, 3 digests against a file needing 5 pieces prints "of 5".
    text += std::to_string(report.differences.size()) + " of " +
            std::to_string(std::max<std::int64_t>(
                report.piece_digest_count,
                static_cast<std::int64_t>((report.file_size + download::kPieceSize - 1) / download::kPieceSize))) +
            " pieces differ\n";
  }
  return text;
}

}  // namespace tools
