#pragma once
// What a browser would run from a message's HTML, taken out of the pages the
// HTML output writes: a page opened from the user's disk must not run the
// message's code, as the message view never does.
#include "Common/xTypes.h"

namespace qvx {

// The HTML with script elements (with their content), iframe elements (with
// their content), object and embed tags, "on..." event handler attributes and
// attributes whose value is a "javascript:" address left out; all else stays
// as it was, unit for unit. Tags, comments and the raw text of elements such
// as style and title are found as a browser finds them, so that nothing a
// browser would take for a tag hides inside what is taken for text here; a tag
// cut off by the end of the text is left out, as a browser drops it. Linear in
// the length of the text.
String RemoveActiveContent(StringView Html);

}  // namespace qvx
