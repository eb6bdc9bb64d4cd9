#include "gui/MessageDlg.h"

#include "Common/xToken.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

String ConvertMessageLineBreaks(const String& Text)
{
  return ReplaceAllText(TranslateText(Text), u"/n", u"\r\n");
}

}  // namespace qvx::gui
