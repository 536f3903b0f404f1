// The family's answers, shared by every product of the maker.
#pragma once

#include "core/product_config_base.h"

namespace core {

class ZyfProductConfig : public ProductConfigBase {
 public:
  std::string GetBrandName() override { return "Corvanta"; }
  std::string GetUninstallName() override { return ""; }
  std::string GetDomain() override;
  std::string GetWebHost() override;
  std::string GetPublisher() override;
  // Japanese and German systems report to API hosts of their own; every other language to
  // BuildApiUrl.
  std::string GetApiUrl() override;
  std::string GetUninstallSurveyUrl() override;
};

}  // namespace core
