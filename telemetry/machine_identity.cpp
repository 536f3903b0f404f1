#include "telemetry/machine_identity.h"

#include <algorithm>
#include <cstdio>

#include "platform/guid.h"
#include "util/os_queries.h"
#include "util/trace.h"

namespace telemetry {
namespace {

// Address prefixes of virtual machines' adapters. They are compared case-sensitively with the
// lower-case MAC texts, so the entries with upper-case letters never match; the product
// family's machine ids depend on exactly this behaviour.
const std::vector<std::string>& VirtualMachinePrefixes() {
  static const std::vector<std::string> prefixes = {"00-05-69", "00-0C-29", "00-50-56", "00-1c-14", "00-1C-42",
                                                    "00-03-FF", "00-0F-4B", "00-16-3E", "08-00-27"};
  return prefixes;
}

void AppendJoined(std::string& text, const std::string& part) {
  if (!text.empty()) text += ":";
  text += part;
}

class MachineAdapters : public IAdapterSource {
 public:
  std::optional<std::vector<platform::NetworkAdapter>> ListAdapters() override {
    return platform::ListNetworkAdapters();
  }
};

}  // namespace

std::string MacText(const std::array<std::uint8_t, 6>& a) {
  char buffer[18];
  std::snprintf(buffer, sizeof(buffer), "%02x-%02x-%02x-%02x-%02x-%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  return buffer;
}

std::string ComputeMachineId(IAdapterSource& source) {
  const auto adapters = source.ListAdapters();
  if (!adapters) {
    util::Trace("failed to call GetAdaptersInfo\n");
    return {};
  }
  std::string first_three;
  std::string id;
  for (std::size_t i = 0; i < adapters->size(); ++i) {
    const std::string mac = MacText((*adapters)[i].address);
    if (i < 3) {
      // The prefixes are looked for in the text taken so far, not in this adapter's address:
      // the first adapter is always taken, a later one only while no prefix occurs yet.
      const auto& prefixes = VirtualMachinePrefixes();
      const bool virtual_seen = std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
        return first_three.find(p) != std::string::npos;
      });
      if (!virtual_seen) AppendJoined(first_three, mac);
    }
    if ((*adapters)[i].physical) AppendJoined(id, mac);
  }
  if (id.empty()) {
    if (!first_three.empty()) {
      id = first_three;
    } else if (const auto fresh = source.ListAdapters()) {
      for (std::size_t i = 0; i < fresh->size() && i < 3; ++i) AppendJoined(id, MacText((*fresh)[i].address));
    }
  }
  std::vector<std::string> parts;
  if (util::SplitText(id, ":", parts) >= 2) {
    std::sort(parts.begin(), parts.end());
    id.clear();
    for (const auto& p : parts) AppendJoined(id, p);
  }
  return id;
}

std::string MachineIdCache::Get(IAdapterSource& source) {
  std::lock_guard<std::mutex> lock(lock_);
  if (id_.empty()) id_ = ComputeMachineId(source);
  return id_;
}

std::string GetMachineId() {
  static MachineIdCache cache;
  static MachineAdapters machine;
  return cache.Get(machine);
}

std::string NewRunId() {
  const platform::Guid g = platform::CreateGuid();
  char buffer[33];
  std::snprintf(buffer, sizeof(buffer), "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buffer;
}

}  // namespace telemetry
