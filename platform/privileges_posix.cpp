#include "platform/privileges.h"

#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

// -1: no override; 0 or 1: the answer tests asked for.
std::atomic<int> g_override{-1};

}  // namespace

bool IsElevated() {
  const int forced = g_override.load();
  if (forced >= 0) return forced == 1;
  return ::geteuid() == 0;
}

void SetElevatedForTesting(std::optional<bool> elevated) { g_override.store(elevated ? (*elevated ? 1 : 0) : -1); }

}  // namespace platform
