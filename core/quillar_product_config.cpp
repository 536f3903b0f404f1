#include "core/quillar_product_config.h"

#include "core/deployment_settings.h"

namespace core {

std::string QuillarProductConfig::GetProcessesToClose() {
  return "Quillar_x64.exe,ZyfUpdate.exe,ZyfRepair.exe,,YtdlProcess.exe,YtdlService.exe,\t\t\tZyfReport.exe,"
         "FileOp.exe,liveupdate.exe,RecordHelper.exe,streamClient.exe";
}

std::string QuillarProductConfig::GetLockedFiles() {
  return "Quillar_x64.exe,Quillar.exe,LiveUpdate.exe,utilities.dll,ZyfUpdate.exe,ZyfRepair.exe,ZyfReport.exe,"
         "FileOp.exe,RecordHelper.exe,streamClient.exe";
}

std::string QuillarProductConfig::WebAddress(const char* scheme, const char* path_and_query) {
  return std::string(scheme) + "://" + GetWebHost() + path_and_query;
}

std::string QuillarProductConfig::GetExperienceUrl() {
  return WebAddress("https", "/u-experience.htm?s=quillar&ad=quillar_client&v=");
}

std::string QuillarProductConfig::GetLicenseUrl() {
  return WebAddress("https", "/corvanta-user-license-agreement.htm?s=quillar&ad=quillar_client&v=");
}

std::string QuillarProductConfig::GetHomeUrl() { return WebAddress("https", "/?s=quillar&v="); }

std::string QuillarProductConfig::GetThankYouUrlX86() {
  return WebAddress("http", "/thankyou.htm?s=quillar&ad=quillar_client_thankyou&downloadmode=1&v=");
}

std::string QuillarProductConfig::GetThankYouUrlX64() {
  return WebAddress("https", "/thankyou.htm?s=quillar&platform=x64&ad=quillar_client_thankyou&downloadmode=1&v=");
}

std::string QuillarProductConfig::GetPlainThankYouUrlX86() {
  return WebAddress("http", "/thankyou.htm?s=quillar&ad=quillar_client_thankyou&v=");
}

std::string QuillarProductConfig::GetPlainThankYouUrlX64() {
  return WebAddress("https", "/thankyou.htm?s=quillar&platform=x64&ad=quillar_client_thankyou&v=");
}

ThemeColors QuillarProductConfig::GetThemeColors() {
  return {0xA74747, 0xFFFFFF, 0xFFFFFF, 0xD7D7D7, 0xA74747, 0xA74747,
          0xA74747, 0xD77DD7, 0xFFE9E9, 0xA74747, 0xA74747, 0xD700D7};
}

std::string ProductNotice() { return DeploymentValue("notice"); }

}  // namespace core
