// UrlSelector: the API client's choice among its endpoints. Entries are kept in ascending key
// order ("*" the default host, then the region keys "ENU", "GER", "JPN"); the default entry or
// the preferred region's entry comes first, then the rest in key order; an entry that failed
// is not offered again. Owned by one ApiClient; one thread.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace telemetry {

class UrlSelector {
 public:
  static constexpr char kDefaultKey[] = "*";

  struct Entry {
    std::string key;
    std::string base_url;
    bool available = true;
  };

  // table: region key → base URL.
  UrlSelector(const std::map<std::string, std::string>& table, std::string preferred_key);

  // Appended to every URL as "?index=" + name when not empty.
  void SetIndexName(std::string name) { index_name_ = std::move(name); }

  // The first available entry that is the default's or the preferred key's; else the first
  // available entry; none when every entry has failed.
  std::optional<std::size_t> NextIndex() const;

  std::string UrlAt(std::size_t index) const;
  void MarkUnavailable(std::size_t index);

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::string preferred_key_;
  std::string index_name_;
};

}  // namespace telemetry
