#include "platform/named_mutex.h"

#include <map>

namespace platform {

NamedMutexHandle OpenNamedMutex(const std::string& name) {
  static std::mutex table_lock;
  static std::map<std::string, std::weak_ptr<std::recursive_mutex>> table;
  std::lock_guard<std::mutex> guard(table_lock);
  auto& slot = table[name];
  if (auto existing = slot.lock()) return existing;
  auto created = std::make_shared<std::recursive_mutex>();
  slot = created;
  // Drop entries whose mutex is gone so the table stays as small as the live names.
  std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
  return created;
}

}  // namespace platform
