// Process environment access for the platform layer and the tools.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The variable's value, or nullopt when it is unset. An empty value counts as set.
std::optional<std::string> GetEnv(const char* name);

// The variable's value when it is set and not empty.
std::optional<std::string> GetNonEmptyEnv(const char* name);

}  // namespace platform
