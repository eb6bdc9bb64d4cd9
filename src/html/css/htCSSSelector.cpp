/*
 * Builds up one compound selector at a time, weighs a selector and writes it back to CSS text.
 * Classes and pseudo-classes are added to a compound directly, while attribute conditions wait as
 * raw text until ParseConditions splits them into records that can be tested. A whole selector is
 * handled through its rightmost compound, from which Left leads back to the start; weighing and
 * writing walk that chain, so they must be called on the rightmost compound.
 */
#include "html/css/htCSSSelector.h"

#include <cmath>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htDictionary.h"

namespace html {

TCSSPseudoClass CSSPseudoClassOf(StringView name)
{
  int value = 0;
  if (!TryCSSKeyword(TCSSEnumTraits<TCSSPseudoClass>::Info, u"pc", name, value)) return pcUnknown;
  return static_cast<TCSSPseudoClass>(value);
}

TCSSSelector::~TCSSSelector()
{
  // Moving the next link out before its predecessor is freed leaves the freed compound with an
  // empty Left, so destructors do not nest along the chain.
  std::unique_ptr<TCSSSelector> left = std::move(Left);
  while (left) left = std::move(left->Left);
}

void TCSSSelector::AddClass(StringView text)
{
  TCSSClassRec rec;
  rec.Name = qvx::AsciiLower(qvx::Trim(text));
  rec.Hash = RSHash(rec.Name.data(), rec.Name.size());
  Classes.push_back(std::move(rec));
}

void TCSSSelector::AddPseudoClass(StringView name, const TCSSToken* argument)
{
  const TCSSPseudoClass member = CSSPseudoClassOf(name);
  // A repeated name stops here, so PseudoCount, and with it the weight, counts distinct members;
  // the argument of the repeat is dropped too.
  if (PseudoClasses.Has(member)) return;
  PseudoClasses.Include(member);
  ++PseudoCount;
  if (FirstPseudo == pcNone) FirstPseudo = member;
  if (!argument) return;
  if (qvx::SameTextAscii(argument->Name, u"odd"))
    NthArg = -1;
  else if (qvx::SameTextAscii(argument->Name, u"even"))
    NthArg = -2;
  else
    NthArg = static_cast<int>(std::lround(argument->AsFloat));
}

namespace {

TCSSConditionOp OperatorOf(char16_t c, bool& found)
{
  found = true;
  switch (c) {
    case u'^':
      return coBegins;
    case u'$':
      return coEnds;
    case u'*':
      return coContains;
    case u'~':
      return coWord;
    case u'|':
      return coDashPrefix;
    case u'!':
      return coNotEqual;
    default:
      found = false;
      return coEquals;
  }
}

TCSSCondition ConditionOf(StringView part)
{
  TCSSCondition condition;
  const std::size_t equals = part.find(u'=');
  if (equals == StringView::npos) {
    condition.Name = String(qvx::Trim(part));
    return condition;
  }
  StringView name = qvx::Trim(part.substr(0, equals));
  condition.Value = String(qvx::Trim(part.substr(equals + 1)));
  bool found = false;
  // An operator such as ^= leaves its first character at the end of the name: "href^=http" gives
  // the name part "href^", so ^ picks coBegins and is then cut off. A plain = leaves found false
  // and the name whole.
  if (!name.empty()) condition.Operator = OperatorOf(name.back(), found);
  if (found) name.remove_suffix(1);
  condition.Name = String(qvx::Trim(name));
  return condition;
}

}  // namespace

void TCSSSelector::ParseConditions()
{
  Conditions.clear();
  StringView rest = AttrText;
  for (;;) {
    const std::size_t end = rest.find(kAttrSeparator);
    Conditions.push_back(ConditionOf(rest.substr(0, end)));
    if (end == StringView::npos) break;
    rest.remove_prefix(end + 1);
  }
}

std::uint32_t TCSSSelector::Specificity() const
{
  std::uint32_t weight = 0;
  // For "ul li.a#b" the rightmost compound gives 1 + 16 + 256 and "ul" adds 1, so 274. The parts
  // share one sum, so sixteen classes weigh as much as one id.
  for (const TCSSSelector* compound = this; compound; compound = compound->Left.get()) {
    if (!compound->Tag.empty() && !compound->Universal) weight += 1;
    weight += 16 * static_cast<std::uint32_t>(compound->Classes.size());
    weight += 16 * static_cast<std::uint32_t>(compound->PseudoCount);
    if (!compound->Id.empty()) weight += 256;
    if (!compound->AttrText.empty()) weight += 16;
  }
  return weight;
}

namespace {

// Names are escaped like declarations are, and "<" in attribute conditions,
// so that the text reads back as the same selector and never closes the style
// element it is written into.
void AppendCompound(String& text, const TCSSSelector& compound)
{
  StringView tag = compound.Tag;
  if (compound.Universal || tag.starts_with(u'@')) {
    // "*" and the at-keyword of "@page" are written as they are.
    const std::size_t mark = tag.starts_with(u'@') ? 1 : tag.size();
    text += tag.substr(0, mark);
    tag.remove_prefix(mark);
  }
  AppendCSSName(text, tag);
  if (!compound.Id.empty()) {
    text += u'#';
    AppendCSSName(text, compound.Id);
  }
  for (const TCSSClassRec& rec : compound.Classes) {
    text += u'.';
    AppendCSSName(text, rec.Name);
  }
  if (!compound.AttrText.empty()) {
    text += u'[';
    for (const char16_t c : compound.AttrText) {
      if (c == u'<')
        AppendCSSHexEscape(text, c);
      else
        text += c;
    }
    text += u']';
  }
  const auto& names = TCSSEnumTraits<TCSSPseudoClass>::Names;
  // Members come out in enum order, not as written. Dropping "pc" gives names such as
  // "FirstChild", which CSSPseudoClassOf maps back since it ignores case and hyphens.
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (compound.PseudoClasses.Has(static_cast<TCSSPseudoClass>(i))) text += u':' + String(names[i].substr(2));
  for (const auto& negation : compound.Negations) {
    text += u":not(";
    AppendCompound(text, *negation);
    text += u')';
  }
}

}  // namespace

String SelectorToText(const TCSSSelector& selector)
{
  std::vector<const TCSSSelector*> chain;
  for (const TCSSSelector* compound = &selector; compound; compound = compound->Left.get()) chain.push_back(compound);
  static constexpr StringView kCombinators[] = {u" ", u">", u"+", u"~"};
  String text;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Combinator describes the link to the left neighbour, so it goes before its own compound, and
    // the leftmost one has none written.
    if (it != chain.rbegin()) text += kCombinators[(*it)->Combinator];
    AppendCompound(text, **it);
  }
  return text;
}

}  // namespace html
