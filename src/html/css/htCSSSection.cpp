#include "html/css/htCSSSection.h"

#include <algorithm>
#include <array>
#include <span>

#include "Common/xGraphicsUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htChecksum.h"
#include "html/css/htCSSAnimation.h"
#include "html/dom/htColors.h"

namespace html {

namespace {

using TTokenRange = std::span<const TCSSToken>;

bool IsIdent(const TCSSToken& t, StringView name)
{
  return t.CType == ctIdent && qvx::SameTextAscii(t.Name, name);
}

// The items of a value (CSSItemEnd).
std::vector<TTokenRange> ValueItems(const TCSSTokens& tokens)
{
  std::vector<TTokenRange> items;
  for (std::size_t start = 0, end = 0; start < tokens.size(); start = end) {
    end = CSSItemEnd(tokens, start);
    items.emplace_back(tokens.data() + start, end - start);
  }
  return items;
}

template <class E>
bool IsKeyword(const TCSSToken& t, StringView prefix)
{
  int value = 0;
  return t.CType == ctIdent && TryCSSKeyword(TCSSEnumTraits<E>::Info, prefix, t.Name, value);
}

const TCSSPropRec& PropertyNamed(StringView name)
{
  return CSSProperties().FindOrUnknown(name);
}

// Builds CompiledValues of one section from its Values.
class TSectionCompiler {
public:
  explicit TSectionCompiler(TCSSSection& section) : FSection(section) {}

  void Compile(const TCSSValue& value)
  {
    const TCSSPropRec& prop = *value.Prop;
    const std::size_t subs = prop.SubProperties.size();
    switch (prop.PropType) {
      case cptLength:
      case cptColor:
      case cptString:
      case cptEnum:
        if (subs == 4)
          ExpandFourSides(value);
        else if (subs == 2)
          ExpandTwoSides(value);
        else
          AddAsIs(value);
        break;
      case cptNumber:
        AddAsIs(value);
        break;
      case cptComplex:
        switch (prop.Id) {
          case cspFont:
            ExpandFont(value);
            break;
          case cspBorder:
            ExpandBorder(value, u"");
            break;
          case cspBorderTop:
            ExpandBorder(value, u"-top");
            break;
          case cspBorderRight:
            ExpandBorder(value, u"-right");
            break;
          case cspBorderBottom:
            ExpandBorder(value, u"-bottom");
            break;
          case cspBorderLeft:
            ExpandBorder(value, u"-left");
            break;
          case cspBackground:
            ExpandBackground(value);
            break;
          case cspTextDecoration:
            ExpandTextDecoration(value);
            break;
          default:
            if (subs == 0)
              AddAsIs(value);
            else
              ExpandComplex(value);
            break;
        }
        break;
    }
  }

private:
  void AddAsIs(const TCSSValue& value)
  {
    if (value.Valid) FSection.CompiledValues.push_back(value);
  }

  // A longhand of the shorthand from some of its tokens; dropped when its
  // value cannot be read.
  void Add(StringView name, TTokenRange tokens, const TCSSValue& shorthand)
  {
    TCSSValue longhand;
    longhand.NameToken = shorthand.NameToken;
    longhand.NameToken.Name = String(name);
    longhand.Tokens.assign(tokens.begin(), tokens.end());
    longhand.Important = shorthand.Important;
    if (CompileDeclaration(longhand, FSection)) FSection.CompiledValues.push_back(std::move(longhand));
  }

  void AddKeyword(StringView name, StringView keyword, const TCSSValue& shorthand)
  {
    TCSSToken token;
    token.CType = ctIdent;
    token.Name = String(keyword);
    Add(name, TTokenRange(&token, 1), shorthand);
  }

  // top, right, bottom, left (or the corners in their order): one value for
  // all, two for vertical and horizontal, three for top, sides and bottom.
  void ExpandFourSides(const TCSSValue& value)
  {
    const TCSSTokens& tokens = value.Tokens;
    if (tokens.size() == 3 && tokens[1].CType == ctDelimiter) {
      AddAsIs(value);
      return;
    }
    const std::vector<TTokenRange> items = ValueItems(tokens);
    static constexpr std::array<std::array<std::size_t, 4>, 4> kPick = {
        {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}}};
    const auto& pick = kPick[std::min<std::size_t>(items.size(), 4) - 1];
    for (std::size_t side = 0; side < 4; ++side) Add(value.Prop->SubProperties[side]->Name, items[pick[side]], value);
  }

  void ExpandTwoSides(const TCSSValue& value)
  {
    const std::vector<TTokenRange> items = ValueItems(value.Tokens);
    Add(value.Prop->SubProperties[0]->Name, items[0], value);
    Add(value.Prop->SubProperties[1]->Name, items[items.size() > 1 ? 1 : 0], value);
  }

  // Style and weight keywords, a size with an optional "/" line height, and
  // the family, which is the rest of the value.
  void ExpandFont(const TCSSValue& value)
  {
    const TCSSTokens& tokens = value.Tokens;
    bool style = false;
    bool weight = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const TCSSToken& t = tokens[i];
      const TTokenRange one(&t, 1);
      if (t.CType == ctIdent && !style && IsKeyword<TCSSFontStyle>(t, u"cfs")) {
        Add(u"font-style", one, value);
        style = true;
      } else if (t.CType == ctIdent && !weight && IsKeyword<TCSSFontWeight>(t, u"fw")) {
        Add(u"font-weight", one, value);
        weight = true;
      } else if (t.CType == ctIdent || t.CType == ctString) {
        Add(u"font-family", TTokenRange(tokens).subspan(i), value);
        break;
      } else if (t.CType == ctNumber || t.CType == ctPercentage || t.CType == ctDimension) {
        Add(u"font-size", one, value);
        if (i + 2 < tokens.size() && tokens[i + 1].CType == ctSlash) {
          Add(u"line-height", TTokenRange(&tokens[i + 2], 1), value);
          i += 2;
        }
      }
    }
    if (!style) AddKeyword(u"font-style", u"normal", value);
    if (!weight) AddKeyword(u"font-weight", u"normal", value);
  }

  // "border" gives border-width and border-color as groups and the four side
  // styles; a side shorthand ("-top") gives that side's three longhands.
  void ExpandBorder(const TCSSValue& value, StringView side)
  {
    const String width = u"border" + String(side) + u"-width";
    const String color = u"border" + String(side) + u"-color";
    static constexpr StringView kSides[] = {u"-top", u"-right", u"-bottom", u"-left"};
    for (const TTokenRange& item : ValueItems(value.Tokens)) {
      const TCSSToken& t = item.front();
      switch (t.CType) {
        case ctIdent:
          if (IsKeyword<TLineStyle>(t, u"ls")) {
            if (!side.empty()) {
              Add(u"border" + String(side) + u"-style", item, value);
            } else {
              for (StringView each : kSides) Add(u"border" + String(each) + u"-style", item, value);
            }
          } else if (IsIdent(t, u"thin") || IsIdent(t, u"medium") || IsIdent(t, u"thick")) {
            Add(width, item, value);
          } else {
            Add(color, item, value);
          }
          break;
        case ctHash:
        case ctFunction:
          Add(color, item, value);
          break;
        case ctNumber:
        case ctDimension:
          Add(width, item, value);
          break;
        default:
          break;
      }
    }
  }

  void ExpandBackground(const TCSSValue& value)
  {
    bool image = false;
    bool positionX = false;
    const auto addPosition = [&](const TTokenRange& item, bool x) {
      Add(x ? u"background-position-x" : u"background-position-y", item, value);
      if (x) positionX = true;
    };
    for (const TTokenRange& item : ValueItems(value.Tokens)) {
      const TCSSToken& t = item.front();
      switch (t.CType) {
        case ctIdent:
          if (IsIdent(t, u"none")) {
            Add(u"background-color", item, value);
            Add(u"background-image", item, value);
            image = true;
          } else if (IsKeyword<TBackgroundRepeat>(t, u"br")) {
            Add(u"background-repeat", item, value);
          } else if (IsKeyword<TBackgroundOrigin>(t, u"bo")) {
            Add(u"background-origin", item, value);
          } else if (IsKeyword<TBackgroundAttachment>(t, u"ba")) {
            Add(u"background-attachment", item, value);
          } else if (IsIdent(t, u"left") || IsIdent(t, u"right")) {
            addPosition(item, true);
          } else if (IsIdent(t, u"top") || IsIdent(t, u"bottom") || IsIdent(t, u"middle")) {
            addPosition(item, false);
          } else if (IsIdent(t, u"center")) {
            addPosition(item, !positionX);
          } else {
            Add(u"background-color", item, value);
          }
          break;
        case ctHash:
          Add(u"background-color", item, value);
          break;
        case ctNumber:
        case ctDimension:
          addPosition(item, !positionX);
          break;
        case ctURI:
          Add(u"background-image", item, value);
          image = true;
          break;
        case ctFunction:
          if (t.Name == u"linear-gradient" || t.Name == u"radial-gradient") {
            Add(u"background-image", item, value);
            image = true;
          } else if (t.Name.starts_with(u"rgb")) {
            Add(u"background-color", item, value);
          }
          break;
        default:
          break;
      }
    }
    if (!image) AddKeyword(u"background-image", u"none", value);
  }

  void ExpandTextDecoration(const TCSSValue& value)
  {
    TCSSTokens lines;
    for (const TTokenRange& item : ValueItems(value.Tokens)) {
      const TCSSToken& t = item.front();
      if (IsIdent(t, u"inherit") || IsKeyword<TCSSTextDecorationLine>(t, u"tl"))
        lines.push_back(t);
      else if (IsKeyword<TCSSTextDecorationStyle>(t, u"ts"))
        Add(u"text-decoration-style", item, value);
      else if (t.CType == ctHash || (t.CType == ctIdent && NamedColorToARGB(t.Name) != 0) ||
               (t.CType == ctFunction && t.Name.starts_with(u"rgb")))
        Add(u"text-decoration-color", item, value);
    }
    if (!lines.empty()) Add(u"text-decoration-line", lines, value);
  }

  static bool Fits(const TTokenRange& item, const TCSSPropRec& sub)
  {
    const TCSSToken& t = item.front();
    int ordinal = 0;
    switch (t.CType) {
      case ctIdent:
        if (sub.PropType == cptColor) return NamedColorToARGB(t.Name) != 0 || SystemColorToARGB(t.Name) != 0;
        return sub.TryKeyword(t.Name, ordinal);
      case ctHash:
        return sub.PropType == cptColor;
      case ctString:
        return sub.Id == cspListStyleType;
      case ctFunction:
        return sub.PropType == cptColor && t.Name.starts_with(u"rgb");
      case ctNumber:
        return sub.PropType == cptNumber;
      case ctPercentage:
      case ctDimension:
        return sub.PropType == cptLength;
      default:
        return false;
    }
  }

  // Each item goes to the first longhand, in the registry's order, that it
  // fits and that no earlier item took, so the items may come in any order
  // ("outline: 2px dashed red"); an item that fits none is passed over.
  void ExpandComplex(const TCSSValue& value)
  {
    const std::vector<const TCSSPropRec*>& subs = value.Prop->SubProperties;
    std::vector<bool> taken(subs.size(), false);
    for (const TTokenRange& item : ValueItems(value.Tokens))
      for (std::size_t i = 0; i < subs.size(); ++i) {
        if (taken[i] || !Fits(item, *subs[i])) continue;
        Add(subs[i]->Name, item, value);
        taken[i] = true;
        break;
      }
  }

  TCSSSection& FSection;
};

const TCSSTokens kNoTokens;

const TCSSValue* FirstNamed(const TCSSValues& values, StringView name)
{
  const auto it = std::ranges::find_if(values, [&](const TCSSValue& v) { return qvx::SameTextAscii(v.Name, name); });
  return it == values.end() ? nullptr : &*it;
}

bool SameTokens(const TCSSTokens& a, const TCSSTokens& b)
{
  return std::ranges::equal(
      a, b, [](const TCSSToken& x, const TCSSToken& y) { return x.CType == y.CType && x.Name == y.Name; });
}

}  // namespace

TCSSSelector& TCSSSection::AddSelector(std::unique_ptr<TCSSSelector> selector)
{
  selector->Section = this;
  Selectors.push_back(std::move(selector));
  return *Selectors.back();
}

TCSSValue& TCSSSection::AddValue(const TCSSValue& value)
{
  Values.push_back(value);
  Values.back().Section = this;
  return Values.back();
}

void TCSSSection::DeleteValue(std::size_t index)
{
  if (index >= Values.size()) return;
  Values.erase(Values.begin() + static_cast<std::ptrdiff_t>(index));
  Compile();
}

const TCSSTokens& TCSSSection::ValuebyName(StringView name) const
{
  const TCSSValue* value = FirstNamed(Values, name);
  return value ? value->Tokens : kNoTokens;
}

const TCSSTokens& TCSSSection::CompiledValuebyName(StringView name) const
{
  const TCSSValue* value = FirstNamed(CompiledValues, name);
  return value ? value->Tokens : kNoTokens;
}

TCSSValue* TCSSSection::ItembyName(StringView name)
{
  return const_cast<TCSSValue*>(FirstNamed(Values, name));
}

const TCSSValue* TCSSSection::ItembyName(StringView name) const
{
  return FirstNamed(Values, name);
}

void TCSSSection::Compile()
{
  CompiledValues.clear();
  TSectionCompiler compiler(*this);
  for (const TCSSValue& value : Values) {
    // Vendor-prefixed and unknown properties stay as written only.
    if (value.Prefixed || !value.Prop || value.Prop->Id == cspUnknown || value.Tokens.empty()) continue;
    compiler.Compile(value);
  }
}

namespace {

// Four equal sides with no shorthand of their own become the shorthand.
void MinifySides(TCSSSection& section, StringView shorthand, const std::array<StringView, 4>& sides)
{
  if (section.ItembyName(shorthand)) return;
  std::array<std::size_t, 4> index{};
  for (std::size_t i = 0; i < 4; ++i) {
    const TCSSValue* value = section.ItembyName(sides[i]);
    if (!value) return;
    index[i] = static_cast<std::size_t>(value - section.Values.data());
    if (!SameTokens(value->Tokens, section.Values[index[0]].Tokens)) return;
  }
  TCSSValue& first = section.Values[index[0]];
  first.Name = String(shorthand);
  first.NameToken.Name = String(shorthand);
  first.Prop = &PropertyNamed(shorthand);
  std::array<std::size_t, 3> rest = {index[1], index[2], index[3]};
  std::ranges::sort(rest, std::greater<>());
  for (std::size_t i : rest) section.DeleteValue(i);
}

}  // namespace

void TCSSSection::Minify()
{
  MinifySides(*this, u"border", {u"border-top", u"border-right", u"border-bottom", u"border-left"});
  MinifySides(*this, u"padding", {u"padding-top", u"padding-right", u"padding-bottom", u"padding-left"});
}

String TCSSSection::AsString() const
{
  String text;
  for (const auto& selector : Selectors) {
    if (!text.empty()) text += u", ";
    text += SelectorToText(*selector);
  }
  text += u"\r\n{\r\n";
  for (const TCSSValue& value : Values) text += u"  " + CSSDeclarationToText(value) + u"\r\n";
  text += u"}";
  return text;
}

String TCSSSection::AsInlineString() const
{
  String text;
  for (const TCSSValue& value : Values) text += CSSDeclarationToText(value);
  return String(qvx::Trim(text));
}

namespace {

// Quoted text; "<" is escaped too, so that the text never closes the style
// element it may be written into.
void AppendQuoted(String& text, StringView s)
{
  text += u'\'';
  for (char16_t c : s) {
    if (c == u'\'' || c == u'\\' || c == u'<' || c < 0x20)
      AppendCSSHexEscape(text, c);
    else
      text += c;
  }
  text += u'\'';
}

}  // namespace

String CSSDeclarationToText(const TCSSValue& value)
{
  String text;
  AppendCSSName(text, value.NameToken.Name);
  text += u':';
  for (std::size_t i = 0; i < value.Tokens.size(); ++i) {
    const TCSSToken& t = value.Tokens[i];
    switch (t.CType) {
      case ctBlockStart:
      case ctBlockEnd:
      case ctColon:
      case ctSemicolon:
      case ctComma:
      case ctOpenPar:
      case ctClosePar:
      case ctOpenBr:
      case ctCloseBr:
        text += t.Name;
        break;
      case ctHash:
        text += u" #";
        AppendCSSName(text, t.Name);
        break;
      case ctURI:
        text += u" url(";
        AppendQuoted(text, t.Name);
        text += u')';
        break;
      case ctSpace:
        text += u' ';
        break;
      case ctString:
        if (i > 0) text += u' ';
        AppendQuoted(text, t.Name);
        break;
      case ctIdent:
      case ctFunction:
      case ctAtKeyword:
        if (i > 0) text += u' ';
        if (t.CType == ctAtKeyword) text += u'@';
        AppendCSSName(text, t.CType == ctAtKeyword ? StringView(t.Name).substr(1) : StringView(t.Name));
        break;
      default:
        if (i > 0) text += u' ';
        text += t.Name;
        break;
    }
  }
  if (value.Important) return text + u"!important;";
  return String(qvx::Trim(text)) + u";";
}

std::uint32_t CSSValueHash(const TCSSValue& value)
{
  std::uint32_t hash = 0;
  for (const TCSSToken& t : value.Tokens) hash ^= StrCRC32(t.Name.c_str());
  return hash;
}

// ---------------------------------------------------------------------------
// Light to dark.

namespace {

qvx::THSLColor ToHSL(std::uint32_t argb)
{
  const qvx::TColor bgr = (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
  return qvx::ColorToHSL(bgr);
}

std::uint32_t FromHSL(const qvx::THSLColor& hsl, std::uint32_t alpha)
{
  const qvx::TColor bgr = qvx::HSLToColor(hsl);
  return (alpha & 0xFF000000) | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// Text on a dark background: light, and not too saturated.
std::uint32_t DarkTextColor(std::uint32_t argb)
{
  qvx::THSLColor hsl = ToHSL(argb);
  hsl.Lightness = std::min(std::clamp(1 - hsl.Lightness + 0.1, 0.6, 1.0), 0.95);
  hsl.Saturation = std::min(hsl.Saturation, 0.7);
  return FromHSL(hsl, argb);
}

void SetHash(TCSSToken& t, std::uint32_t color)
{
  t.CType = ctHash;
  t.Name = ColorToCSSHex(color).substr(1);
  t.Color = color;
  t.Flags = 0;
}

// Replaces the colour item at index (a function with its arguments is one
// item) by its dark form; nothing when the item is no colour.
void ConvertColorAt(TCSSTokens& tokens, std::size_t index, bool background)
{
  // A var() colour is resolved per element, after the conversion.
  if (IsVarFunction(tokens[index])) return;
  TCSSTokenSequence cursor;
  cursor.Init(tokens, index);
  std::uint32_t color = 0;
  if (!cursor.ReadColor(color)) return;
  if (tokens[index].CType == ctFunction) {
    const auto begin = tokens.begin() + static_cast<std::ptrdiff_t>(index);
    tokens.erase(begin + 1, tokens.begin() + static_cast<std::ptrdiff_t>(CSSItemEnd(tokens, index)));
  }
  TCSSToken& target = tokens[index];
  if (!background) {
    SetHash(target, DarkTextColor(color));
    return;
  }
  qvx::THSLColor hsl = ToHSL(color);
  if (hsl.Lightness > 0.9) {
    target.CType = ctIdent;
    target.Name = u"transparent";
    target.Color = kTransparentColor;
    target.Flags = 0;
    return;
  }
  hsl.Lightness = std::max(1 - hsl.Lightness, 0.15);
  SetHash(target, FromHSL(hsl, color));
}

}  // namespace

void TCSSSection::ConvertLighttoDark()
{
  for (TCSSValue& value : Values) {
    if (!value.Prop || value.Tokens.empty()) continue;
    TCSSTokens& tokens = value.Tokens;
    switch (value.Prop->Id) {
      case cspColor:
      case cspBorderColor:
      case cspBorderTopColor:
      case cspBorderRightColor:
      case cspBorderBottomColor:
      case cspBorderLeftColor:
        ConvertColorAt(tokens, 0, false);
        break;
      case cspBackgroundColor:
        ConvertColorAt(tokens, 0, true);
        break;
      case cspBackground:
        if (tokens.size() == 1) {
          if (!IsIdent(tokens[0], u"none") && !IsIdent(tokens[0], u"transparent")) ConvertColorAt(tokens, 0, true);
          break;
        }
        for (std::size_t i = 0; i < tokens.size(); ++i)
          if (tokens[i].CType == ctHash || (tokens[i].CType == ctIdent && NamedColorToARGB(tokens[i].Name) != 0))
            ConvertColorAt(tokens, i, true);
        break;
      default:
        continue;
    }
    CompileDeclaration(value, *this);
  }
  Compile();
}

namespace {

// ---------------------------------------------------------------------------
// Declarations.

// The ids whose declarations the computed style applies through its generic
// operation; all others have their own or none.
bool HasGenericHook(TCSSProperty id)
{
  switch (id) {
    case cspPosition:
    case cspTransition:
    case cspTextDecorationLine:
    case cspTextDecoration:
    case cspFontStyle:
    case cspBackgroundColor:
    case cspBackgroundImage:
    case cspBackgroundPositionX:
    case cspbackgroundPositionY:
    case cspBackgroundPosition:
    case cspBackgroundRepeat:
    case cspBackgroundAttachment:
    case cspBackgroundOrigin:
    case cspBackgroundSize:
    case cspVisibility:
    case cspZIndex:
    case cspDirection:
    case cspWordWrap:
    case cspWordBreak:
    case cspClipPath:
    case cspDominantBaseline:
    case cspFill:
    case cspFillRule:
    case cspStroke:
    case cspStrokeWidth:
    case cspStopColor:
    case cspStopOpacity:
    case cspStrokeDasharray:
    case cspStrokeDashoffset:
    case cspStrokeLinejoin:
    case cspStrokeLinecap:
    case cspShapeRendering:
    case cspTextAnchor:
    case cspZoom:
    case cspHyphens:
    case cspAnimation:
    case cspAnimationName:
    case cspAnimationDuration:
    case cspAnimationTimingFunction:
    case cspClear:
    case cspCounterReset:
    case cspCounterIncrement:
    case cspTransitionDuration:
      return true;
    default:
      return false;
  }
}

TCSSApplyHook HookOf(StringView name)
{
  if (name == u"background") return ahBackground;
  if (name == u"display") return ahDisplay;
  if (name == u"font-weight") return ahFontWeight;
  if (name == u"white-space") return ahWhiteSpace;
  return ahGeneric;
}

// The underline (4) and line-through (8) bits of the text-decoration words.
std::uint32_t TextDecorationBits(const TCSSTokens& tokens)
{
  std::uint32_t bits = 0;
  for (const TCSSToken& t : tokens) {
    if (t.CType != ctIdent) continue;
    if (qvx::SameTextAscii(t.Name, u"underline"))
      bits |= 4;
    else if (qvx::SameTextAscii(t.Name, u"line-through"))
      bits |= 8;
  }
  return bits;
}

bool IsCalc(const TCSSToken& t)
{
  return t.CType == ctFunction && t.Name == u"calc";
}

void ReadLengths(TCSSValue& value)
{
  // calc() lengths point into their tokens: a shared copy keeps them valid in
  // every copy of the declaration.
  const TCSSTokens* tokens = &value.Tokens;
  if (std::ranges::any_of(value.Tokens, IsCalc)) {
    value.CalcTokens = std::make_shared<const TCSSTokens>(value.Tokens);
    tokens = value.CalcTokens.get();
  }
  TCSSTokenSequence cursor;
  cursor.Init(*tokens);
  value.Measure.Init(nullptr);
  value.Measure2.Init(nullptr);
  value.Measure.Decode(cursor);
  cursor.Index = CSSItemEnd(*tokens, 0);
  if (cursor.Eof() || cursor.T()->CType == ctSlash)
    value.Measure2.Flags.Include(mfInitial);
  else
    value.Measure2.Decode(cursor);
  const TCSSToken& first = value.Tokens.front();
  if (value.Prop->Id == cspLineHeight && first.CType != ctPercentage && first.CType != ctDimension)
    value.Measure.FMUnit = muNone;
  if (value.Prop->Id == cspFontSize && qvx::SameTextAscii(first.Name, u"medium")) value.Measure.SetPx(18);
}

bool IsListMarkerString(const TCSSValue& value)
{
  return value.Prop->Id == cspListStyleType && value.Tokens.front().CType == ctString;
}

bool PrepareValue(TCSSValue& value)
{
  TCSSToken& first = value.Tokens.front();
  switch (value.Prop->PropType) {
    case cptColor: {
      TCSSTokenSequence cursor;
      cursor.Init(value.Tokens);
      std::uint32_t color = 0;
      bool isSystem = false;
      if (!cursor.ReadColor(color, &isSystem)) return false;
      first.Color = color;
      if (isSystem) first.Flags = 1;
      return true;
    }
    case cptEnum: {
      if (!value.Prop->EnumType) {
        first.Color = 0;
        return true;
      }
      int ordinal = 0;
      if (value.Prop->TryKeyword(first.Name, ordinal)) {
        first.Color = static_cast<std::uint32_t>(ordinal);
        return true;
      }
      first.Color = kCSSBadKeyword;
      // Numeric weights are read later; a list marker may be a string.
      return value.Prop->Id == cspFontWeight || IsListMarkerString(value);
    }
    case cptLength:
      ReadLengths(value);
      return true;
    default:
      return true;
  }
}

}  // namespace

bool CompileDeclaration(TCSSValue& value, TCSSSection& section)
{
  value.Section = &section;
  value.Name = qvx::AsciiLower(value.NameToken.Name);
  value.ApplyProc = ahNone;
  value.Valid = true;
  value.Transitions.reset();
  if (value.Name.empty() || value.Tokens.empty()) return true;
  for (TCSSToken& t : value.Tokens)
    if (t.CType == ctHash && t.Color == 0) {
      const std::uint32_t color = ParseCSSColor(u"#" + t.Name);
      if (color != kBadColor) t.Color = color;
    }
  value.ApplyProc = HookOf(value.Name);
  if (value.Name == u"text-decoration" || value.Name == u"text-decoration-line")
    value.Tokens.front().Color = TextDecorationBits(value.Tokens);
  value.Prefixed = value.Name.front() == u'-';
  value.Inherit = qvx::SameTextAscii(value.Tokens.front().Name, u"inherit");
  value.Prop = &CSSProperties().FindOrUnknown(value.Name);
  if (value.ApplyProc == ahGeneric && !HasGenericHook(value.Prop->Id)) value.ApplyProc = ahNone;
  if (value.Inherit) {
    value.Tokens.front().Color = kCSSInheritValue;
    return true;
  }
  value.Valid = PrepareValue(value);
  if (value.Prop->Id == cspTransition && !IsVarFunction(value.Tokens.front())) {
    TCSSTokenSequence cursor;
    cursor.Init(value.Tokens);
    value.Transitions = ParseTransitions(cursor);
  }
  return value.Valid;
}

}  // namespace html
