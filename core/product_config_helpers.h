// One-answer helpers over the product configuration singleton: the way the rest of the system
// asks product questions. Wide variants convert with WidenAnsi.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/product_config.h"

namespace core {

// The process's configuration object, created on the first call.
IProductConfig& GetProductConfig();

std::string GetProductName();
std::string GetBrandName();
std::string GetRegistryName();
std::string GetDisplayName();
std::string GetUninstallName();
std::wstring GetProductNameW();
std::wstring GetBrandNameW();
std::wstring GetRegistryNameW();
std::wstring GetDisplayNameW();
std::wstring GetUninstallNameW();
std::string GetProductKey();
std::string GetDomain();
std::string GetWebHost();
std::string GetPublisher();
std::string GetApiUrl();
std::string GetHomeUrl();
std::string GetExperienceUrl();
std::string GetLicenseUrl();
std::string GetUninstallSurveyUrl();
std::string GetLegacyUninstallName();

std::string GetExeName(bool x64);
std::wstring GetExeNameW(bool x64);
std::string GetProductId(bool x64);

// Brand folder, separator, product folder; the folder alone when the brand is empty.
std::string GetProductFolder();
std::string GetProductFolder(IProductConfig& config);
std::wstring GetProductFolderW();

// The thank-you address (ending in "v=") for the build, the kind of installation and whether a
// predecessor product was found; silent runs take the silent variants.
std::string GetThankYouUrl(bool x64, bool new_install, bool legacy);

// The comma-separated lists split into entries trimmed of spaces and tabs; empty entries kept.
std::vector<std::wstring> GetProcessesToCloseList();
std::vector<std::wstring> GetLockedFilesList();
std::vector<std::wstring> SplitTrimmedList(const std::string& text);

// Mode 17: the 64-bit build exactly on 64-bit systems; otherwise exactly when the mode is 16.
bool ShouldInstallX64();
bool ShouldInstallX64(IProductConfig& config);
// 2 for mode 17, 1 for mode 16, else 0.
int GetArchitectureKind();
int GetArchitectureKind(IProductConfig& config);
// 255 stays 255; otherwise the low six bits plus bit 6 (bit 7 dropped).
int GetEffectiveOsMask();
int GetEffectiveOsMask(IProductConfig& config);

ThemeColors GetThemeColors();
AccentColors GetAccentColors();

}  // namespace core
