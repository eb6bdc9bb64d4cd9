/*
 * Turns numbering instances into level definitions, running counts and list markers. The
 * document's GetNumbering indexes the numbering part at first use, then builds and caches one
 * TDOCXNumbering per id; its constructor reads the levels, obtains marker classes and joins the
 * counters that instances of one abstract numbering share. Ordered lists show their markers
 * through CSS rules, while MarkerText spells one out for a paragraph written outside a list.
 * Counters begin one below the start value, so AdvanceLevel has to run before a paragraph's count
 * is read.
 */
#include "import/htDOCXNumbering.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/dom/htSerialize.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htImportHelpers.h"
#include "import/htDOCXDocument.h"

namespace html {

namespace {

// Start values past this are cut, so a counter never leaves 32 bits.
constexpr std::int32_t kMaxStart = 1000000000;

TDOCXNumberFormat FormatOf(StringView Value)
{
  static constexpr std::pair<StringView, TDOCXNumberFormat> kFormats[] = {
      {u"bullet", TDOCXNumberFormat::Bullet},          {u"decimal", TDOCXNumberFormat::Decimal},
      {u"lowerLetter", TDOCXNumberFormat::LowerLetter}, {u"upperLetter", TDOCXNumberFormat::UpperLetter},
      {u"lowerRoman", TDOCXNumberFormat::LowerRoman},   {u"upperRoman", TDOCXNumberFormat::UpperRoman},
  };
  for (const auto& [name, format] : kFormats)
    if (Value == name) return format;
  // A format missing from the table becomes None, which has no counter style and so counts as
  // unordered.
  return TDOCXNumberFormat::None;
}

String Placeholder(std::int32_t Level)
{
  // Levels count from 0 but the level text from 1: level 0 looks for "%1".
  return u"%" + qvx::IntToStr(Level + 1);
}

void ReplaceAll(String& Text, StringView From, StringView To)
{
  String result;
  std::size_t at = 0;
  // The search goes on behind the replaced part, so inserted text is not searched again. From must
  // not be empty, or the loop would never move forward.
  for (std::size_t found = Text.find(From); found != String::npos; found = Text.find(From, at)) {
    result.append(Text, at, found - at);
    result += To;
    at = found + From.size();
  }
  result.append(Text, at, String::npos);
  Text = std::move(result);
}

}  // namespace

StringView CounterStyle(TDOCXNumberFormat Format)
{
  switch (Format) {
    case TDOCXNumberFormat::Decimal: return u"decimal";
    case TDOCXNumberFormat::LowerLetter: return u"lower-alpha";
    case TDOCXNumberFormat::UpperLetter: return u"upper-alpha";
    case TDOCXNumberFormat::LowerRoman: return u"lower-roman";
    case TDOCXNumberFormat::UpperRoman: return u"upper-roman";
    // IsOrdered rests on this empty answer: a new ordered format needs its own case above, or its
    // levels are treated as bullets.
    default: return {};
  }
}

String LetterCount(std::int32_t Value, bool Upper)
{
  std::int64_t v = std::max<std::int32_t>(Value, 1);
  String letters;
  while (v > 0) {
    // There is no letter for zero, so one is taken off before each digit. For 28: 27 % 26 = 1
    // gives "b" and leaves 1, then 0 gives "a", together "ab".
    --v;
    letters.insert(letters.begin(), static_cast<char16_t>((Upper ? u'A' : u'a') + v % 26));
    v /= 26;
  }
  return letters;
}

bool TDOCXNumbering::IsOrdered(TDOCXNumberFormat Format)
{
  return !CounterStyle(Format).empty();
}

TDOCXNumbering::TDOCXNumbering(const THtXMLNode* Num, TDOCXDocument& Document)
{
  // A null Num leaves FShared null, so counting falls back to the levels' own counters.
  if (!Num) return;
  // Passing the id through an integer means that nothing but a number reaches the class name and
  // the style text built from it.
  FNumId = qvx::IntToStr(qvx::StrToIntDef(Num->GetAttribute(u"w:numId"), 0));
  const THtXMLNode* abstractId = Num->NodebyName(u"w:abstractNumId");
  const THtXMLNode* abstract =
      abstractId ? Document.FindAbstractNumbering(abstractId->GetAttribute(u"w:val")) : nullptr;
  if (!abstract) return;
  FAbstractId = qvx::StrToIntDef(abstract->GetAttribute(u"w:abstractNumId"), 0);
  for (int i = 0; i < abstract->GetCount(); ++i)
    if (abstract->GetNode(i)->Tag() == u"w:lvl") ReadLevel(*abstract->GetNode(i), Num);
  // Classes are made after the whole walk because a repeated "w:lvl" overwrites the earlier one of
  // its number.
  for (std::int32_t level = 0; level < kDOCXListLevels; ++level)
    if (IsOrdered(FLevels[static_cast<std::size_t>(level)].Format))
      FMarkerClasses[static_cast<std::size_t>(level)] =
          Document.MarkerClass(MarkerContent(level), u"lfm" + FNumId + u"_" + qvx::IntToStr(level));
  // The first instance of an abstract numbering sets the shared count; the
  // later ones continue it.
  TDOCXSharedCounters initial;
  for (std::size_t level = 0; level < initial.size(); ++level) initial[level] = FLevels[level].Counter;
  FShared = Document.SharedCounters(FAbstractId, initial);
}

void TDOCXNumbering::ReadLevel(const THtXMLNode& Lvl, const THtXMLNode* Num)
{
  const std::int32_t number = qvx::StrToIntDef(Lvl.GetAttribute(u"w:ilvl"), 0);
  if (!ValidLevel(number)) return;
  const THtXMLNode* node = &Lvl;
  for (int i = 0; i < Num->GetCount(); ++i) {
    const THtXMLNode* override = Num->GetNode(i);
    // The default of -1 keeps children without "w:ilvl" from matching, as a valid level is never
    // negative.
    if (qvx::StrToIntDef(override->GetAttribute(u"w:ilvl"), -1) != number) continue;
    // An override with its own "w:lvl" replaces the abstract level whole: properties, format,
    // start and text. Without one the abstract level stays.
    if (const THtXMLNode* level = override->NodebyName(u"w:lvl")) node = level;
    break;
  }
  TDOCXListLevel& level = FLevels[static_cast<std::size_t>(number)];
  level.Props = node->NodebyName(u"w:pPr");
  const THtXMLNode* format = node->NodebyName(u"w:numFmt");
  level.Format = FormatOf(format ? format->GetAttribute(u"w:val") : String());
  const THtXMLNode* start = node->NodebyName(u"w:start");
  level.Start = std::clamp(start ? qvx::StrToIntDef(start->GetAttribute(u"w:val"), 1) : 1, 0, kMaxStart);
  // One below the start, since the first item advances before it is shown: start 1 is held as 0,
  // start 0 as -1.
  level.Counter = level.Start - 1;
  const THtXMLNode* text = node->NodebyName(u"w:lvlText");
  level.Text = text ? text->GetAttribute(u"w:val") : String();
}

// Builds the text around the level's own placeholder as quoted strings with a CSS counter between
// them. For a decimal level 0 with text "(%1)" that is the quoted "(", counter(list-item, decimal)
// and the quoted ")" with two blanks. Meant for ordered levels, as others have no counter style to
// put in.
String TDOCXNumbering::MarkerContent(std::int32_t Level) const
{
  const TDOCXListLevel& level = FLevels[static_cast<std::size_t>(Level)];
  const String counter = u"counter(list-item, " + String(CounterStyle(level.Format)) + u")";
  const std::size_t at = level.Text.find(Placeholder(Level));
  String content;
  // Without the level's placeholder the marker is fixed text and shows no count.
  if (at == String::npos) {
    content = CSSQuoted(level.Text + u"  ");
  } else {
    if (at > 0) content = CSSQuoted(level.Text.substr(0, at)) + u" ";
    content += counter + u" " + CSSQuoted(level.Text.substr(at + Placeholder(Level).size()) + u"  ");
  }
  return content;
}

// Level is not checked here; callers must pass a valid one.
std::int32_t TDOCXNumbering::Counter(std::int32_t Level) const
{
  const auto index = static_cast<std::size_t>(Level);
  return FShared && IsOrdered(FLevels[index].Format) ? (*FShared)[index] : FLevels[index].Counter;
}

void TDOCXNumbering::AdvanceLevel(std::int32_t Level)
{
  if (!ValidLevel(Level)) return;
  const auto index = static_cast<std::size_t>(Level);
  TDOCXListLevel& level = FLevels[index];
  // The count stays at the 32-bit maximum instead of overflowing.
  const std::int32_t next = Counter(Level) == std::numeric_limits<std::int32_t>::max() ? Counter(Level) : Counter(Level) + 1;
  level.Counter = next;
  if (!FShared || !IsOrdered(level.Format)) return;
  (*FShared)[index] = next;
  // An item at one level makes the deeper ones count afresh: counts 2 and 3 become 3 and 0 when
  // level 0 advances.
  for (std::size_t deeper = index + 1; deeper < FShared->size(); ++deeper) (*FShared)[deeper] = 0;
}

String TDOCXNumbering::MarkerText(std::int32_t Level) const
{
  if (!ValidLevel(Level)) return {};
  const TDOCXListLevel& level = FLevels[static_cast<std::size_t>(Level)];
  // The bullet is already an entity, so it returns here and does not pass through the encoding
  // below.
  if (level.Text.empty()) return level.Format == TDOCXNumberFormat::Bullet ? u"&#9679; " : u" ";
  String result = level.Text;
  String scratch;
  for (std::int32_t i = 0; i <= Level; ++i) {
    // A level that has had no item yet holds 0 or -1 and is shown as 1. With decimal counts 2 and
    // 3, the text "%1.%2)" at level 1 becomes "2.3) ".
    const std::int32_t value = std::max(Counter(i), 1);
    switch (FLevels[static_cast<std::size_t>(i)].Format) {
      case TDOCXNumberFormat::Decimal: scratch = qvx::IntToStr(value); break;
      case TDOCXNumberFormat::LowerLetter: scratch = LetterCount(value, false); break;
      case TDOCXNumberFormat::UpperLetter: scratch = LetterCount(value, true); break;
      default: break;
    }
    ReplaceAll(result, Placeholder(i), scratch);
  }
  return EncodeHTMLEntities(result) + u" ";
}

// The document's numbering members live here, beside the class they make,
// so the numbering file calls nothing of the document file.

void TDOCXDocument::IndexNumberingPart()
{
  // Set before the null test, so a document without a numbering part is not looked at again on
  // each lookup.
  FNumberingIndexed = true;
  if (!Numbering) return;
  // One walk of the whole part: the instances and abstract numberings may
  // sit anywhere in it.
  std::vector<const THtXMLNode*> pending{Numbering.get()};
  while (!pending.empty()) {
    const THtXMLNode* node = pending.back();
    pending.pop_back();
    if (node->Tag() == u"w:num") FNums.try_emplace(node->GetAttribute(u"w:numId"), node);
    else if (node->Tag() == u"w:abstractNum")
      FAbstractNums.try_emplace(node->GetAttribute(u"w:abstractNumId"), node);
    // Pushed last to first, so nodes are popped in document order and the first definition of a
    // repeated id is the one kept.
    for (int i = node->GetCount() - 1; i >= 0; --i) pending.push_back(node->GetNode(i));
  }
}

const THtXMLNode* TDOCXDocument::FindAbstractNumbering(StringView AbstractId)
{
  if (!FNumberingIndexed) IndexNumberingPart();
  const auto found = FAbstractNums.find(String(AbstractId));
  return found == FAbstractNums.end() ? nullptr : found->second;
}

TDOCXNumbering* TDOCXDocument::GetNumbering(StringView NumId)
{
  const String id(NumId);
  // One object per id is a rule others rely on: WriteLists compares these pointers to tell lists
  // apart, and Interrupted is kept in the object. An undefined id also gets an object, so the
  // result is never null.
  if (const auto cached = FNumberings.find(id); cached != FNumberings.end()) return cached->second.get();
  if (!FNumberingIndexed) IndexNumberingPart();
  const auto num = FNums.find(id);
  auto numbering = std::make_unique<TDOCXNumbering>(num == FNums.end() ? nullptr : num->second, *this);
  return FNumberings.emplace(id, std::move(numbering)).first->second.get();
}

// The name offered by the first list with a given marker serves all later ones: if instances 1 and
// 2 have the same level 0 marker, both get "lfm1_0".
const String& TDOCXDocument::MarkerClass(const String& Content, const String& NewClass)
{
  // A document may hold thousands of instances of one list: each distinct
  // marker is one rule, so the style sheet grows with the markers, not with
  // the instances (every rule is matched against every list item).
  const auto [found, added] = FMarkerClasses.try_emplace(Content, NewClass);
  if (added) AppendStyleText(u"." + NewClass + u" li::marker {content:" + Content + u"}");
  return found->second;
}

std::shared_ptr<TDOCXSharedCounters> TDOCXDocument::SharedCounters(std::int32_t AbstractId,
                                                                   const TDOCXSharedCounters& Initial)
{
  auto& shared = FSharedCounters[AbstractId];
  // Initial matters only for the first instance; later ones receive the same array, so a count
  // advanced through one is seen by the others.
  if (!shared) shared = std::make_shared<TDOCXSharedCounters>(Initial);
  return shared;
}

}  // namespace html
