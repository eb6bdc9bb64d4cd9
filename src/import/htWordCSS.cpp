/*
 * Turns lists of Word's binary formatting properties into CSS for paragraphs, characters, frames
 * and table rows. Each converter walks its list in order, picks the operations it knows by number
 * and stores values by CSS name, so a later property replaces an earlier one of the same name
 * unless it adds a word, as underline does. Operations with one fixed effect come from tables, the
 * others from switches that read operand bytes. The colour and border helpers return an empty
 * string for no value, which callers pass on or skip. Character conversion can also recurse into
 * the sheet's styles.
 */
#include "import/htWordCSS.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "Common/xUnicode.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htWordHelpers.h"

namespace html {

namespace {

// A number with at most Decimals decimals, trailing zeros dropped.
String Decimal(double Value, int Decimals)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", Decimals, Value);
  std::string text = buffer;
  // The test for a point protects whole numbers: without it "10" would shrink to "1". With a
  // point, "1.50" becomes "1.5" and "2.00" becomes "2".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value rounds to "-0.00", which the trimming above leaves as "-0".
  if (text == "-0") text = "0";
  return String(text.begin(), text.end());
}

String Px(std::int32_t Twips)
{
  return qvx::IntToStr(static_cast<long long>(TwipsToPixels(Twips))) + u"px";
}

String Hex6(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
  // Seven characters and the terminating zero fill the buffer exactly; the zero is not copied.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", R, G, B);
  return String(buffer, buffer + 7);
}

// Line types not listed here fall back to solid, so the word is never empty, not even for type 0;
// callers test for that one first.
String BorderStyleWord(int Type)
{
  if (Type == 3) return u"double";
  if (Type == 6) return u"dotted";
  if (Type >= 7 && Type <= 9) return u"dashed";
  return u"solid";
}

// A font's name quoted for CSS; empty for an index outside the table.
String FontFamily(const TWordFonts& Fonts, std::size_t Index)
{
  return Index < Fonts.size() ? u"'" + CSSEscape(Fonts[Index].Name) + u"'" : String();
}

// Adds a word to a space-separated value instead of replacing it, so underline and line-through
// can stand together in text-decoration. With no earlier value the joined string starts with a
// space, which is cut off again.
void AppendWord(TCSSStyleSet& Style, StringView Name, StringView Word)
{
  String value = Style.GetValue(Name) + u" " + String(Word);
  const std::size_t start = value.find_first_not_of(u' ');
  Style.SetValue(Name, start == String::npos ? String() : value.substr(start));
}

const String kSides[4] = {u"top", u"left", u"bottom", u"right"};

void ParagraphBorder(TCSSStyleSet& Style, int Side, const TWordProperty& Prop)
{
  Style.SetValue(u"border-" + kSides[Side], WordBorder80(Prop.Data, false));
  // The low five bits hold the distance to the text in points, 0 to 31; the upper three are masked
  // off. A byte of 0x24 gives 4pt.
  const int space = OperandByte(Prop, 3) & 0x1F;
  if (space != 0) Style.SetValue(u"padding-" + kSides[Side], qvx::IntToStr(space) + u"pt");
}

// A margin, or in a cell a padding that is never negative.
void ParagraphSpace(TCSSStyleSet& Style, StringView Side, std::int16_t Twips, bool InCell)
{
  if (InCell) {
    Style.SetValue(u"padding-" + String(Side), Px(std::max<std::int16_t>(Twips, 0)));
  } else {
    Style.SetValue(u"margin-" + String(Side), Px(Twips));
  }
}

// The second word tells how to read the first. With 1 it counts 240ths of a line, so 360 gives
// 1.5. With 0, a value from 33856 up is a negative 16-bit number read as unsigned and means an
// exact height: 65256 stands for −280 and gives 280 twips. Other combinations leave the line
// height alone.
void LineHeight(TCSSStyleSet& Style, const TWordProperty& Prop)
{
  const std::uint16_t value = OperandWord(Prop);
  const std::uint16_t multiple = OperandWord(Prop, 2);
  if (multiple == 1 && value < 31680)
    Style.SetValue(u"line-height", Decimal(value / 240.0, 2));
  else if (multiple == 0 && value >= 33856)
    Style.SetValue(u"line-height", Px(65536 - value));
}

// A property that sets one fixed value: when its toggle is on (Byte
// kToggle), or when its operand byte is Byte.
struct TFixedValue {
  std::uint16_t Op;
  int Byte;
  const char16_t* Name;
  const char16_t* Value;
};

// Lies outside the range of an unsigned byte, so toggles can share a table with entries that wait
// for a real operand such as 0 or 1.
constexpr int kToggle = -1;

// An operation listed here is settled by the table and does not reach the switch in Apply, so a
// case for it there would have no effect.
constexpr TFixedValue kCharacterValues[] = {
    {0x0802, kToggle, u"visibility", u"hidden"},       {0x083C, kToggle, u"visibility", u"hidden"},
    {0x0835, kToggle, u"font-weight", u"bold"},        {0x0836, kToggle, u"font-style", u"italic"},
    {0x0839, kToggle, u"text-shadow", u"2px 2px"},     {0x083B, kToggle, u"text-transform", u"uppercase"},
    {0x0854, kToggle, u"text-shadow", u"-1px -1px"},   {0x0858, kToggle, u"text-shadow", u"1px 1px"},
    {0x085A, kToggle, u"direction", u"rtl"},
};

constexpr TFixedValue kParagraphValues[] = {
    {0x2405, kToggle, u"page-break-inside", u"avoid"}, {0x2407, kToggle, u"page-break-before", u"always"},
    {0x2431, 1, u"page-break-inside", u"avoid"},       {0x2434, 0, u"word-break", u"break-word"},
    {0x2441, kToggle, u"direction", u"rtl"},
};

// Sets the fixed value of Prop when Table lists its operation and the operand
// asks for it; false when Table does not list the operation.
bool ApplyFixedValue(std::span<const TFixedValue> Table, const TWordProperty& Prop, TCSSStyleSet& Style)
{
  for (const TFixedValue& entry : Table) {
    if (entry.Op != Prop.Op) continue;
    if (entry.Byte == kToggle ? IsToggleOn(Prop) : OperandByte(Prop) == entry.Byte) Style.SetValue(entry.Name, entry.Value);
    // Listed means handled, even when the operand did not ask for the value. Each operation has
    // one entry per table, so the search can end here.
    return true;
  }
  return false;
}

// The side a paragraph's spacing operation sets; null for other operations.
const char16_t* SpaceSide(std::uint16_t Op)
{
  switch (Op) {
    case 0x840E: return u"right";
    case 0x840F: return u"left";
    case 0xA413: return u"top";
    case 0xA414: return u"bottom";
    default: return nullptr;
  }
}

// Stops of several tab operations in one list add up; an operand that yields no stops leaves the
// style untouched.
void TabStops(TCSSStyleSet& Style, const TWordProperty& Prop)
{
  const String stops = WordTabStops(Prop);
  if (!stops.empty()) AppendWord(Style, u"tab-stops", stops);
}

// Carries the state of one conversion: the context, held by reference and so required to outlive
// the converter, and the styles already merged in. Use a new object for each conversion, since the
// flags are not reset.
class TCharacterConverter {
public:
  explicit TCharacterConverter(const TWordCSSContext& Context)
      : FContext(Context), FApplied(Context.Sheet.Styles.size(), false)
  {
  }

  void Convert(const TWordPropertyList& List, TCSSStyleSet& Style)
  {
    // Looked up before the walk, so that the font of 0x6A09 wins over 0x4A4F wherever the two
    // stand in the list. A nested style gets its own answer from its own list.
    const bool symbolFont = FindProperty(List, 0x6A09) != nullptr;
    for (const TWordProperty& prop : List.Props)
      if (PropertyKind(prop.Op) == 2) Apply(List, prop, symbolFont, Style);
  }

private:
  void Apply(const TWordPropertyList& List, const TWordProperty& Prop, bool SymbolFont, TCSSStyleSet& Style)
  {
    if (ApplyFixedValue(kCharacterValues, Prop, Style)) return;
    const bool on = IsToggleOn(Prop);
    switch (Prop.Op) {
      case 0x0800:
        // A style merged in earlier may have added the class already, so it is looked for first.
        if (on && Style.GetValue(u"class").find(u"_deleted") == String::npos) AppendWord(Style, u"class", u"_deleted");
        break;
      case 0x0837:
        if (on)
          AppendWord(Style, u"text-decoration", u"line-through");
        else
          Style.SetValue(u"text-decoration", u"");
        break;
      case 0x083A:
        // Small capitals are imitated by capitals in a smaller size; a later 0x4A43 in the list
        // replaces that size.
        if (on) {
          Style.SetValue(u"text-transform", u"uppercase");
          Style.SetValue(u"font-size", u"smaller");
        }
        break;
      case 0x2A0C: {
        // Index 0 and indexes above 16 give no colour and leave an earlier background in place.
        const String color = WordIcoColor(OperandByte(Prop));
        if (!color.empty()) Style.SetValue(u"background-color", color);
        break;
      }
      case 0x2A3E:
        if (OperandByte(Prop) != 0)
          AppendWord(Style, u"text-decoration", u"underline");
        else
          Style.SetValue(u"text-decoration", u"");
        break;
      case 0x2A42:
        Style.SetValue(u"color", WordIcoColor(OperandByte(Prop)));
        break;
      case 0x2A48:
        if (OperandByte(Prop) == 1) Style.SetValue(u"vertical-align", u"super");
        if (OperandByte(Prop) == 2) Style.SetValue(u"vertical-align", u"sub");
        break;
      case 0x2A53:
        if (on) AppendWord(Style, u"text-decoration", u"line-through");
        break;
      case 0x4A30:
        // The style's properties are merged at this point of the walk, so the properties that
        // follow in the list override them.
        ApplyStyle(List, OperandWord(Prop), Style);
        break;
      case 0x4A43:
        // The operand counts half-points: 24 gives 12pt.
        Style.SetValue(u"font-size", qvx::IntToStr(OperandWord(Prop) / 2) + u"pt");
        break;
      case 0x4A4F:
        // An index outside the font table keeps the family set before.
        if (!SymbolFont && OperandWord(Prop) < FContext.Fonts.size())
          Style.SetValue(u"font-family", FontFamily(FContext.Fonts, OperandWord(Prop)));
        break;
      case 0x6865:
        BoxBorder(Prop, Style);
        break;
      case 0x6870:
        Style.SetValue(u"color", WordColorRef(OperandDWord(Prop)));
        break;
      case 0x6877:
        Style.SetValue(u"text-decoration-color", WordColorRef(OperandDWord(Prop)));
        break;
      case 0x6A09:
        Style.SetValue(u"font-family", FontFamily(FContext.Fonts, OperandByte(Prop)));
        break;
      case 0xCA71:
        Style.SetValue(u"background-color", WordShadingColor(Prop.Data));
        break;
      case 0xCA72:
        // Byte 4, the width, is the last one read, hence five bytes. It counts eighths of a point
        // and is raised to at least 2: 12 gives 1.5pt.
        if (Prop.Data.size() >= 5)
          Style.SetValue(u"border", u"solid " + Hex6(OperandByte(Prop, 0), OperandByte(Prop, 1), OperandByte(Prop, 2)) +
                                        u" " + Decimal(std::max<int>(OperandByte(Prop, 4), 2) / 8.0, 1) + u"pt");
        break;
      default:
        break;
    }
  }

  // A character style inside a list: once per style and conversion, since
  // styles read from a file may name each other.
  void ApplyStyle(const TWordPropertyList& List, std::size_t Index, TCSSStyleSet& Style)
  {
    // The index comes from the document and may lie past the end of the sheet.
    if (Index >= FApplied.size() || FApplied[Index]) return;
    const TWordPropertyList& styleList = FContext.Sheet.Styles[Index].Props;
    // The list the conversion started with has no flag in FApplied, so a style that names itself
    // is recognised by its address.
    if (&styleList == &List) return;
    // Set before the recursion: when two styles name each other, the second visit finds the flag
    // and stops. The depth is thus bounded by the number of styles.
    FApplied[Index] = true;
    Convert(styleList, Style);
  }

  static void BoxBorder(const TWordProperty& Prop, TCSSStyleSet& Style)
  {
    const String color = WordIcoColor(OperandByte(Prop, 2));
    const int flags = OperandByte(Prop, 3);
    // Byte 0 is the width in eighths of a point, at least 2, so 8 gives 1pt.
    Style.SetValue(u"border",
                   u"solid " + color + u" " + Decimal(std::max<int>(OperandByte(Prop, 0), 2) / 8.0, 1) + u"pt");
    if (flags & 4) Style.SetValue(u"box-shadow", u"2px 2px 2px " + color);
    if (flags >= 8) Style.SetValue(u"padding", qvx::IntToStr(flags * 8) + u"px");
  }

  const TWordCSSContext& FContext;
  std::vector<bool> FApplied;
};

}  // namespace

// Index 0 has an empty entry, so it gives the same answer as an index outside 0 to 16: no colour.
String WordIcoColor(int Ico)
{
  static const char16_t* const kColors[] = {u"",        u"#000000", u"#0000ff", u"#00ffff", u"#00ff00", u"#ff00ff",
                                            u"#ff0000", u"#ffff00", u"#ffffff", u"#000080", u"#008080", u"#008000",
                                            u"#800080", u"#800000", u"#808000", u"#808080", u"#c0c0c0"};
  return Ico >= 0 && Ico <= 16 ? String(kColors[Ico]) : String();
}

// Red sits in the lowest byte: 0x000080FF gives "#ff8000". A top byte of 0xFF means automatic and
// gives an empty string, and so does plain black.
String WordColorRef(std::uint32_t Value)
{
  const std::uint8_t r = Value & 0xFF, g = (Value >> 8) & 0xFF, b = (Value >> 16) & 0xFF, flag = Value >> 24;
  if (flag == 0xFF || (r == 0 && g == 0 && b == 0)) return {};
  return Hex6(r, g, b);
}

// Bytes 0–3 hold the foreground, 4–7 the background and 8–9 the pattern. One CSS colour has to
// stand for all three: the foreground when a pattern is set and the foreground is not automatic,
// else the background, else nothing.
String WordShadingColor(const RawByteString& Shd)
{
  const auto isAuto = [](std::uint32_t v) { return v == 0xFFFFFFFF || v == 0xFF000000; };
  const std::uint32_t fore = WordLE32(Shd, 0);
  const std::uint32_t back = WordLE32(Shd, 4);
  if (!isAuto(fore) && WordLE16(Shd, 8) != 0) return WordColorRef(fore);
  return isAuto(back) ? String() : WordColorRef(back);
}

// Reads the short border form: width in eighths of a point, type, colour index. Width 4, type 1
// and index 2 give "solid #0000ff 0.5pt". The result is empty for type 0 and when width and type
// are both 0xFF, which marks no border. For tables a missing colour is left out together with its
// space.
String WordBorder80(const RawByteString& Brc, bool ForTable)
{
  const int width = WordByte(Brc, 0), type = WordByte(Brc, 1);
  if ((width == 0xFF && type == 0xFF) || type == 0) return {};
  const String color = WordIcoColor(WordByte(Brc, 2));
  const int w = std::max(width, 2);
  if (!ForTable) return BorderStyleWord(type) + u" " + color + u" " + Decimal(w * 0.125, 2) + u"pt";
  return BorderStyleWord(type) + u" " + (color.empty() ? String() : color + u" ") + Decimal(w / 8.0, 1) + u"pt";
}

// Reads the longer form with a full colour: bytes 0–2 are red, green and blue, a nonzero byte 3
// selects black instead, byte 4 is the width and byte 5 the type.
String WordBorder(const RawByteString& Brc)
{
  const int type = WordByte(Brc, 5);
  if (type == 0) return {};
  String text = BorderStyleWord(type);
  text += WordByte(Brc, 3) != 0 ? String(u" black") : u" " + Hex6(WordByte(Brc, 0), WordByte(Brc, 1), WordByte(Brc, 2));
  const int width = WordByte(Brc, 4);
  // The type decides the unit of the width: 12 means 1.5pt below type 64 but 12pt from 64 on. Type
  // 255 gets no width.
  if (type < 64)
    text += u" " + Decimal(width / 8.0, 2) + u"pt";
  else if (type != 255)
    text += u" " + qvx::IntToStr(width) + u"pt";
  return text;
}

// The operand holds a count of deleted stops with two bytes each, then a count of added stops,
// their two-byte positions and one descriptor byte each. With 1 deleted and 2 added, the second
// count is at byte 3, the positions at 4 and 6, the descriptors at 8 and 9. Deleted stops are only
// stepped over.
String WordTabStops(const TWordProperty& Prop)
{
  const std::size_t deleted = OperandByte(Prop, 0);
  const std::size_t countAt = 1 + 2 * deleted;
  const std::size_t added = OperandByte(Prop, countAt);
  String text;
  // Only the stops whose position and descriptor the operand holds.
  for (std::size_t i = 0; i < added && countAt + 1 + 2 * added + i < Prop.Data.size(); ++i) {
    // The low three bits are the alignment; its word goes before the position, and values other
    // than 1 and 2 get none.
    const int alignment = OperandByte(Prop, countAt + 1 + 2 * added + i) & 7;
    if (alignment == 2) text += u"right ";
    if (alignment == 1) text += u"center ";
    text += Px(OperandInt16(Prop, countAt + 1 + 2 * i)) + u" ";
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

String ParagraphCSS(const TWordPropertyList& List, bool InCell)
{
  TCSSStyleSet style;
  for (const TWordProperty& prop : List.Props) {
    // The list may mix kinds of properties; only kind 1 belongs to paragraphs. The table is asked
    // first, and what it handles skips the switch.
    if (PropertyKind(prop.Op) != 1 || ApplyFixedValue(kParagraphValues, prop, style)) continue;
    if (const char16_t* side = SpaceSide(prop.Op)) {
      ParagraphSpace(style, side, OperandInt16(prop), InCell);
      continue;
    }
    switch (prop.Op) {
      case 0x2403:
      case 0x2461: {
        const int jc = OperandByte(prop);
        // Values 3 to 5 all become justify; above 5 the alignment stays as it was.
        if (jc <= 5)
          style.SetValue(u"text-align", jc == 0 ? u"left" : jc == 1 ? u"center" : jc == 2 ? u"right" : u"justify");
        break;
      }
      case 0x6412:
        LineHeight(style, prop);
        break;
      case 0x6424:  // top, left, bottom, right: the order of kSides
      case 0x6425:
      case 0x6426:
      case 0x6427:
        ParagraphBorder(style, prop.Op - 0x6424, prop);
        break;
      case 0x8411:
        // Only a positive indent is written here, while 0x8460 below keeps a negative one too.
        style.SetValue(u"text-indent", OperandInt16(prop) > 0 ? Px(OperandInt16(prop)) : String());
        break;
      case 0x8460:
        style.SetValue(u"text-indent", OperandInt16(prop) != 0 ? Px(OperandInt16(prop)) : String());
        break;
      case 0xC60D:
        TabStops(style, prop);
        break;
      case 0xC64D:
        style.SetValue(u"background-color", WordShadingColor(prop.Data));
        break;
      default:
        break;
    }
  }
  return style.AsString();
}

// Merges into Style, which may already hold values. The converter lives for this one call, so its
// applied-style flags start clear.
void CharacterCSS(const TWordPropertyList& List, TCSSStyleSet& Style, const TWordCSSContext& Context)
{
  TCharacterConverter(Context).Convert(List, Style);
}

String FrameCSS(const TWordPropertyList& List, const TWordFrameContext& Context)
{
  const TWordSection& page = Context.Page;
  TCSSStyleSet style;
  style.SetValue(u"max-width", qvx::IntToStr(page.PageWidth - page.Left - page.Right) + u"px");
  // Fetched before the walk because both position cases depend on it, wherever it stands in the
  // list. Bits 4–5 are the vertical anchor and bits 6–7 the horizontal one: 0x90 gives 1 and 2.
  // Without the property both count as 3.
  const TWordProperty* anchor = FindProperty(List, 0x261B);
  const int vertical = anchor ? (OperandByte(*anchor) >> 4) & 3 : 3;
  const int horizontal = anchor ? (OperandByte(*anchor) >> 6) & 3 : 3;
  const auto px = [](std::int16_t twips) { return static_cast<std::int32_t>(TwipsToPixels(twips)); };
  for (const TWordProperty& prop : List.Props) {
    const std::int16_t value = OperandInt16(prop);
    switch (prop.Op) {
      case 0x8418:
        // −8 and −12 are codes here, not distances: −8 floats the frame right, and −12 gets no
        // left offset.
        if (value == -8) {
          style.SetValue(u"float", u"right");
          break;
        }
        style.SetValue(u"float", u"");
        if (value != -12) {
          std::int32_t left = px(value);
          // Horizontal anchor 2 counts from the page edge, others from the text. With a left
          // margin of 96 and an offset of 120, anchor 2 gives 24 in the body and 120 in a footer;
          // another anchor gives 120 and 216.
          if (Context.InFooter && horizontal != 2) left += page.Left;
          if (!Context.InFooter && horizontal == 2) left -= page.Left;
          style.SetValue(u"left", qvx::IntToStr(left) + u"px");
        }
        break;
      case 0x8419:
        // These values are alignment codes, not distances, so no position is written for them.
        if (value == 0 || value == -4 || value == -8 || value == -12 || value == -16 || value == -20) break;
        if (vertical > 1) {
          style.SetValue(u"position", u"relative");
          style.SetValue(u"top", qvx::IntToStr(px(value)) + u"px");
        } else {
          // Moves the origin from the page to the header or footer area. With a page height of
          // 1056, a bottom margin of 96 and a footer distance of 48 the shift is −912, so an
          // offset of 960 becomes 48.
          const std::int32_t shift =
              Context.InFooter ? page.FooterDistance + page.Bottom - page.PageHeight : -page.HeaderDistance;
          style.SetValue(u"position", u"absolute");
          style.SetValue(u"top", qvx::IntToStr(px(value) + shift) + u"px");
        }
        break;
      case 0x841A:
        // Zero stands for an automatic width.
        if (value != 0) style.SetValue(u"width", qvx::IntToStr(px(value)) + u"px");
        break;
      default:
        break;
    }
  }
  return style.AsString();
}

String RowCSS(const TWordPropertyList& List)
{
  // Keeps the names in the order they were first set; setting a name again replaces its value in
  // place, so no name is written twice.
  std::vector<std::pair<String, String>> pairs;
  const auto set = [&](const String& name, const String& value) {
    for (auto& pair : pairs)
      if (pair.first == name) {
        pair.second = value;
        return;
      }
    pairs.emplace_back(name, value);
  };
  for (const TWordProperty& prop : List.Props) {
    switch (prop.Op) {
      case 0x3403:
      case 0x3619:
        if (OperandByte(prop) == 1) set(u"page-break-inside", u"avoid");
        break;
      case 0x560B:
        if (OperandByte(prop) == 1) set(u"direction", u"rtl");
        break;
      case 0x9407:
        // The sign is dropped, so −400 and 400 give the same height; zero leaves the height
        // automatic.
        if (OperandInt16(prop) != 0)
          set(u"height", qvx::IntToStr(std::abs(static_cast<long long>(TwipsToPixels(OperandInt16(prop))))) + u"px");
        break;
      case 0xD605: {
        // Only bytes 16–19 and 20–23 of the operand are used: the first border goes to the top and
        // bottom, the second to the left and right.
        const String horizontal = WordBorder80(WordSlice(prop.Data, 16, 4), true);
        const String vertical = WordBorder80(WordSlice(prop.Data, 20, 4), true);
        // An empty border is skipped, so it does not replace one set earlier in the list.
        if (!horizontal.empty()) {
          set(u"border-top", horizontal);
          set(u"border-bottom", horizontal);
        }
        if (!vertical.empty()) {
          set(u"border-left", vertical);
          set(u"border-right", vertical);
        }
        break;
      }
      default:
        break;
    }
  }
  String text;
  for (const auto& [name, value] : pairs) text += name + u":" + value + u";";
  return text;
}

}  // namespace html
