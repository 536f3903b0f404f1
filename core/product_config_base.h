// Defaults of every product: what a product gets for the operations it does not override.
#pragma once

#include "core/product_config.h"

namespace core {

// Every operation returns a fixed default or derives from another virtual operation. A product
// that overrides only GetProductName therefore also changes its short, registry, folder and
// display names, and one that overrides GetDomain changes the API address through BuildApiUrl.
class ProductConfigBase : public IProductConfig {
 public:
  // Virtual so that deleting through this base reaches the product's own destructor;
  // IProductConfig's destructor is protected and cannot be used for deletion.
  virtual ~ProductConfigBase() = default;

  std::string GetBrandName() override { return ""; }
  std::string GetProductName() override { return ""; }
  // These calls are virtual, so all four names follow the most-derived GetProductName; with no
  // override all four are empty.
  std::string GetShortName() override { return GetProductName(); }
  std::string GetRegistryName() override { return GetProductName(); }
  std::string GetFolderName() override { return GetProductName(); }
  std::string GetDisplayName() override { return GetProductName(); }
  std::string GetProductIdX86() override { return ""; }
  std::string GetProductIdX64() override { return ""; }
  std::string GetUninstallName() override { return ""; }
  std::string GetExeNameX86() override { return ""; }
  std::string GetExeNameX64() override { return ""; }
  // Mode 0 makes ShouldInstallX64 false and GetArchitectureKind 0.
  int GetArchitectureMode() override { return 0; }
  // 255 passes through GetEffectiveOsMask unchanged; any other value loses bit 7 there.
  int GetSupportedOsMask() override { return 255; }
  std::string GetProcessesToClose() override { return ""; }
  std::string GetLockedFiles() override { return ""; }
  std::string GetProductKey() override { return ""; }
  std::string GetDomain() override { return ""; }
  // Forwards to the virtual BuildApiUrl, so a product that overrides only BuildApiUrl changes this
  // answer too.
  std::string GetApiUrl() override { return BuildApiUrl(); }
  std::string GetWebHost() override { return ""; }
  std::string GetExperienceUrl() override { return ""; }
  std::string GetLicenseUrl() override { return ""; }
  std::string GetHomeUrl() override { return ""; }
  std::string GetPublisher() override { return ""; }
  std::string GetLegacyUninstallName() override { return ""; }
  std::string GetThankYouUrlX86() override { return ""; }
  std::string GetThankYouUrlX64() override { return ""; }
  std::string GetThankYouOverLegacyUrlX86() override { return ""; }
  std::string GetThankYouOverLegacyUrlX64() override { return ""; }
  std::string GetPlainThankYouUrlX86() override { return ""; }
  std::string GetPlainThankYouUrlX64() override { return ""; }
  std::string GetSilentThankYouUrlX86() override { return ""; }
  std::string GetSilentThankYouUrlX64() override { return ""; }
  std::string GetSilentThankYouOverLegacyUrlX86() override { return ""; }
  std::string GetSilentThankYouOverLegacyUrlX64() override { return ""; }
  std::string GetUninstallSurveyUrl() override { return ""; }
  bool UseLargeLayout() override { return false; }
  std::vector<std::string> GetExtraOptionsA() override { return {}; }
  std::vector<std::string> GetExtraOptionsB() override { return {}; }
  ThemeColors GetThemeColors() override;
  AccentColors GetAccentColors() override;
  const void* GetReserved() override { return nullptr; }
  std::uint32_t GetOptionVisibility() override { return 0xFFFF; }
  std::uint32_t GetOptionDefaults() override { return 0xFFFF; }
  // "https://" + API host prefix + domain + "/api/common_json_post/".
  std::string BuildApiUrl() override;
};

}  // namespace core
