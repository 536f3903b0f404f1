/*
 * Free functions that answer product questions by forwarding to one process-wide
 * QuillarProductConfig, widening with WidenAnsi where asked. Most forward a single call. The rest
 * combine answers: the folder joins brand and folder, the thank-you address is picked from build,
 * install kind, predecessor and the silent launch option, the comma lists are split and trimmed,
 * and the architecture mode and systems mask are mapped for setup. Overloads taking an
 * IProductConfig& let tests pass another product.
 */
#include "core/product_config_helpers.h"

#include "core/launch_options.h"
#include "core/log.h"
#include "core/quillar_product_config.h"
#include "platform/filesystem.h"
#include "platform/system_profile.h"

namespace core {

// Function-local static, built on the first call under C++'s thread-safe static initialisation and
// destroyed at exit. The pointer holds the concrete type and deletes it through
// ProductConfigBase's virtual destructor.
IProductConfig& GetProductConfig() {
  static const std::shared_ptr<QuillarProductConfig> config = std::make_shared<QuillarProductConfig>();
  return *config;
}

std::string GetProductName() { return GetProductConfig().GetProductName(); }
std::string GetBrandName() { return GetProductConfig().GetBrandName(); }
std::string GetRegistryName() { return GetProductConfig().GetRegistryName(); }
std::string GetDisplayName() { return GetProductConfig().GetDisplayName(); }
std::string GetUninstallName() { return GetProductConfig().GetUninstallName(); }
std::wstring GetProductNameW() { return WidenAnsi(GetProductName()); }
std::wstring GetBrandNameW() { return WidenAnsi(GetBrandName()); }
std::wstring GetRegistryNameW() { return WidenAnsi(GetRegistryName()); }
std::wstring GetDisplayNameW() { return WidenAnsi(GetDisplayName()); }
std::wstring GetUninstallNameW() { return WidenAnsi(GetUninstallName()); }
std::string GetProductKey() { return GetProductConfig().GetProductKey(); }
std::string GetDomain() { return GetProductConfig().GetDomain(); }
std::string GetWebHost() { return GetProductConfig().GetWebHost(); }
std::string GetPublisher() { return GetProductConfig().GetPublisher(); }
std::string GetApiUrl() { return GetProductConfig().GetApiUrl(); }
std::string GetHomeUrl() { return GetProductConfig().GetHomeUrl(); }
std::string GetExperienceUrl() { return GetProductConfig().GetExperienceUrl(); }
std::string GetLicenseUrl() { return GetProductConfig().GetLicenseUrl(); }
std::string GetUninstallSurveyUrl() { return GetProductConfig().GetUninstallSurveyUrl(); }
std::string GetLegacyUninstallName() { return GetProductConfig().GetLegacyUninstallName(); }

std::string GetExeName(bool x64) {
  return x64 ? GetProductConfig().GetExeNameX64() : GetProductConfig().GetExeNameX86();
}
std::wstring GetExeNameW(bool x64) { return WidenAnsi(GetExeName(x64)); }

std::string GetProductId(bool x64) {
  return x64 ? GetProductConfig().GetProductIdX64() : GetProductConfig().GetProductIdX86();
}

std::string GetProductFolder() { return GetProductFolder(GetProductConfig()); }

std::string GetProductFolder(IProductConfig& config) {
  const std::string brand = config.GetBrandName();
  const std::string folder = config.GetFolderName();
  // With an empty brand the folder is returned alone, with no leading separator; brand "Corvanta"
  // and folder "Quillar" give "Corvanta" + separator + "Quillar".
  if (brand.empty()) return folder;
  return brand + platform::kPathSeparatorNarrow + folder;
}
std::wstring GetProductFolderW() { return WidenAnsi(GetProductFolder()); }

std::string GetThankYouUrl(bool x64, bool new_install, bool legacy) {
  IProductConfig& c = GetProductConfig();
  // The silent option is checked first, so a silent run never reaches the non-silent addresses and
  // ignores new_install.
  if (LaunchOptions::Instance().GetSilent() != 0) {
    if (legacy) return x64 ? c.GetSilentThankYouOverLegacyUrlX64() : c.GetSilentThankYouOverLegacyUrlX86();
    return x64 ? c.GetSilentThankYouUrlX64() : c.GetSilentThankYouUrlX86();
  }
  // legacy outranks new_install: (x64, new, legacy) = (true, true, true) gives the x64 over-legacy
  // address, (true, true, false) the x64 thank-you address and (true, false, false) the plain one.
  if (legacy) return x64 ? c.GetThankYouOverLegacyUrlX64() : c.GetThankYouOverLegacyUrlX86();
  if (new_install) return x64 ? c.GetThankYouUrlX64() : c.GetThankYouUrlX86();
  return x64 ? c.GetPlainThankYouUrlX64() : c.GetPlainThankYouUrlX86();
}

// Each comma ends an entry, and even an empty text gives one entry: "a, b,,\tc" gives "a", "b",
// "", "c", and "" gives a single empty entry.
std::vector<std::wstring> SplitTrimmedList(const std::string& text) {
  std::vector<std::wstring> entries;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto first = entry.find_first_not_of(" \t");
    const auto last = entry.find_last_not_of(" \t");
    // An entry of only spaces and tabs has no non-blank character, so it becomes empty rather than
    // being dropped.
    entry = first == std::string::npos ? "" : entry.substr(first, last - first + 1);
    entries.push_back(WidenAnsi(entry));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return entries;
}

std::vector<std::wstring> GetProcessesToCloseList() { return SplitTrimmedList(GetProductConfig().GetProcessesToClose()); }

std::vector<std::wstring> GetLockedFilesList() { return SplitTrimmedList(GetProductConfig().GetLockedFiles()); }

bool ShouldInstallX64() { return ShouldInstallX64(GetProductConfig()); }

bool ShouldInstallX64(IProductConfig& config) {
  const int mode = config.GetArchitectureMode();
  // Only mode 17 depends on the running system; every mode other than 16 and 17 gives the 32-bit
  // build.
  if (mode == 17) return platform::IsWindows64Bit();
  return mode == 16;
}

int GetArchitectureKind() { return GetArchitectureKind(GetProductConfig()); }

int GetArchitectureKind(IProductConfig& config) {
  switch (config.GetArchitectureMode()) {
    case 17: return 2;
    case 16: return 1;
    default: return 0;
  }
}

int GetEffectiveOsMask() { return GetEffectiveOsMask(GetProductConfig()); }

int GetEffectiveOsMask(IProductConfig& config) {
  const int mask = config.GetSupportedOsMask();
  // For example, 0xFE gives 0x7E and 0xA0 gives 0x20, while 255 alone is kept whole.
  if (mask == 255) return 255;
  return mask & 0x7F;  // bits 0-6 name systems; bit 7 is dropped
}

ThemeColors GetThemeColors() { return GetProductConfig().GetThemeColors(); }
AccentColors GetAccentColors() { return GetProductConfig().GetAccentColors(); }

}  // namespace core
