#include "gui/GuiUnits.h"

#include "gui/guiMailErrors.h"
#include "gui/guiMessage.h"
#include "gui/guiRenameDialog.h"

namespace qvx::gui {

void InitGuiUnits()
{
  RegisterMessageHooks();
  RegisterRenameHook();
  RegisterMailErrorHook();
}

}  // namespace qvx::gui
