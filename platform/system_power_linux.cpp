/*
 * Restarts the machine through systemctl behind the SystemPower interface, and lets tests swap in
 * a fake through an atomic pointer that GetSystemPower reads on every call. WhyRebootIsRefused
 * gates the real restart, and Reboot asks it again itself.
 */
#include "platform/system_power.h"

#include <atomic>

#include "platform/child_process.h"
#include "platform/environment.h"
#include "platform/privileges.h"

namespace platform {
namespace {

class SystemdPower : public SystemPower {
 public:
  bool Reboot() override {
    // Asked again here, so a caller that never asked WhyRebootIsRefused still cannot start
    // systemctl as non-root or in a sandboxed run.
    if (WhyRebootIsRefused()) return false;
    int error = 0;
    const auto code = RunAndCapture({.argv = {"systemctl", "reboot"}}, nullptr, &error);
    // True only when the command produced a result and that result is 0; no result or any other
    // value counts as a refusal.
    return code && *code == 0;
  }
};

// Atomic so that one thread may set or clear the fake while another calls GetSystemPower.
std::atomic<SystemPower*> g_fake{nullptr};

}  // namespace

std::optional<std::string> WhyRebootIsRefused() {
  if (!IsElevated()) return "only root may restart the machine";
  if (GetNonEmptyEnv("QUILLAR_SANDBOX")) return "the machine places are sandboxed (QUILLAR_SANDBOX is set)";
  return std::nullopt;
}

SystemPower& GetSystemPower() {
  // Built on the first call even while a fake is set, so clearing the fake always gives back this
  // same object.
  static SystemdPower real;
  if (SystemPower* fake = g_fake.load()) return *fake;
  return real;
}

void SetSystemPowerForTesting(SystemPower* fake) { g_fake.store(fake); }

}  // namespace platform
