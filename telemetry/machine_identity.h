// The two identities that travel with the statistics: the machine id, which names this
// computer across runs and across the maker's products (it keys the user profile and goes
// into every report and the thank-you page address), and the run id, a fresh GUID per run.
//
// The machine id is built from the MAC addresses of the network adapters, favouring physical
// ones; its text must come out exactly as on every other installation of the product family.
// It is computed once per process and kept; an empty result (no adapter information) is
// computed again on the next call. Any thread may call.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/network_adapters.h"

namespace telemetry {

// Where the adapter list comes from: the machine (ListNetworkAdapters) or a test's fake.
class IAdapterSource {
 public:
  virtual ~IAdapterSource() = default;
  // nullopt when the adapter information cannot be read.
  virtual std::optional<std::vector<platform::NetworkAdapter>> ListAdapters() = 0;
};

// "%02x-%02x-%02x-%02x-%02x-%02x", for example 00-1a-2b-3c-4d-5e.
std::string MacText(const std::array<std::uint8_t, 6>& address);

// One computation of the machine id over a source (no caching).
std::string ComputeMachineId(IAdapterSource& source);

// A machine id computed once and kept; an empty id is not kept.
class MachineIdCache {
 public:
  std::string Get(IAdapterSource& source);

 private:
  std::mutex lock_;
  std::string id_;
};

// The machine id of this computer (the process-wide cache over the machine's adapters).
std::string GetMachineId();

// A new run id: a GUID as 32 upper-case hexadecimal digits without separators.
std::string NewRunId();

}  // namespace telemetry
