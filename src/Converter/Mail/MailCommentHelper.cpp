/*
 * Appends two macros to the base class's list, separated by CRLF.
 */
#include "Converter/Mail/MailCommentHelper.h"

namespace qvx {

String TMailCommentHelper::MacroList() const { return TCommentHelper::MacroList() + u"\r\n[attachment]\r\n[received]"; }

}  // namespace qvx
