#pragma once
// One CSS rule: its selectors, its declarations as written and the same
// declarations expanded into longhands and prepared for the computed style;
// and the writing of rules back to CSS text.
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htCSSMedia.h"
#include "html/css/htCSSProperties.h"
#include "html/css/htCSSSelector.h"
#include "html/css/htCSSToken.h"
#include "html/css/htMeasure.h"

namespace html {

// Which operation of the computed style applies a declaration.
enum TCSSApplyHook : std::uint8_t {
  ahNone,
  ahGeneric,
  ahBackground,
  ahDisplay,
  ahFontWeight,
  ahWhiteSpace,
};

// Prepared values a declaration's first token may carry in Color.
constexpr std::uint32_t kCSSInheritValue = 888;  // "inherit"
constexpr std::uint32_t kCSSBadKeyword = 999;    // a keyword that is not a member

class TCSSDeclaredTransitions;
class TCSSSection;

// One declaration.
struct TCSSValue {
  String Name;                        // the property name, lower-cased
  const TCSSPropRec* Prop = nullptr;  // the "unknown" record for names the table lacks
  TCSSToken NameToken;                // the token that held the name
  // The value without blanks, comments and "!important".
  TCSSTokens Tokens;
  bool Important = false;
  bool Prefixed = false;  // the name begins with "-"
  bool Inherit = false;   // the first value token is "inherit"
  // CompileDeclaration could read the value; a declaration that is not valid
  // stays as written but is never compiled, so it never hides an earlier one.
  bool Valid = true;
  TCSSApplyHook ApplyProc = ahNone;
  TMeasure Measure;   // the first length of a length property
  TMeasure Measure2;  // the second; mfInitial when there is none
  // The calc() tokens Measure points into; shared by copies of the
  // declaration so that every copy's length stays valid.
  std::shared_ptr<const TCSSTokens> CalcTokens;
  // A transition value read once and shared by every element it applies to;
  // nil for other properties and for a value that starts with var(), which
  // each element reads once the reference is resolved.
  std::shared_ptr<const TCSSDeclaredTransitions> Transitions;
  TCSSSection* Section = nullptr;  // the owner
};

using TCSSValues = std::vector<TCSSValue>;

class TCSSSection {
public:
  TCSSSection() = default;
  TCSSSection(const TCSSSection&) = delete;
  TCSSSection& operator=(const TCSSSection&) = delete;

  TCSSSelectors Selectors;
  TCSSValues Values;          // as written, in order
  TCSSValues CompiledValues;  // expanded into longhands, in order
  std::size_t BlockStartPos = 0;
  std::size_t BlockEndPos = 0;
  bool Custom = false;
  bool FontFace = false;                   // the rule is @font-face
  const TCSSMediaSet* MediaSet = nullptr;  // the @media set or DefaultMediaSet()
  String URL;                              // base address of the sheet

  // Sets the selector's section and appends it.
  TCSSSelector& AddSelector(std::unique_ptr<TCSSSelector> selector);
  // Appends a copy owned by this section.
  TCSSValue& AddValue(const TCSSValue& value);
  // Removes one declaration of Values and recompiles.
  void DeleteValue(std::size_t index);
  // The value tokens of the first declaration of that name (ASCII case
  // ignored); empty when none.
  const TCSSTokens& ValuebyName(StringView name) const;
  const TCSSTokens& CompiledValuebyName(StringView name) const;
  // The first declaration of Values with that name; nil when none.
  TCSSValue* ItembyName(StringView name);
  const TCSSValue* ItembyName(StringView name) const;

  // Rebuilds CompiledValues from Values.
  void Compile();
  // Four equal border or padding sides become one shorthand.
  void Minify();
  // The rule as CSS text: selectors, then the declarations in a block.
  String AsString() const;
  // The declarations only.
  String AsInlineString() const;
  // Turns the colours of Values for display on a dark background, and
  // recompiles.
  void ConvertLighttoDark();
};

// "name:value;" or "name:value!important;".
String CSSDeclarationToText(const TCSSValue& value);
// XOR of the CRC-32 of each value token's text.
std::uint32_t CSSValueHash(const TCSSValue& value);

// Prepares a declaration: its name, property record, hook, inherit flag and
// the value the computed style reads (colour, keyword ordinal, lengths). False
// when the value cannot be read (an unknown colour, a keyword that is not a
// member); the declaration then keeps Valid false.
bool CompileDeclaration(TCSSValue& value, TCSSSection& section);

}  // namespace html
