// The window program's registrations, in a unit of their own: the converter
// program links this library too, and only a unit it never calls keeps the
// window layer (Qt Widgets, Print Support, Svg) out of its process.
#include "Converter/Core/ProjectCheck.h"
#include "Startup/ProgramStart.h"
#include "gui/GuiUnits.h"
#include "gui/cmWizard.h"

namespace qvx {

void InitViewerUnits()
{
  InitProgramUnits();
  gui::InitGuiUnits();
  SetWizardPageLookup([](const String& Name) { return gui::WizardManager().GetFrameClass(Name) != nullptr; });
  OnCheckProjectXml = ProjectXmlCheckHook;
}

}  // namespace qvx
