/*
 * Compares a group's first word, without its backslash and case-sensitively, against fixed names;
 * words it doesn't list give Other.
 */
#include "import/base/htRTFShared.h"

namespace html {

TRTFGroupRole RTFGroupRole(std::u16string_view Word)
{
  if (Word == u"listtext" || Word == u"pntext") return TRTFGroupRole::MarkerText;
  if (Word == u"nonshppict" || Word == u"nonesttables") return TRTFGroupRole::OlderCopy;
  if (Word == u"footnote") return TRTFGroupRole::Note;
  return TRTFGroupRole::Other;
}

}  // namespace html
