#pragma once
// A project module's surroundings for a test: a fresh user folder
// (XDG_CONFIG_HOME), the core units, the product name and no scheme checks.
#include <cstdlib>

#include "Common/xUnicode.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/dmProject.h"
#include "support/TempFolder.h"

namespace qvx::testing {

class ProjectConfig {
public:
  ProjectConfig()
  {
    ::setenv("XDG_CONFIG_HOME", StringToUtf8(FConfig.Path()).c_str(), 1);
    InitCoreUnits();
    ProductModuleName = u"Quorvex";
    SchemeID.clear();
    OnCheckProjectXml = [](TxmlNode&) {};
  }
  ~ProjectConfig()
  {
    OnCheckProjectXml = nullptr;
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ProjectConfig(const ProjectConfig&) = delete;
  ProjectConfig& operator=(const ProjectConfig&) = delete;

private:
  TempFolder FConfig;
};

}  // namespace qvx::testing
