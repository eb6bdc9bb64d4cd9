// CSS of text and paragraph styles: the declarations the HTML writer puts
// inline on runs and paragraphs or in the style sheet's rules
// (RVStyleSheetCSS.cpp), and the CSS text helpers both use.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Collects declarations in the layout the caller asked for.
class TDeclarations {
public:
  // Keeps a reference to the caller's string and a view of the indent, so both must outlive this
  // object. Text already in the string stays, as declarations are only appended.
  TDeclarations(std::string& Out, bool Multiline, std::string_view Indent)
    : FOut(Out), FMultiline(Multiline), FIndent(Indent)
  {
  }
  void Add(std::string_view Declaration)
  {
    // Multiline gives each declaration its own indented line ending in CRLF, as a rule in a style
    // sheet needs.
    if (FMultiline) {
      FOut += FIndent;
      FOut += Declaration;
      FOut += "\r\n";
      return;
    }
    // On one line the indent serves as a separator, so it goes before the second and later
    // declarations but not before the first. With an indent of one space, two calls give "a: 1; b:
    // 2;".
    if (FCount++ > 0) FOut += FIndent;
    FOut += Declaration;
  }

private:
  std::string& FOut;
  bool FMultiline;
  std::string_view FIndent;
  int FCount = 0;
};

// Lengths of a style without a style sheet count in pixels at 96 per inch.
const TRVStyle& StyleOrDefault(const TRVStyle* Style)
{
  // One shared default object, built at the first call. Returning a reference to it is sound
  // because it lives until the program ends.
  static const TRVStyle standard;
  return Style ? *Style : standard;
}

bool IsSymbolFontName(StringView Name)
{
  // The comparison takes the whole name, so each numbered variant of a font needs its own entry
  // here.
  static constexpr const char16_t* kNames[] = {u"Symbol", u"Wingdings", u"Wingdings 2", u"Wingdings 3", u"Webdings"};
  for (const char16_t* n : kNames)
    if (qvx::SameTextAscii(Name, n)) return true;
  return false;
}

}  // namespace

// A font name inside a single-quoted CSS string: quotes, backslashes and
// line breaks escaped so that the name cannot end the string.
String CSSStringEscape(StringView Text)
{
  String out;
  out.reserve(Text.size());
  for (char16_t c : Text) {
    // The angle brackets and the ampersand are escaped as well as the quotes, because the same
    // text may stand inside an HTML attribute or a style element.
    if (c == u'\'' || c == u'\\' || c == u'"' || c == u'<' || c == u'>' || c == u'&') {
      char buffer[8];
      // The space after the hex digits ends the CSS escape. Without it a following letter from A
      // to F, or a digit, would be read as part of the code: an apostrophe becomes \27 and a
      // space. The longest result is four characters, which fits the buffer.
      std::snprintf(buffer, sizeof buffer, "\\%X ", static_cast<unsigned>(c));
      for (const char* p = buffer; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    } else if (c < 0x20) {
      // Control characters, line breaks among them, become a space, since a raw line break would
      // end a CSS string early.
      out.push_back(u' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string EncodeForEncoding(StringView Text, TRVHTMLEncoding Encoding)
{
  // UTF-8 can hold every character directly. For other encodings the text goes through character
  // references, and runs of spaces are kept as they are, because a non-breaking space would change
  // a font name.
  if (Encoding == rvhtmleUTF8) return qvx::StringToUtf8(Text);
  THtmlTextOptions options;
  options.NbspForRuns = false;
  return TextToHtmlWithCharRefs(Text, options);
}

namespace {

std::string CSSFontFamily(const TCustomRVFontInfo& Font, TRVHTMLEncoding Encoding)
{
  // Characters of symbol fonts are shown through fonts with Unicode symbols, so the original name
  // is not written at all.
  if (IsSymbolFontName(Font.FontName)) return "Symbola, 'Lucida Sans Unicode', 'Arial', 'Helvetica', sans-serif";
  const String known = GetCSSFontFamily(Font.FontName);
  // Names of the built-in list come back unquoted at the front; others are
  // quoted whole and need their characters escaped.
  if (!known.empty() && known.front() == u'\'' && known.size() == Font.FontName.size() + 2)
    return EncodeForEncoding(u"'" + CSSStringEscape(Font.FontName) + u"'", Encoding);
  return EncodeForEncoding(known, Encoding);
}

// Points with up to two decimals, a trailing zero dropped ("10pt", "10.5pt").
std::string FloatToCSSPoints(double Points)
{
  // Rounding to whole hundredths first keeps the rest in integers, away from binary fractions.
  // 10.5 gives 1050, so 10 and a fraction of 50, written "10.5pt"; 10.05 gives a fraction of 5,
  // written "10.05pt".
  const long long hundredths = std::llround(Points * 100.0);
  std::string out = std::to_string(hundredths / 100);
  int fraction = static_cast<int>(std::llabs(hundredths % 100));
  if (fraction != 0) {
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
  }
  return out + "pt";
}

bool IsSubOrSuper(const TCustomRVFontInfo& Font) { return Font.SubSuperScriptType != rvsssNormal; }

std::string CSSVerticalAlign(const TCustomRVFontInfo& Font)
{
  // An explicit subscript or superscript wins over the vertical shift. The shift counts only by
  // its sign, as its amount is not carried into the CSS. An empty result means normal alignment.
  switch (Font.SubSuperScriptType) {
    case rvsssSubscript: return "sub";
    case rvsssSuperScript: return "super";
    default: break;
  }
  if (Font.VShift > 0) return "super";
  if (Font.VShift < 0) return "sub";
  return {};
}

bool IsUnderlined(const TCustomRVFontInfo& Font, bool Hover)
{
  return (Font.Style & fsUnderline) || (Hover && (Font.HoverEffects & rvheUnderline));
}

bool UnderlineAsBorder(const TCustomRVFontInfo& Font)
{
  // The plain text-decoration is used only for a normal line in the text's own color. Any other
  // line type or color, even one set for hovering alone, turns the underline into a bottom border,
  // also in the state without hovering.
  return Font.UnderlineType != rvutNormal || Font.UnderlineColor != clNone || Font.HoverUnderlineColor != clNone;
}

std::string UnderlineBorderStyle(const TCustomRVFontInfo& Font)
{
  const int points = Font.SizeDouble > 0 ? Font.SizeDouble / 2 : -Font.SizeDouble * 72 / 96 / 2;
  const int w = UnderlineWidthForFontHeight(points);
  const auto px = [](int n) { return std::to_string(n) + "px"; };
  switch (Font.UnderlineType) {
    case rvutNormal: return "solid " + px(w);
    // CSS has no thick variant of these line styles, so the thick types take the same word with
    // twice the width. The double type carries no width and leaves it to the browser.
    case rvutThick: return "solid " + px(2 * w);
    case rvutDouble: return "double";
    case rvutDotted: return "dotted " + px(w);
    case rvutThickDotted: return "dotted " + px(2 * w);
    case rvutDashed: case rvutLongDashed: case rvutDashDotted: case rvutDashDotDotted: return "dashed " + px(w);
    default: return "dashed " + px(2 * w);
  }
}

const char* AlignmentWord(TRVAlignment Alignment)
{
  // Indexed by the enum value, so the order must follow TRVAlignment. The last two values share a
  // word; SaveCSSToStream tells them apart by the text-justify it adds for rvaDistribute.
  static constexpr const char* kWords[] = {"left", "right", "center", "justify", "justify"};
  return kWords[Alignment];
}

// The field order is that of the CSS shorthands, clockwise from the top. The brace initializers in
// PaddingOf and MarginOf rely on it.
struct TSides {
  TRVStyleLength Top = 0, Right = 0, Bottom = 0, Left = 0;
  bool operator==(const TSides&) const = default;
};

bool BorderDrawn(const TCustomRVParaInfo& Para) { return Para.Border.Style != rvbNone && Para.Border.Color != clNone; }

bool IsRightToLeft(const TCustomRVParaInfo& Para, TRVBiDiMode MainBiDiMode)
{
  // The paragraph's own direction comes first, and the document's direction fills in only when the
  // paragraph leaves it unspecified.
  const TRVBiDiMode mode = Para.BiDiMode == rvbdUnspecified ? MainBiDiMode : Para.BiDiMode;
  return mode == rvbdRightToLeft;
}

TSides PaddingOf(const TCustomRVParaInfo& Para, TRVBiDiMode MainBiDiMode, bool Own)
{
  TSides s;
  const TRVRect& border = Para.Border.BorderOffsets;
  const TRVRect& back = Para.Background.BorderOffsets;
  if (BorderDrawn(Para)) s = {border.Top, border.Right, border.Bottom, border.Left};
  if (Para.Background.Color != clNone) {
    s.Top = std::max(s.Top, border.Top);
    s.Right = std::max(s.Right, border.Right);
    s.Bottom = std::max(s.Bottom, border.Bottom);
    s.Left = std::max(s.Left, border.Left);
  }
  // A hanging first line starts left of the other lines (right of them in right-to-left text).
  // Widening the padding on the start side by that amount keeps the line inside the border and
  // background: an offset of 5 and a first indent of -20 give 25. The sum is made in 64 bits and
  // capped, so it cannot overflow.
  if (Para.FirstIndent < 0) {
    TRVStyleLength& start = IsRightToLeft(Para, MainBiDiMode) ? s.Right : s.Left;
    start = static_cast<TRVStyleLength>(std::min<std::int64_t>(INT32_MAX, std::int64_t(start) - Para.FirstIndent));
  }
  // CSS does not accept negative padding, so negative offsets count as zero.
  for (TRVStyleLength* v : {&s.Top, &s.Right, &s.Bottom, &s.Left}) *v = NonNegative(*v);
  if (Own && Para.Background.Color != clNone) {
    s.Top = std::max(s.Top, back.Top);
    s.Right = std::max(s.Right, back.Right);
    s.Bottom = std::max(s.Bottom, back.Bottom);
    s.Left = std::max(s.Left, back.Left);
  }
  return s;
}

TSides MarginOf(const TCustomRVParaInfo& Para, const TSides& Padding)
{
  // Indents and spacing in the style reach to the text, while a CSS margin ends outside the
  // border. Padding and border width are therefore taken off: a left indent of 40 with padding 25
  // and border 1 leaves a margin of 14. The result stops at zero when they exceed the indent.
  const std::int64_t border = Para.Border.Color == clNone ? 0 : Para.Border.GetTotalWidth();
  const auto side = [border](std::int64_t value, std::int64_t padding) {
    return static_cast<TRVStyleLength>(std::clamp<std::int64_t>(value - padding - border, 0, INT32_MAX));
  };
  return {side(Para.SpaceBefore(), Padding.Top), side(Para.RightIndent, Padding.Right),
          side(Para.SpaceAfter(), Padding.Bottom), side(Para.LeftIndent, Padding.Left)};
}

}  // namespace

std::string TCustomRVFontInfo::GetCSSFontSize() const
{
  // A positive size counts half points, so 21 is 10.5pt. Subscripts and superscripts are written
  // at two thirds of it, since vertical-align moves the text but does not shrink it: 24 gives 8pt
  // instead of 12pt.
  if (SizeDouble > 0) {
    const double points = SizeDouble / 2.0;
    return FloatToCSSPoints(IsSubOrSuper(*this) ? points * 2.0 / 3.0 : points);
  }
  if (IsSubOrSuper(*this)) return std::to_string(-RVMulDiv(ScaleByTwoThirds(SizeDouble / 2), 96, 72)) + "px";
  // A negative size is written in pixels at 96 per inch: -24 times 96 / 144 is -16, negated to
  // "16px".
  return std::to_string(-RVMulDiv(SizeDouble, 96, 144)) + "px";
}

std::string TCustomRVFontInfo::GetCSSTextDecoration(bool Hover) const
{
  std::string out;
  // An underline drawn as a border is left out here and comes from GetCSSUnderlineBorder. The two
  // methods test the same conditions in opposite ways, so a run never gets both lines.
  if (IsUnderlined(*this, Hover) && !UnderlineAsBorder(*this)) out = "underline";
  if (Style & fsStrikeOut) AppendWithSeparator(out, "line-through", " ");
  if (StyleEx & rvfsOverline) AppendWithSeparator(out, "overline", " ");
  return out.empty() ? "none" : out;
}

std::string TCustomRVFontInfo::GetCSSUnderlineBorder(bool Hover) const
{
  if (!IsUnderlined(*this, Hover) || !UnderlineAsBorder(*this)) return {};
  TColor color = UnderlineColor;
  // The hover color replaces the normal one only while hovering and only if it is set.
  if (Hover && HoverUnderlineColor != clNone) color = HoverUnderlineColor;
  std::string out = "border-bottom: " + UnderlineBorderStyle(*this);
  // Without a color the declaration omits it, and CSS then draws the border in the color of the
  // text.
  if (color != clNone) out += " " + ColorToCSSColor(color);
  return out + ";";
}

// Without Base the style is written in full, apart from a few properties left at their defaults.
// With Base only differences from it are written, on the understanding that the base's CSS also
// applies to the element.
void TCustomRVFontInfo::SaveCSSToStream(std::string& Out, const TCustomRVFontInfo* Base, bool Multiline, bool Jump,
                                        TRVHTMLEncoding Encoding, std::string_view Indent) const
{
  TDeclarations css(Out, Multiline, Indent);
  const TRVStyle& style = StyleOrDefault(GetRVStyle());
  if (!Base || Base->GetCSSFontSize() != GetCSSFontSize()) css.Add("font-size: " + GetCSSFontSize() + ";");
  const bool hidden = Options & rvteoHidden;
  if (hidden && (!Base || !(Base->Options & rvteoHidden))) css.Add("display: none;");
  if ((!Base && BiDiMode != rvbdUnspecified) || (Base && Base->BiDiMode != BiDiMode))
    css.Add(" direction: " + GetCSSDirection(BiDiMode) + ";");
  if (!Base || !qvx::SameTextAscii(Base->FontName, FontName))
    css.Add("font-family: " + CSSFontFamily(*this, Encoding) + ";");
  if (!Base || (Base->Style & fsItalic) != (Style & fsItalic))
    css.Add(std::string("font-style: ") + ((Style & fsItalic) ? "italic" : "normal") + ";");
  if (!Base || (Base->Style & fsBold) != (Style & fsBold))
    css.Add(std::string("font-weight: ") + ((Style & fsBold) ? "bold" : "normal") + ";");
  if (!Base || Base->Color != Color) css.Add("color: " + ColorToCSSColor(Color) + ";");
  if ((!Base && CharSpacing != 0) || (Base && Base->CharSpacing != CharSpacing))
    css.Add("letter-spacing: " + style.GetCSSSize(CharSpacing) + ";");
  const bool caps = StyleEx & rvfsAllCaps;
  if (caps && (!Base || !(Base->StyleEx & rvfsAllCaps))) css.Add("text-transform: uppercase;");
  // The reset is needed only over a base that has capitals, because nothing else would undo the
  // inherited transform.
  if (!caps && Base && (Base->StyleEx & rvfsAllCaps)) css.Add("text-transform: none;");
  // Without a base a missing background is still stated in the inline form, but left out of the
  // multiline form of a style sheet.
  if ((!Base && (BackColor != clNone || !Multiline)) || (Base && Base->BackColor != BackColor))
    css.Add("background-color: " + ColorToCSSColor(BackColor) + ";");
  const std::string align = CSSVerticalAlign(*this);
  // Dropping the base's shift needs an explicit "baseline", as an empty value would leave the
  // base's alignment in force.
  if ((!Base && !align.empty()) || (Base && CSSVerticalAlign(*Base) != align))
    css.Add("vertical-align: " + (align.empty() ? std::string("baseline") : align) + ";");
  const std::string decoration = GetCSSTextDecoration(false);
  // Browsers underline links by default, so a link without decoration has to say "none" even when
  // its base says the same.
  if (!Base || Base->GetCSSTextDecoration(false) != decoration || (Jump && decoration == "none"))
    css.Add("text-decoration: " + decoration + ";");
  const std::string border = GetCSSUnderlineBorder(false);
  if (!border.empty() && (!Base || Base->GetCSSUnderlineBorder(false) != border)) css.Add(border);
}

// Base works as for text styles: null writes the style on its own, otherwise only differences are
// written, except for options and borders, which are repeated when they are on. IgnoreStartIndents
// leaves out the first-line indent and the start margin.
void TCustomRVParaInfo::SaveCSSToStream(std::string& Out, const TCustomRVParaInfo* Base, bool Multiline,
                                        bool IgnoreLeftAlignment, bool IgnoreStartIndents,
                                        TRVBiDiMode MainBiDiMode, std::string_view Indent) const
{
  TDeclarations css(Out, Multiline, Indent);
  const TRVStyle& style = StyleOrDefault(GetRVStyle());
  const auto length = [&style](TRVStyleLength v) { return style.GetCSSSize(v); };
  const bool justified = Alignment == rvaJustify || Alignment == rvaDistribute;
  if ((!Base && (!IgnoreLeftAlignment || Alignment != rvaLeft)) || (Base && Base->Alignment != Alignment)) {
    css.Add(std::string("text-align: ") + AlignmentWord(Alignment) + ";");
    if (Alignment == rvaJustify && Base) css.Add("text-justify: inter-word;");
    if (Alignment == rvaDistribute) css.Add("text-justify: inter-character;");
  }
  // The last line's alignment has a meaning only in justified text. It is also written when the
  // alignment itself changes, since the base may then have had no such declaration.
  if (justified && (!Base || Base->Alignment != Alignment || Base->LastLineAlignment != LastLineAlignment)) {
    static constexpr const char* kLast[] = {"auto", "left", "right", "center", "justify"};
    css.Add(std::string("text-align-last: ") + kLast[LastLineAlignment] + ";");
  }
  if ((!Base && BiDiMode != rvbdUnspecified) || (Base && Base->BiDiMode != BiDiMode))
    css.Add("direction: " + GetCSSDirection(BiDiMode) + ";");
  if (!IgnoreStartIndents && (!Base || Base->FirstIndent != FirstIndent))
    css.Add("text-indent: " + length(FirstIndent) + ";");
  if (LineSpacingType == rvlsPercent) {
    if ((!Base && LineSpacing != 100) ||
        (Base && (Base->LineSpacingType != LineSpacingType || Base->LineSpacing != LineSpacing))) {
      // A spacing of 100 percent corresponds to a line height of 1.2 times the font size. 150
      // gives 180, written "1.80". Building the number from integers keeps the decimal point
      // independent of the locale.
      const std::int64_t v = std::int64_t(LineSpacing) * 12 / 10;
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "line-height: %lld.%.2lld;", static_cast<long long>(v / 100),
                    static_cast<long long>(std::llabs(v % 100)));
      css.Add(buffer);
    }
  } else if (LineSpacingType != rvlsSpaceBetween) {
    // Fixed line heights are written as lengths. The space-between type never gets here, so it
    // adds no line-height.
    if (!Base || Base->LineSpacingType != LineSpacingType || Base->LineSpacing != LineSpacing)
      css.Add("line-height: " + length(LineSpacing) + ";");
  }
  // An option that is on is written even if the base has it too, while the off value appears only
  // to undo the base's. Without a base an option that is off adds nothing.
  const auto option = [&](TRVParaOption o, const char* on, const char* off) {
    if (Options & RVParaOption(o))
      css.Add(on);
    else if (Base && (Base->Options & RVParaOption(o)))
      css.Add(off);
  };
  option(rvpaoNoWrap, "white-space: nowrap;", "white-space: normal;");
  option(rvpaoKeepLinesTogether, "break-inside: avoid;", "break-inside: auto;");
  option(rvpaoKeepWithNext, "break-after: avoid;", "break-after: auto;");
  if (Options & RVParaOption(rvpaoWidowOrphanControl)) {
    css.Add("widows: 2;");
    css.Add("orphans: 2;");
  } else if (Base && (Base->Options & RVParaOption(rvpaoWidowOrphanControl))) {
    css.Add("widows: 1;");
    css.Add("orphans: 1;");
  }
  if (BorderDrawn(*this)) {
    css.Add("border-color: " + ColorToCSSColor(Border.Color) + ";");
    css.Add(std::string("border-style: ") + (Border.Style == rvbSingle ? "solid" : "double") + ";");
    css.Add("border-width: " + length(Border.GetTotalWidth()) + ";");
    const TRVBooleanRect& visible = Border.VisibleBorders;
    // The properties above set all four sides at once, so a hidden side has to be switched off
    // after them. In the reverse order border-style would bring the side back.
    if (!visible.Top) css.Add("border-top: none;");
    if (!visible.Right) css.Add("border-right: none;");
    if (!visible.Bottom) css.Add("border-bottom: none;");
    if (!visible.Left) css.Add("border-left: none;");
  } else if (Base && BorderDrawn(*Base)) {
    css.Add("border: none;");
  }
  const TColor back = Background.Color;
  if ((!Base && back != clNone) || (Base && Base->Background.Color != back))
    css.Add("background: " + ColorToCSSColor(back) + ";");
  // The color with opacity must follow the background shorthand, which resets background-color. It
  // comes second so that a browser that cannot read it keeps the plain color.
  if (back != clNone && ((!Base && Background.Opacity != 100000) || (Base && Base->Background.Opacity != Background.Opacity)))
    css.Add("background-color: " + ColorToCSSWithOpacity(back, Background.Opacity) + ";");
  const TSides padding = PaddingOf(*this, MainBiDiMode, true);
  const TSides basePadding = Base ? PaddingOf(*Base, MainBiDiMode, false) : TSides{};
  if (!Base || padding != basePadding)
    css.Add("padding: " + length(padding.Top) + " " + length(padding.Right) + " " + length(padding.Bottom) + " " +
            length(padding.Left) + ";");
  // The margin has to be computed from the same padding that was just written, otherwise the text
  // would not stand at its indent.
  const TSides margin = MarginOf(*this, padding);
  const TSides baseMargin = Base ? MarginOf(*Base, basePadding) : TSides{};
  if (Base && margin == baseMargin) return;
  if (IgnoreStartIndents) {
    // The start side is the left one, or the right one in right-to-left text. It is left out here
    // so that whoever sets the start indent is not overridden, and the other three sides are
    // written separately because the shorthand would set all four.
    const bool rtl = IsRightToLeft(*this, MainBiDiMode);
    if (rtl) css.Add("margin-left: " + length(margin.Left) + ";");
    css.Add("margin-top: " + length(margin.Top) + ";");
    if (!rtl) css.Add("margin-right: " + length(margin.Right) + ";");
    css.Add("margin-bottom: " + length(margin.Bottom) + ";");
  } else {
    css.Add("margin: " + length(margin.Top) + " " + length(margin.Right) + " " + length(margin.Bottom) + " " +
            length(margin.Left) + ";");
  }
}

std::string ScopedSelectors(std::string_view Scope, std::string_view Selectors)
{
  // With no scope the list is returned as it is, spaces included.
  if (Scope.empty()) return std::string(Selectors);
  std::string out;
  // The loop runs while from is at most the length, and after the last selector from becomes
  // length + 1, which ends it. A scope of ".a " turns "p, li" into ".a p, .a li"; an empty list
  // gives the scope alone. Commas split everywhere, so a selector must not contain one in
  // parentheses.
  for (std::size_t from = 0; from <= Selectors.size();) {
    std::size_t comma = Selectors.find(',', from);
    if (comma == std::string_view::npos) comma = Selectors.size();
    std::string_view one = Selectors.substr(from, comma - from);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    if (!out.empty()) out += ", ";
    out += std::string(Scope) + std::string(one);
    from = comma + 1;
  }
  return out;
}

}  // namespace richtext
