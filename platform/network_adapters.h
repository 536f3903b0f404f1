// The machine's network adapters as the machine identity reads them: each adapter's hardware
// address and whether it is a physical device.
//
// On Linux the adapters are the interfaces of /sys/class/net in interface-index order, without
// loopback interfaces and without interfaces whose address is not a six-byte address or is all
// zeros; "physical" means the interface has a "device" link (it sits on a bus, the counterpart
// of the PCI test on Windows). Reading has no side effects; any thread may call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
  std::string name;  // interface name, for example "enp3s0"
  std::array<std::uint8_t, 6> address{};
  bool physical = false;
};

// The adapters of this machine; nullopt when the adapter information cannot be read at all.
std::optional<std::vector<NetworkAdapter>> ListNetworkAdapters();

// The same over another sysfs class folder laid out like /sys/class/net (tests).
std::optional<std::vector<NetworkAdapter>> ListNetworkAdaptersIn(const std::string& class_folder);

}  // namespace platform
