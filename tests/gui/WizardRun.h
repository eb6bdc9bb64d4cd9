#pragma once
// Runs a wizard described in a temporary folder on a job, acting on it once it shows.
#include <functional>
#include <string>

#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "gui/cmWizard.h"
#include "support/ModalDialog.h"
#include "support/TempFolder.h"

namespace qvx::gui::testing {

class WizardRun {
public:
  WizardRun()
  {
    RegisterWizardForm();
    XMLFolder = FFolder.Path();
  }
  ~WizardRun() { XMLFolder.clear(); }
  void Describe(const std::string& Pages, const std::string& Attributes = {})
  {
    FFolder.File(u"w.xml", Utf8ToString("<wizard" + Attributes + ">" + Pages + "</wizard>"));
  }
  // Runs the wizard; Act sees it open (when it opens) and closes it.
  bool Run(TCustomProperties& Job, std::function<void(TCustomWizard&)> Act)
  {
    qvx::testing::WhenModalShows([&](QDialog& dialog) { Act(dynamic_cast<TCustomWizard&>(dialog)); });
    XMLFolder = FFolder.Path();
    return ExecuteXMLWizard(u"w", Job, nullptr);
  }

private:
  qvx::testing::TempFolder FFolder;
};

}  // namespace qvx::gui::testing
