/*
 * Runs the registration functions of the window layer one after another, pictures first. A unit
 * added to the list needs both its header and its call here.
 */
#include "gui/GuiUnits.h"

#include "gui/OptionsDlg.h"
#include "gui/cmWizard.h"
#include "gui/frCSVInfo.h"
#include "gui/frImageInfo.h"
#include "gui/frEMLBrowse.h"
#include "gui/frEMLInfo.h"
#include "gui/frFileFormat.h"
#include "gui/frFinishWizard.h"
#include "gui/frPDFView.h"
#include "gui/frWizardFile.h"
#include "gui/frWizardFolder.h"
#include "gui/guiMailErrors.h"
#include "gui/guiMessage.h"
#include "gui/guiRenameDialog.h"

namespace qvx {
// Generated from the resource files (cmake/Resources.cmake).
void RegisterGuiResources();
}  // namespace qvx

namespace qvx::gui {

void InitGuiUnits()
{
  // Declared above in qvx, not in qvx::gui; the plain name is found because the lookup goes on
  // into the enclosing namespace.
  RegisterGuiResources();
  RegisterMessageHooks();
  RegisterRenameHook();
  RegisterMailErrorHook();
  RegisterBrowseFrames();
  RegisterInfoFrames();
  RegisterPDFViewFrame();
  RegisterImageInfoFrame();
  RegisterCSVInfoFrame();
  RegisterWizardForm();
  RegisterFolderWizardPages();
  RegisterFileWizardPage();
  RegisterFinishWizardPage();
  RegisterFormatFrames();
  RegisterOptionsPages();
}

}  // namespace qvx::gui
