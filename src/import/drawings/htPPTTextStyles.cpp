// The text formatting records of presentations (paragraph and character
// exceptions, master text styles, style text runs) as CSS, and the
// resolution of each shape's styles through its master shape and the level
// styles of its slide and masters.
#include <algorithm>
#include <cmath>

#include "Common/xByteOrder.h"
#include "Common/xUnicode.h"
#include "import/base/htImportHelpers.h"
#include "import/drawings/htPPTDocument.h"

namespace html {

namespace {

// The buffer starts out zeroed, so bytes the stream cannot supply count as 0 and a truncated
// record still gives defined values. Read32 works the same way.
std::uint16_t Read16(qvx::TStream& S)
{
  std::uint8_t b[2]{};
  S.Read(b, 2);
  return qvx::GetLE16(b);
}

std::uint32_t Read32(qvx::TStream& S)
{
  std::uint8_t b[4]{};
  S.Read(b, 4);
  return qvx::GetLE32(b);
}

// Master units (576 per inch) as whole px.
String MasterUnitsPx(double Value)
{
  // The sign is dropped, because callers use it only to tell master units from other scales: -288
  // and 288 both give 48px.
  return qvx::IntToStr(std::llround(std::abs(Value) / 576.0 * 96.0)) + u"px";
}

// A distance of 0 is handed on as an empty value instead of "0px".
void SetOrRemove(TCSSStyleSet& Style, StringView Name, std::int64_t Px)
{
  Style.SetValue(Name, Px == 0 ? String() : qvx::IntToStr(Px) + u"px");
}

// A paragraph spacing: negative in master units, else in hundredths of a line.
std::int64_t SpacingPx(std::int16_t Value)
{
  // For example -288 gives 48px, while 50 means half a line and gives 8px, taking a line as 16px.
  return Value < 0 ? std::llround(-double(Value) / 576.0 * 96.0) : std::llround(Value * 16.0 / 100.0);
}

// Each call puts one more span around what is already there, so the last style applied ends up
// outermost.
String Wrap(StringView Style, StringView Prefix)
{
  return u"<span style=\"" + String(Style) + u"\">" + String(Prefix) + u"</span>";
}

// Only the low eight bits count, so callers shift the wanted byte down first.
String Hex2(std::uint32_t V)
{
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  return {kDigits[(V >> 4) & 15], kDigits[V & 15]};
}

// The number as text with at most two decimals.
String Decimal2(double Value)
{
  // Works in whole hundredths to avoid float noise: 1.2 becomes 120 and prints as "1.2", 1.05
  // becomes 105 and prints as "1.05", 2 prints without a point.
  const long long hundredths = std::llround(Value * 100);
  String text = qvx::IntToStr(hundredths / 100);
  if (const long long rest = std::llabs(hundredths % 100); rest != 0) {
    text += u"." + qvx::IntToStr(rest / 10);
    if (rest % 10) text += qvx::IntToStr(rest % 10);
  }
  return text;
}

std::shared_ptr<TCSSStyleSet> NewStyle()
{
  return std::make_shared<TCSSStyleSet>();
}

// Returns null for a type or level outside the table, so callers may pass values straight from the
// file. The pointer goes into the vector and holds only until that row or the table is resized.
const TOfficeTextRun* Level(const TStyleTypeLevelArray& Levels, int Type, int ALevel)
{
  if (Type < 0 || static_cast<std::size_t>(Type) >= Levels.size() || ALevel < 0) return nullptr;
  const TOfficeTextRuns& row = Levels[static_cast<std::size_t>(Type)];
  return static_cast<std::size_t>(ALevel) < row.size() ? &row[static_cast<std::size_t>(ALevel)] : nullptr;
}

// Target must already have a style. A color of 0 and an empty prefix mean "not set", and only then
// is the source's value taken; the font is left alone.
void MergeCharRun(TOfficeTextRun& Target, const TOfficeTextRun& Source)
{
  if (Source.Style) Target.Style->Merge(*Source.Style);
  if (Target.Color == 0) Target.Color = Source.Color;
  if (Target.Prefix.empty()) Target.Prefix = Source.Prefix;
}

// Merges in the opposite direction to Target.Merge(Source): the copy of Source is the base and
// Target is merged into it, then the result replaces Target.
void SetInto(TCSSStyleSet& Target, const TCSSStyleSet& Source)
{
  TCSSStyleSet merged = Source;
  merged.Merge(Target);
  Target.Assign(merged);
}

}  // namespace

// The mask tells which fields follow, and they come in a fixed order that is not the order of the
// mask bits. Each field present must be read even when its value is not used, or every later field
// would be taken from the wrong place. The bullet prefix is built from the inside out: the
// character first, then spans for font, size and color.
void ReadParagraphException(qvx::TStream& S, const TPowerPointDocument& Document, bool MasterLevel, String& Prefix,
                            TCSSStyleSet& Style)
{
  const std::uint32_t mask = Read32(S);
  std::uint16_t flags = 0;
  // One word serves all four low mask bits. Its bits 2, 4 and 8 decide below whether bullet font,
  // color and size are used; without the word they stay 0 and those fields are read but dropped.
  if (mask & 0x0F) {
    flags = Read16(S);
    if (flags & 1) Prefix = u"li";
  }
  // An explicit bullet character replaces the "li" marker: 8226 becomes "&#8226;".
  if (mask & 0x80) Prefix = u"&#" + qvx::IntToStr(Read16(S)) + u";";
  if (mask & 0x10) {
    const std::uint16_t font = Read16(S);
    if (flags & 2) Prefix = Wrap(u"font-family: '" + CSSEscape(Document.GetFontName(font)) + u"'", Prefix);
  }
  if (mask & 0x40) {
    // A negative size is in points and a positive one is a percentage: -18 gives 18pt, 75 gives
    // 75%.
    const auto size = static_cast<std::int16_t>(Read16(S));
    if (flags & 8)
      Prefix = Wrap(u"font-size: " + qvx::IntToStr(std::abs(size)) + (size < 0 ? u"pt" : u"%"), Prefix);
  }
  if (mask & 0x20) {
    const std::uint32_t color = Read32(S);
    // Red is in the lowest byte, so 0x00332211 becomes #112233.
    if (flags & 4) Prefix = Wrap(u"color: #" + Hex2(color) + Hex2(color >> 8) + Hex2(color >> 16), Prefix);
  }
  if (mask & 0x800) {
    static constexpr const char16_t* kAlign[] = {u"left", u"center", u"right"};
    const std::uint16_t align = Read16(S);
    // Values 0 to 2 index the table; everything higher is shown as justified.
    Style.SetValue(u"text-align", align < 3 ? kAlign[align] : u"justify");
  }
  if (mask & 0x1000) {
    const auto spacing = static_cast<std::int16_t>(Read16(S));
    // A positive value is a percentage of the line, with 20 added for the CSS factor: 100 gives
    // 1.2. A negative one is an absolute height, so -288 gives 48px.
    Style.SetValue(u"line-height", spacing < 0 ? MasterUnitsPx(spacing) : Decimal2((spacing + 20) / 100.0));
  }
  if (mask & 0x2000) SetOrRemove(Style, u"margin-top", SpacingPx(static_cast<std::int16_t>(Read16(S))));
  if (mask & 0x4000) SetOrRemove(Style, u"margin-bottom", SpacingPx(static_cast<std::int16_t>(Read16(S))));
  // Stays 0 when the record has no left margin, so the indent below is then used unchanged.
  std::int64_t left = 0;
  if (mask & 0x100) {
    left = Read16(S);
    SetOrRemove(Style, u"margin-left", std::llround(left / 576.0 * 96.0));
  }
  if (mask & 0x400) {
    std::int64_t indent = Read16(S);
    // In master levels the indent is measured from the same edge as the margin, while CSS counts
    // it from the margin. With left 216 and indent 324 the difference is 108, or 18px; an indent
    // smaller than the margin becomes 0.
    if (MasterLevel) indent = std::max<std::int64_t>(0, indent - left);
    SetOrRemove(Style, u"text-indent", std::llround(indent / 576.0 * 96.0));
  }
  if (mask & 0x8000) Read16(S);
  if (mask & 0x100000) {
    const std::uint16_t count = Read16(S);
    String stops;
    // At most 65,535 entries of 4 bytes; a short stream reads zeros.
    for (std::uint16_t i = 0; i < count && S.Position() < S.Size(); ++i) {
      // Only the position of each stop is kept; the second word of the entry is read to reach the
      // next one.
      stops += MasterUnitsPx(Read16(S)) + u" ";
      Read16(S);
    }
    if (count != 0) Style.SetValue(u"tab-stops", stops);
  }
  if (mask & 0x10000) Read16(S);
  if (mask & 0xE0000) {
    // Three mask bits share this single word, so it is read once if one or more of them are set.
    const std::uint16_t wrap = Read16(S);
    if ((mask & 0x40000) && !(wrap & 2)) Style.SetValue(u"word-break", u"break-word");
  }
  if (mask & 0x200000)
    if (Read16(S) == 1) Style.SetValue(u"direction", u"rtl");
}

// Color and Font are left untouched when the record does not carry them, so the caller's starting
// values show whether they were given.
void ReadCharacterException(qvx::TStream& S, std::int32_t& Color, std::int32_t& Font, TCSSStyleSet& Style)
{
  const std::uint32_t mask = Read32(S);
  if (mask & 0x3EB7) {
    // The mask says which attributes are specified and the word gives their state. A specified
    // attribute that is off writes an empty value; shadow is written only when on.
    const std::uint16_t style = Read16(S);
    if (mask & 1) Style.SetValue(u"font-weight", (style & 1) ? u"bold" : u"");
    if (mask & 2) Style.SetValue(u"font-style", (style & 2) ? u"italic" : u"");
    if (mask & 4) Style.SetValue(u"text-decoration", (style & 4) ? u"underline" : u"");
    if ((mask & 0x10) && (style & 0x10)) Style.SetValue(u"text-shadow", u"2px 2px 2px #555");
  }
  if (mask & 0x10000) Font = Read16(S);
  // These three words come before the size in the stream although their mask bits are higher, so
  // they must be skipped here.
  if (mask & 0x200000) Read16(S);
  if (mask & 0x400000) Read16(S);
  if (mask & 0x800000) Read16(S);
  if (mask & 0x20000) Style.SetValue(u"font-size", qvx::IntToStr(Read16(S)) + u"pt");
  if (mask & 0x40000) {
    Color = static_cast<std::int32_t>(Read32(S));
    // Elsewhere 0 means that no color was given, so an explicit 0 is stored as -1 to keep it from
    // being replaced by an inherited color.
    if (Color == 0) Color = -1;
  }
  if (mask & 0x80000) {
    const auto position = static_cast<std::int16_t>(Read16(S));
    if (position != 0) {
      Style.SetValue(u"vertical-align", position < 0 ? u"sub" : u"super");
      // Replaces a point size set just above, so raised or lowered text scales with its
      // surroundings.
      Style.SetValue(u"font-size", u"0.8em");
    }
  }
}

// Lays one record's levels over what the tables already hold for this type. TextType must not be
// negative, since it is used as an index.
void TPowerPointDocument::ReadMasterTextStyle(qvx::TStream& S, std::int64_t End, int TextType)
{
  const std::uint16_t levels = Read16(S);
  const auto type = static_cast<std::size_t>(TextType);
  for (TStyleTypeLevelArray* array : {&ParagraphLevels, &CharacterLevels}) {
    if (array->size() <= type) array->resize(type + 1);
    // Rows only grow, so levels from an earlier, longer record stay. Giving every run a style here
    // lets the loop below dereference it without a check.
    if ((*array)[type].size() < levels) (*array)[type].resize(levels);
    for (TOfficeTextRun& run : (*array)[type])
      if (!run.Style) run.Style = NewStyle();
  }
  // A level takes at least 8 bytes, so the record's length bounds the count.
  for (std::uint16_t i = 0; i < levels && S.Position() < End; ++i) {
    // From type 5 on, each level starts with an extra word that has to be skipped.
    if (TextType >= 5) Read16(S);
    String prefix;
    TCSSStyleSet paragraph;
    ReadParagraphException(S, *this, true, prefix, paragraph);
    SetInto(*ParagraphLevels[type][i].Style, paragraph);
    TCSSStyleSet character;
    // Starting values that mean "not given"; the level keeps its present color and font unless the
    // record changes them.
    std::int32_t color = 0, font = -1;
    ReadCharacterException(S, color, font, character);
    TOfficeTextRun& level = CharacterLevels[type][i];
    SetInto(*level.Style, character);
    if (color != 0) level.Color = color;
    if (font != -1) level.Font = font;
  }
  // Moves to the record's end however much was read, so the next record starts in the right place.
  S.SetPosition(End);
}

// Budget is the number of characters to cover, and Start counts from 1. With a budget of 15 and
// counts 10 and 5, the runs start at 1 and 11 and reading stops. A last run that exceeds the
// budget is still kept.
void ReadParagraphRuns(qvx::TStream& S, const TPowerPointDocument& Document, std::int64_t End, std::int32_t Budget,
                       TOfficeTextRuns& Runs)
{
  std::int64_t start = 1, budget = Budget;
  while (S.Position() < End && budget > 0) {
    const std::uint32_t count = Read32(S);
    TOfficeTextRun run;
    run.Start = static_cast<std::int32_t>(start);
    run.Length = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    run.Level = Read16(S);
    run.Style = NewStyle();
    ReadParagraphException(S, Document, false, run.Prefix, *run.Style);
    Runs.push_back(std::move(run));
    budget -= count;
    start += count;
  }
}

void ReadCharacterRuns(qvx::TStream& S, std::int64_t End, std::int32_t Budget, TOfficeTextRuns& Runs)
{
  std::int64_t start = 1, budget = Budget;
  while (S.Position() < End && budget > 0) {
    const std::uint32_t count = Read32(S);
    // Unlike a paragraph run, a character run longer than the remaining budget is dropped and ends
    // the reading. The count therefore fits the signed length below.
    if (budget < count) break;
    TOfficeTextRun run;
    run.Start = static_cast<std::int32_t>(start);
    run.Length = static_cast<std::int32_t>(count);
    run.Style = NewStyle();
    run.Font = 0;
    ReadCharacterException(S, run.Color, run.Font, *run.Style);
    Runs.push_back(std::move(run));
    budget -= count;
    start += count;
  }
}

// Pairs are target, then source: type 5 takes from 1, 6 from 0, 7 and 8 from 1. No source is also
// a target, so the order of pairs does not matter.
void InheritTextTypes(TStyleTypeLevelArray& Levels)
{
  static constexpr std::pair<std::size_t, std::size_t> kFrom[] = {{5, 1}, {6, 0}, {7, 1}, {8, 1}};
  for (const auto& [target, source] : kFrom) {
    if (source >= Levels.size()) continue;
    // Must come before the two references are taken, since growing the table can move its rows.
    if (Levels.size() <= target) Levels.resize(target + 1);
    const TOfficeTextRuns& from = Levels[source];
    TOfficeTextRuns& to = Levels[target];
    if (to.size() < from.size()) to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
      if (!to[i].Style) to[i].Style = NewStyle();
      if (from[i].Style) to[i].Style->Merge(*from[i].Style);
      if (to[i].Color == 0) to[i].Color = from[i].Color;
      if (to[i].Prefix.empty()) to[i].Prefix = from[i].Prefix;
      if (to[i].Font == 0) to[i].Font = from[i].Font;
    }
  }
}

// Completes each shape's runs from near to far: its own values, its master shape, then the levels
// of the slide and its masters. Base styles and seeded runs are written here too, so a master
// should be resolved before the slides that use its shapes.
void ResolveShapeStyles(TPowerPointSlide& Slide)
{
  const std::vector<const TPowerPointSlide*> sources = Slide.StyleSources();
  for (const auto& shape : Slide.Shapes) {
    const int type = shape->TextType;
    const auto length = static_cast<std::int32_t>(shape->Text.size());
    for (auto* runs : {&shape->ParagraphRuns, &shape->CharacterRuns})
      for (TOfficeTextRun& run : *runs)
        if (!run.Style) run.Style = NewStyle();
    // A slide that is its own master is passed over, and an id of 0 means the shape names no
    // master shape.
    if (Slide.Master && Slide.Master != &Slide)
      if (const std::int32_t id = shape->MasterShapeId()) shape->MasterShape = Slide.Master->FindShape(id);
    const TOfficeArtShape* master = shape->MasterShape;
    if (master) {
      for (TOfficeTextRun& run : shape->ParagraphRuns) run.Style->Merge(master->ParagraphBaseStyle);
      for (TOfficeTextRun& run : shape->CharacterRuns) run.Style->Merge(master->CharacterBaseStyle);
      if (shape->ParagraphRuns.empty() && !master->ParagraphRuns.empty()) {
        auto style = NewStyle();
        // The style is copied, not shared, so the merges below leave the master's run as it was.
        if (master->ParagraphRuns.front().Style) style->Assign(*master->ParagraphRuns.front().Style);
        shape->ParagraphRuns.push_back({1, length, 0, {}, style});
      }
    }
    // Paragraph styles: the first source seeds a missing run, each merges.
    for (const TPowerPointSlide* source : sources) {
      if (shape->ParagraphRuns.empty()) {
        auto style = NewStyle();
        if (const TOfficeTextRun* level = Level(source->ParagraphLevels, type, 0); level && level->Style) {
          shape->ParagraphBaseStyle.Assign(*level->Style);
          style->Assign(*level->Style);
        }
        shape->ParagraphRuns.push_back({1, length, 0, {}, style});
        // The seeded run already holds this source's level; the following sources merge into it. A
        // run is added even if the source has no such level, so the shape does not stay without
        // one.
        continue;
      }
      for (TOfficeTextRun& run : shape->ParagraphRuns)
        if (const TOfficeTextRun* level = Level(source->ParagraphLevels, type, run.Level); level && level->Style)
          run.Style->Merge(*level->Style);
    }
    // Character styles: level 0 of each source.
    if (shape->CharacterRuns.empty()) {
      TOfficeTextRun run{1, length, 0, {}, NewStyle(), 0, 0};
      if (master && !master->CharacterRuns.empty()) MergeCharRun(run, master->CharacterRuns.front());
      for (const TPowerPointSlide* source : sources)
        if (const TOfficeTextRun* level = Level(source->CharacterLevels, type, 0); level && level->Style) {
          MergeCharRun(run, *level);
          shape->CharacterBaseStyle.Assign(*level->Style);
        }
      shape->CharacterRuns.push_back(std::move(run));
    } else {
      for (const TPowerPointSlide* source : sources)
        if (const TOfficeTextRun* level = Level(source->CharacterLevels, type, 0))
          for (TOfficeTextRun& run : shape->CharacterRuns) MergeCharRun(run, *level);
    }
  }
}

// The lookups the style readers share with the slide reader live here, below
// it, so the two files use each other one way only.

std::vector<const TPowerPointSlide*> TPowerPointSlide::StyleSources() const
{
  // Nearest first, starting with the slide itself. Checking the chain for each part ends the walk
  // if the Master links form a loop.
  std::vector<const TPowerPointSlide*> chain;
  for (const TPowerPointSlide* s = this; s && std::find(chain.begin(), chain.end(), s) == chain.end(); s = s->Master)
    chain.push_back(s);
  return chain;
}

TOfficeArtShape* TPowerPointSlide::FindShape(std::int32_t Id) const
{
  const auto found = FShapesById.find(Id);
  return found == FShapesById.end() ? nullptr : found->second;
}

String TPowerPointDocument::GetFontName(int Index) const
{
  // An index outside the font table, including -1, gives Arial.
  if (Index < 0 || static_cast<std::size_t>(Index) >= Fonts.size()) return u"Arial";
  return Fonts[static_cast<std::size_t>(Index)].FaceName;
}

}  // namespace html
