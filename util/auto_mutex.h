// A scoped holder of a named mutex: waits without time limit when the handle is not null and
// releases on destruction.
#pragma once

#include "platform/named_mutex.h"

namespace util {

class AutoMutex {
 public:
  explicit AutoMutex(const platform::NamedMutexHandle& handle) : handle_(handle) {
    if (handle_) handle_->lock();
  }
  ~AutoMutex() {
    if (handle_) handle_->unlock();
  }
  AutoMutex(const AutoMutex&) = delete;
  AutoMutex& operator=(const AutoMutex&) = delete;

 private:
  platform::NamedMutexHandle handle_;  // keeps the mutex alive while it is held
};

}  // namespace util
