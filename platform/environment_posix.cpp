/*
 * Reads process environment variables through getenv and copies each value into a string;
 * GetNonEmptyEnv filters GetEnv so an empty value reads as unset.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> GetNonEmptyEnv(const char* name) {
  auto value = GetEnv(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace platform
