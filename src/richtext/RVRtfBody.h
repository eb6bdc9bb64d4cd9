#pragma once
// A message body stored as native RTF, read into a rich-text document of its
// own and written as an HTML page with a style sheet and inline pictures.
#include <string_view>

#include "richtext/RVTypes.h"

namespace richtext {

// The page of the RTF bytes; empty when nothing could be read. A read that
// stops on damage keeps what it read (the reader reports the damage as a
// read warning). Safe on any thread: every call builds its own document.
// The work is charged to the thread's budget, or to one made from the RTF's
// size; running out raises qvx::EWorkBudgetExceeded.
String RtfBodyToHtml(std::string_view Rtf);

}  // namespace richtext
