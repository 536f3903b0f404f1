/*
 * Supplies the family's domain, web host and publisher from deployment settings, and builds its
 * API and uninstall-survey URLs from them.
 */
#include "core/zyf_product_config.h"

#include "core/deployment_settings.h"
#include "platform/system_profile.h"

namespace core {
namespace {
constexpr std::uint16_t kLangJapanese = 0x11;
constexpr std::uint16_t kLangGerman = 0x07;
constexpr char kApiPath[] = "/api/common_json_post/";
}  // namespace

std::string ZyfProductConfig::GetDomain() { return DeploymentValue("domain"); }

std::string ZyfProductConfig::GetWebHost() { return DeploymentValue("web_host"); }

std::string ZyfProductConfig::GetPublisher() { return DeploymentValue("publisher"); }

std::string ZyfProductConfig::GetApiUrl() {
  // Masking with 0x3FF keeps the primary language only, so regional variants pick the same host:
  // 0x0411 gives 0x11, and 0x0407 or 0x0C07 give 0x07.
  const std::uint16_t primary = platform::GetSystemDefaultLangId() & 0x3FF;
  if (primary == kLangJapanese) return "https://" + DeploymentValue("api_host_ja") + kApiPath;
  if (primary == kLangGerman) return "https://" + DeploymentValue("api_host_de") + kApiPath;
  // Every other primary language falls back to the base class's URL.
  return BuildApiUrl();
}

// The survey URL is built from GetWebHost, so it follows the deployment's web_host value.
std::string ZyfProductConfig::GetUninstallSurveyUrl() { return "https://" + GetWebHost() + "/uninstall-software.htm"; }

}  // namespace core
