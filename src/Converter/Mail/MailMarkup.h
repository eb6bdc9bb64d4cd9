#pragma once
// Tags, comments and raw text of a message's HTML found as a browser's
// tokenizer finds them, for the passes that rewrite parts of the markup and
// must leave everything a browser takes for text as it is.
#include <cstddef>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::markup {

constexpr std::size_t npos = StringView::npos;

bool IsHtmlSpace(char16_t c);
bool IsAsciiLetter(char16_t c);

// Elements a browser reads as raw text up to their end tag ("plaintext" has
// none: it runs to the end); "noscript" is raw text where scripts are on.
bool IsRawTextElement(StringView Name);

struct TAttribute {
  std::size_t Start = 0;  // where the name starts
  std::size_t End = 0;    // behind the value (or the name without a value)
  StringView Name;
  StringView Value;       // a view into the text the tag was read from
};

struct TTag {
  String Name;             // in ASCII lower case
  std::size_t End = npos;  // behind its ">"; npos when the text ends first
  std::vector<TAttribute> Attributes;
};

// The tag whose name starts at From (behind "<" or "</"), read by the rules of
// the HTML tokenizer: a name runs to a blank, "/" or ">"; an attribute name
// to a blank, "/", ">" or "=" (a leading "=" belongs to it); a value is
// quoted or runs to a blank or ">".
TTag ReadTag(StringView Text, std::size_t From);

// Where the raw text of the element named Name that starts at From ends: at
// its end tag ("</name" and a blank, "/" or ">", letters in any case); npos
// when the text holds none.
std::size_t RawTextEnd(StringView Text, std::size_t From, StringView Name);

// Behind a comment whose text starts at From (behind "<!--"): "<!-->" and
// "<!--->" end at once, others at "-->" or "--!>"; the end of the text when
// none comes.
std::size_t CommentEnd(StringView Text, std::size_t From);

// Behind the ">" that ends a declaration, processing instruction or other
// bogus comment; the end of the text when none comes.
std::size_t BogusCommentEnd(StringView Text, std::size_t From);

}  // namespace qvx::markup
