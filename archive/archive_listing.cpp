#include "archive/archive_listing.h"

#include <cctype>

namespace archive {
namespace {

// "Key = value" or "Key =": the only shape of a line inside an entry's block.
bool SplitKeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
  const std::size_t eq = line.find(" =");
  if (eq == std::string_view::npos || eq == 0) return false;
  const std::string_view k = line.substr(0, eq);
  if (!std::isalpha(static_cast<unsigned char>(k.front()))) return false;
  for (char c : k) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ') return false;
  }
  std::string_view rest = line.substr(eq + 2);
  if (!rest.empty()) {
    if (rest.front() != ' ') return false;
    rest.remove_prefix(1);
  }
  *key = k;
  *value = rest;
  return true;
}

bool HasParentStep(std::string_view text) {
  for (const auto& piece : EntryPathComponents(text)) {
    if (piece == "..") return true;
  }
  return false;
}

// A file-mode token such as "lrwxrwxrwx" (Unix type letter and permissions).
bool IsLinkMode(std::string_view token) {
  if (token.size() != 10 || token.front() != 'l') return false;
  for (char c : token.substr(1)) {
    if (std::string_view("-rwxsStT").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The Windows attribute letters as 7-Zip prints them; "L" is a reparse point (a link).
bool IsReparsePointLetters(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token) {
    if (std::string_view("RHS8DAdNTsLCOIEV").find(c) == std::string_view::npos) return false;
  }
  return token.find('L') != std::string_view::npos;
}

bool AttributesSayLink(std::string_view value) {
  std::size_t pos = 0;
  bool first = true;
  while (pos < value.size()) {
    const std::size_t end = value.find(' ', pos);
    const std::string_view token = value.substr(pos, end == std::string_view::npos ? value.npos : end - pos);
    if (IsLinkMode(token) || (first && IsReparsePointLetters(token))) return true;
    if (!token.empty()) first = false;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> EntryPathComponents(std::string_view path) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

bool ParseArchiveListing(std::string_view text, std::vector<ArchiveEntry>* entries, std::string* problem) {
  entries->clear();
  problem->clear();
  // The archive's own properties come first; its entries follow a line of ten dashes.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (line == "----------" || line == "----------\r") {
      start = end == std::string_view::npos ? text.size() : end + 1;
      break;
    }
    if (end == std::string_view::npos) {
      // No entries section: an empty archive lists nothing after its properties.
      return true;
    }
    start = end + 1;
  }

  bool in_block = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (HasParentStep(line)) {
      *problem = "a \"..\" step in the listing line \"" + std::string(line) + "\"";
      return false;
    }
    if (line.empty()) {
      in_block = false;
      continue;
    }
    std::string_view key;
    std::string_view value;
    if (!SplitKeyValue(line, &key, &value)) {
      // Outside the entries 7z ends with a summary ("Warnings: 1"); inside one, a line that is
      // not "Key = value" can only come from a name with a line break.
      if (in_block) {
        *problem = "an unreadable listing line \"" + std::string(line) + "\"";
        return false;
      }
      continue;
    }
    if (key == "Path") {
      if (in_block) {
        *problem = "two paths in one entry near \"" + std::string(value) + "\"";
        return false;
      }
      entries->push_back({std::string(value), false, false});
      in_block = true;
      continue;
    }
    if (!in_block) {
      *problem = "a listing line outside every entry \"" + std::string(line) + "\"";
      return false;
    }
    ArchiveEntry& entry = entries->back();
    if (key == "Folder") {
      entry.folder = value == "+";
    } else if (key == "Attributes" || key == "Mode") {
      entry.link = entry.link || AttributesSayLink(value);
    } else if ((key == "Symbolic Link" || key == "Hard Link" || key == "Link") && !value.empty()) {
      entry.link = true;
    }
  }
  return true;
}

std::string UnsafeEntryReason(const ArchiveEntry& entry) {
  if (!entry.path.empty() && (entry.path.front() == '/' || entry.path.front() == '\\')) return "it has an absolute path";
  if (HasParentStep(entry.path)) return "it climbs out with \"..\"";
  if (entry.link) return "it is a link";
  return "";
}

}  // namespace archive
