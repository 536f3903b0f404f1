/*
 * Lists the entries of a sysfs net class folder. It skips loopback interfaces, found by type or by
 * flags, and any whose address file is missing, is not a six-byte colon-separated address, or is
 * all zeros. Each kept entry records whether a device entry exists beside it. All are then sorted
 * by ifindex with the name breaking ties, so the result does not follow readdir's order. Only a
 * folder that cannot be opened gives nullopt; an empty folder gives an empty list.
 */
#include <dirent.h>
#include <net/if.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/network_adapters.h"

namespace platform {
namespace {

constexpr unsigned kArphrdLoopback = 772;  // ARPHRD_LOOPBACK of <linux/if_arp.h>

std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// Base 0 accepts decimal and also the 0x-prefixed hexadecimal that flags files hold; a line with
// no leading digits gives nullopt.
std::optional<unsigned long> ReadNumber(const std::string& path) {
  auto line = ReadFirstLine(path);
  if (!line || line->empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(line->c_str(), &end, 0);
  if (end == line->c_str()) return std::nullopt;
  return value;
}

// "00:1a:2b:3c:4d:5e" → six bytes; anything else (InfiniBand's 20-byte addresses, tunnels
// without an address) is not an address the machine identity can use.
std::optional<std::array<std::uint8_t, 6>> ParseMac(const std::string& text) {
  std::array<std::uint8_t, 6> bytes{};
  // Seventeen characters are six two-digit pairs and five colons; each pair is checked for hex
  // digits before parsing, so signs or a 0x prefix never reach strtoul.
  if (text.size() != 17) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i) {
    const char hi = text[i * 3];
    const char lo = text[i * 3 + 1];
    if (!std::isxdigit(static_cast<unsigned char>(hi)) || !std::isxdigit(static_cast<unsigned char>(lo))) {
      return std::nullopt;
    }
    if (i < 5 && text[i * 3 + 2] != ':') return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(std::strtoul(std::string{hi, lo}.c_str(), nullptr, 16));
  }
  return bytes;
}

struct Found {
  unsigned long index;
  NetworkAdapter adapter;
};

}  // namespace

std::optional<std::vector<NetworkAdapter>> ListNetworkAdaptersIn(const std::string& class_folder) {
  DIR* dir = ::opendir(class_folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<Found> found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string base = class_folder + "/" + name;
    const auto type = ReadNumber(base + "/type");
    const auto flags = ReadNumber(base + "/flags");
    // A missing type or flags file does not rule an interface out; only a value that says loopback
    // does.
    if ((type && *type == kArphrdLoopback) || (flags && (*flags & IFF_LOOPBACK) != 0)) continue;
    const auto text = ReadFirstLine(base + "/address");
    if (!text) continue;
    const auto mac = ParseMac(*text);
    if (!mac || std::all_of(mac->begin(), mac->end(), [](std::uint8_t b) { return b == 0; })) continue;
    struct stat st;
    NetworkAdapter adapter{name, *mac, ::stat((base + "/device").c_str(), &st) == 0};
    // An interface without a readable ifindex gets ~0UL, which sorts it after all others.
    found.push_back({ReadNumber(base + "/ifindex").value_or(~0UL), std::move(adapter)});
  }
  ::closedir(dir);
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.index != b.index ? a.index < b.index : a.adapter.name < b.adapter.name;
  });
  std::vector<NetworkAdapter> adapters;
  adapters.reserve(found.size());
  for (auto& f : found) adapters.push_back(std::move(f.adapter));
  return adapters;
}

std::optional<std::vector<NetworkAdapter>> ListNetworkAdapters() { return ListNetworkAdaptersIn("/sys/class/net"); }

}  // namespace platform
