#include "telemetry/url_selector.h"

namespace telemetry {

UrlSelector::UrlSelector(const std::map<std::string, std::string>& table, std::string preferred_key)
    : preferred_key_(std::move(preferred_key)) {
  for (const auto& [key, url] : table) entries_.push_back({key, url, true});
}

std::optional<std::size_t> UrlSelector::NextIndex() const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.available && (e.key == kDefaultKey || e.key == preferred_key_)) return i;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].available) return i;
  }
  return std::nullopt;
}

std::string UrlSelector::UrlAt(std::size_t index) const {
  if (index >= entries_.size()) return {};
  std::string url = entries_[index].base_url;
  if (!index_name_.empty()) url += "?index=" + index_name_;
  return url;
}

void UrlSelector::MarkUnavailable(std::size_t index) {
  if (index < entries_.size()) entries_[index].available = false;
}

}  // namespace telemetry
