#pragma once
// The HTML named character references (the WHATWG names that end in ";",
// each with its first code point), looked up by name for the tokenizer and by
// code point for the writers, and the conversion of a code point to UTF-16.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htDictionary.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct THtmlEntity {
  String Name;  // without "&" and ";"; case-sensitive
  std::uint32_t Value = 0;
};

// The 2,125 rows sorted by name without regard to case; where two names differ
// only in case, the upper-case letter comes first.
const std::vector<THtmlEntity>& HtmlEntities();

class THtEntityDictionary : public THtPointerDictionary<THtmlEntity> {
public:
  THtEntityDictionary();
  // The code point of the name, 0 when the table lacks it.
  std::uint32_t FindEntity(const char16_t* P, std::size_t CharCount) const;
  static const THtEntityDictionary& Instance();
};

// Code point to name, for the units the text writer spells by name: code
// points from 256 outside U+0100..U+024F, U+0370..U+04FF, U+0530..U+074F and
// U+2000..U+209F; the first name in table order wins.
class THtEntityReverseDictionary : public THtIdPointerDictionary<THtmlEntity> {
public:
  THtEntityReverseDictionary();
  const THtmlEntity* FindEntity(char16_t c) const;
  static const THtEntityReverseDictionary& Instance();
};

// Units in those ranges are written as themselves.
bool IsPlainLetterRange(std::uint32_t c);

// Appends the code point: a surrogate pair above U+FFFF, two spaces above
// U+10FFFF or for a negative value, else one unit (0 and lone surrogates too).
void AppendCodePoint(String& s, std::int64_t CodePoint);

}  // namespace html
