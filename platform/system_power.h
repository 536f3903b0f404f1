// Restarting the machine, behind an interface so that tests put a fake in its place and never
// reach the real one.
//
// The real restart is "systemctl reboot", asked for only when we run as root and only when the
// machine places are not sandboxed (QUILLAR_SANDBOX unset): a test or a demonstration never
// restarts the machine it runs on. Any thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

class SystemPower {
 public:
  virtual ~SystemPower() = default;
  // Asks the system to restart now; false when that was refused or could not be asked.
  virtual bool Reboot() = 0;
};

// The fake when a test set one, else the real restart.
SystemPower& GetSystemPower();

// Tests only: replaces the real restart (null puts it back). The fake must outlive its use.
void SetSystemPowerForTesting(SystemPower* fake);

// Why the real restart would be refused now (not root, a sandboxed run); nullopt when it would
// be asked for.
std::optional<std::string> WhyRebootIsRefused();

}  // namespace platform
