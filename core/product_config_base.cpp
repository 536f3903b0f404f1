/*
 * Out-of-line defaults of the base configuration: its theme and accent colours, and the API
 * address built from the deployment's host prefix and the product's domain.
 */
#include "core/product_config_base.h"

#include "core/deployment_settings.h"

namespace core {

ThemeColors ProductConfigBase::GetThemeColors() {
  return {0x048FF1, 0xFFFFFF, 0xFFFFFF, 0xD7D7D7, 0x048FF1, 0x048FF1,
          0x048FF1, 0x048FF1, 0xC7EDFF, 0x048FF1, 0x048FF1, 0xD700D7};
}

AccentColors ProductConfigBase::GetAccentColors() { return {0xE58C19, 0xBFBFBF, 0x373737, 0x373737}; }

std::string ProductConfigBase::BuildApiUrl() {
  return "https://" + DeploymentValue("api_host_prefix") + GetDomain() + "/api/common_json_post/";
}

}  // namespace core
