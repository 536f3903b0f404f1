// The product configuration: every answer that differs between the products of the family
// (names, executables, registry keys, web addresses, product ids, colours, supported systems).
//
// IProductConfig is the fixed interface; ProductConfigBase holds the defaults, ZyfProductConfig
// the family's answers and QuillarProductConfig this product's. The objects hold no data: a
// product is defined by the operations it overrides. One object per process (GetProductConfig),
// created during the single-threaded start and immutable afterwards, so any thread may read it.
// The rest of the system asks through the helpers of product_config_helpers.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

using ColorRef = std::uint32_t;  // 0x00BBGGRR
using ThemeColors = std::array<ColorRef, 12>;
using AccentColors = std::array<ColorRef, 4>;

class IProductConfig {
 public:
  virtual std::string GetBrandName() = 0;
  virtual std::string GetProductName() = 0;
  virtual std::string GetShortName() = 0;
  virtual std::string GetRegistryName() = 0;
  virtual std::string GetFolderName() = 0;
  virtual std::string GetDisplayName() = 0;
  virtual std::string GetProductIdX86() = 0;
  virtual std::string GetProductIdX64() = 0;
  virtual std::string GetUninstallName() = 0;
  virtual std::string GetExeNameX86() = 0;
  virtual std::string GetExeNameX64() = 0;
  virtual int GetArchitectureMode() = 0;
  virtual int GetSupportedOsMask() = 0;
  virtual std::string GetProcessesToClose() = 0;
  virtual std::string GetLockedFiles() = 0;
  virtual std::string GetProductKey() = 0;
  virtual std::string GetDomain() = 0;
  virtual std::string GetApiUrl() = 0;
  virtual std::string GetWebHost() = 0;
  virtual std::string GetExperienceUrl() = 0;
  virtual std::string GetLicenseUrl() = 0;
  virtual std::string GetHomeUrl() = 0;
  virtual std::string GetPublisher() = 0;
  virtual std::string GetLegacyUninstallName() = 0;
  virtual std::string GetThankYouUrlX86() = 0;
  virtual std::string GetThankYouUrlX64() = 0;
  virtual std::string GetThankYouOverLegacyUrlX86() = 0;
  virtual std::string GetThankYouOverLegacyUrlX64() = 0;
  virtual std::string GetPlainThankYouUrlX86() = 0;
  virtual std::string GetPlainThankYouUrlX64() = 0;
  virtual std::string GetSilentThankYouUrlX86() = 0;
  virtual std::string GetSilentThankYouUrlX64() = 0;
  virtual std::string GetSilentThankYouOverLegacyUrlX86() = 0;
  virtual std::string GetSilentThankYouOverLegacyUrlX64() = 0;
  virtual std::string GetUninstallSurveyUrl() = 0;
  virtual bool UseLargeLayout() = 0;
  virtual std::vector<std::string> GetExtraOptionsA() = 0;
  virtual std::vector<std::string> GetExtraOptionsB() = 0;
  virtual ThemeColors GetThemeColors() = 0;
  virtual AccentColors GetAccentColors() = 0;
  virtual const void* GetReserved() = 0;
  virtual std::uint32_t GetOptionVisibility() = 0;
  virtual std::uint32_t GetOptionDefaults() = 0;
  virtual std::string BuildApiUrl() = 0;

 protected:
  ~IProductConfig() = default;  // the owner deletes the concrete class
};

}  // namespace core
