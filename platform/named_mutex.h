// Named mutexes: every OpenNamedMutex call with the same name, from any thread, yields the
// same mutex for as long as one handle to it is alive (the Windows CreateMutex contract within
// one process). The mutex is recursive, as Windows mutexes are for their owning thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace platform {

using NamedMutexHandle = std::shared_ptr<std::recursive_mutex>;

NamedMutexHandle OpenNamedMutex(const std::string& name);

}  // namespace platform
