// Quillar's own answers.
#pragma once

#include "core/zyf_product_config.h"

namespace core {

class QuillarProductConfig : public ZyfProductConfig {
 public:
  // Installs the 64-bit build everywhere (refused on 32-bit systems by the pre-install check).
  static constexpr int kArchitectureMode = 16;

  std::string GetProductName() override { return "Quillar"; }
  std::string GetShortName() override { return GetProductName(); }
  std::string GetRegistryName() override { return GetProductName(); }
  std::string GetFolderName() override { return "Quillar"; }
  std::string GetProductIdX86() override { return "1043"; }
  std::string GetProductIdX64() override { return "1042"; }
  std::string GetUninstallName() override { return GetProductName(); }
  std::string GetExeNameX86() override { return "Quillar.exe"; }
  std::string GetExeNameX64() override { return "Quillar_x64.exe"; }
  int GetArchitectureMode() override { return kArchitectureMode; }
  int GetSupportedOsMask() override { return 255; }
  std::string GetProcessesToClose() override;
  std::string GetLockedFiles() override;
  std::string GetProductKey() override { return "quillar"; }
  std::string GetApiUrl() override { return BuildApiUrl(); }
  std::string GetExperienceUrl() override;
  std::string GetLicenseUrl() override;
  std::string GetHomeUrl() override;
  std::string GetThankYouUrlX86() override;
  std::string GetThankYouUrlX64() override;
  std::string GetThankYouOverLegacyUrlX86() override { return GetPlainThankYouUrlX86(); }
  std::string GetThankYouOverLegacyUrlX64() override { return GetPlainThankYouUrlX64(); }
  std::string GetPlainThankYouUrlX86() override;
  std::string GetPlainThankYouUrlX64() override;
  std::string GetSilentThankYouUrlX86() override { return GetPlainThankYouUrlX86(); }
  std::string GetSilentThankYouUrlX64() override { return GetPlainThankYouUrlX64(); }
  std::string GetSilentThankYouOverLegacyUrlX86() override { return GetPlainThankYouUrlX86(); }
  std::string GetSilentThankYouOverLegacyUrlX64() override { return GetPlainThankYouUrlX64(); }
  std::vector<std::string> GetExtraOptionsA() override { return {}; }
  std::vector<std::string> GetExtraOptionsB() override { return {}; }
  ThemeColors GetThemeColors() override;

 private:
  std::string WebAddress(const char* scheme, const char* path_and_query);
};

// The scheme of a web page's address: the page's own, or "http" when the deployment's
// web_scheme asks for it and the web host is on this machine (127.0.0.0/8, localhost, [::1],
// with or without a port). A deployment file can never send the browser elsewhere unencrypted.
std::string WebPageScheme(const std::string& page_scheme, const std::string& deployment_scheme,
                          const std::string& web_host);

// The product's default version (until the version text is read) and its notice text, both
// copied into the setup-information block.
inline constexpr char kDefaultProductVersion[] = "1.0.0.0";
std::string ProductNotice();

}  // namespace core
