// Whether this process runs with administrator rights: on this platform, as the superuser
// (effective user id 0). The registry of the machine, Program Files and restarts need it.
//
// Thread-safe. Tests may make the process act as an ordinary user (or as an administrator)
// without changing who it really is, to exercise both sides of the elevation rules.
#pragma once

#include <optional>

namespace platform {

bool IsElevated();

// nullopt: answer the truth again.
void SetElevatedForTesting(std::optional<bool> elevated);

}  // namespace platform
