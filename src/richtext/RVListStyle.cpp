// List styles: levels, their comparison, CSS, list tags and settings keys.
#include "richtext/RVListStyle.h"

#include <algorithm>
#include <cstdio>

#include "Common/xUnicode.h"
#include "richtext/RVDefReadProps.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVRandom.h"
#include "richtext/RVSymbolText.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Holds the levels of multi-level lists and turns them into CSS, HTML list tags and settings keys.
// A list style owns a collection of levels, and a level reaches back to that collection to measure
// its margin against the level before it. For HTML, the list styles first register their CSS texts
// in a TRVHTMLListCSSList; an opening tag later builds its own text, looks it up there and writes
// a class number when it is found. Both steps must therefore produce the same text. Equality tests
// on levels let the style sheet reuse a list style instead of adding another.
String Num(int v)
{
  const std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

bool SameGraphic(const TRVGraphic* A, const TRVGraphic* B)
{
  // A missing graphic and one without bytes both count as no picture, so they match each other.
  // The byte comparison comes last because it costs the most.
  const bool emptyA = !A || A->Bytes.empty(), emptyB = !B || B->Bytes.empty();
  if (emptyA || emptyB) return emptyA == emptyB;
  return A->Type == B->Type && A->Width == B->Width && A->Height == B->Height && A->Bytes == B->Bytes;
}

// Fonts match when both are absent or default, or both are equal.
bool SameFont(const TRVMarkerFont* A, const TRVMarkerFont* B)
{
  const bool defA = !A || A->IsDefault(), defB = !B || B->IsDefault();
  if (defA || defB) return defA == defB;
  return A->IsEqual(*B);
}

// The 8-bit code of a symbol font's character.
int SymbolCode(char16_t Ch)
{
  // Symbol fonts often have their characters in the private range from U+F000, where the low byte
  // is the font's code: U+F0B7 gives 0xB7. Other characters are converted through code page 0, and
  // the answer is -1 unless exactly one byte comes out.
  if (Ch >= 0xF000 && Ch <= 0xF0FF) return Ch & 0xFF;
  const std::string a = UnicodeToAnsiCP(0, StringView(&Ch, 1));
  return a.size() == 1 ? static_cast<unsigned char>(a[0]) : -1;
}

template <class T>
bool In(T Value, std::initializer_list<T> Set)
{
  return std::find(Set.begin(), Set.end(), Value) != Set.end();
}

std::string HexOfBytes(std::string_view Bytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Bytes.size() * 2);
  // The loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xB7 becomes
  // "B7".
  for (unsigned char b : Bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Bytes of hexadecimal text; an odd or foreign digit ends the bytes.
std::string BytesOfHex(StringView Hex)
{
  std::string out;
  out.reserve(Hex.size() / 2);
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2) {
    const int hi = HexDigitValue(Hex[i]), lo = HexDigitValue(Hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

String Widen(std::string_view Text) { return String(Text.begin(), Text.end()); }

}  // namespace

// ---- the CSS class registry

int TRVHTMLListCSSList::Find(std::string_view Text) const
{
  const auto it = FIndex.find(std::string(Text));
  return it == FIndex.end() ? -1 : it->second;
}

// A new text is stored with the Count() of that moment as its class number. A known text keeps its
// old number and gives false, which tells SaveCSSToStream to skip the rule.
bool TRVHTMLListCSSList::Add(const std::string& Text)
{
  return FIndex.emplace(Text, Count()).second;
}

// ---- marker fonts

int TRVMarkerFont::Height() const { return -(Size * 96 / 72); }
// Heights are negative pixels at 96 per inch and sizes are points, 72 per inch: a height of -16
// gives size 12. The way back in Height drops fractions, so size 8 gives -10.
void TRVMarkerFont::SetHeight(int Value) { Size = -RVMulDiv(Value, 72, 96); }

void TRVMarkerFont::Assign(const TCustomRVFontInfo& Source)
{
  Name = Source.FontName;
  // SizeDouble counts half points, and an odd half is dropped: 21 gives 10.
  Size = Source.SizeDouble / 2;
  Style = Source.Style;
  Color = Source.Color;
  Charset = Source.Charset;
}

bool TRVMarkerFont::IsEqual(const TRVMarkerFont& Font) const
{
  return Size == Font.Size && Style == Font.Style && Color == Font.Color && Charset == Font.Charset &&
         SameTextW(Name, Font.Name);
}

bool TRVMarkerFont::IsDefault() const
{
  return Size == 8 && Color == clWindowText && Charset == DEFAULT_CHARSET && Style == 0 && SameTextW(Name, u"Arial");
}

TRVFontRecord TRVMarkerFont::AsFontRecord() const { return {Name, Size, Style, Charset, Color}; }

// Writes name, size, style letters, a constant 0, colour and charset, separated by commas.
// FromIniText reads them by position and skips the constant, so no field may move.
String TRVMarkerFont::ToIniText() const
{
  String styles;
  if (Style & fsBold) styles += u'B';
  if (Style & fsItalic) styles += u'I';
  if (Style & fsUnderline) styles += u'U';
  if (Style & fsStrikeOut) styles += u'S';
  return Name + u"," + Num(Size) + u"," + styles + u",0," + Num(static_cast<int>(Color)) + u"," + Num(Charset);
}

void TRVMarkerFont::FromIniText(StringView Text)
{
  std::vector<String> fields;
  std::size_t start = 0;
  // Runs one step past the end so that the last field, which no comma closes, is stored too.
  for (std::size_t i = 0; i <= Text.size(); ++i)
    if (i == Text.size() || Text[i] == u',') {
      fields.emplace_back(Text.substr(start, i - start));
      start = i + 1;
    }
  const auto number = [&](std::size_t i, int Default) {
    // A missing, empty or unreadable field keeps the font's current value, so a short text changes
    // just the fields it holds.
    if (i >= fields.size() || fields[i].empty()) return Default;
    try {
      // Parsed as a 64-bit number because a colour may be written as an unsigned value above the
      // int range; the cast then keeps its low 32 bits.
      return static_cast<int>(std::stoll(qvx::StringToUtf8(fields[i])));
    } catch (const std::exception&) {
      return Default;
    }
  };
  if (!fields.empty()) Name = fields[0];
  Size = number(1, Size);
  if (fields.size() > 2) {
    // Cleared once the field is known to exist: an empty style field means a plain font, while a
    // missing one leaves the style alone.
    Style = 0;
    for (char16_t c : fields[2]) {
      // Setting bit 0x20 turns an ASCII capital into its small letter, so "B" and "b" both mean
      // bold.
      switch (c | 0x20) {
        case u'b': Style |= fsBold; break;
        case u'i': Style |= fsItalic; break;
        case u'u': Style |= fsUnderline; break;
        case u's': Style |= fsStrikeOut; break;
        default: break;
      }
    }
  }
  Color = static_cast<TColor>(number(4, static_cast<int>(Color)));
  Charset = number(5, Charset);
}

String GetMarkerFontCSS(const TRVMarkerFont& Font, bool WithFamily)
{
  std::string css;
  const auto add = [&css](const std::string& d) { css += (css.empty() ? "" : " ") + d; };
  if (Font.Style & fsBold) add("font-weight: bold;");
  if (Font.Style & fsItalic) add("font-style: italic;");
  if (Font.Size < 1)
    add("font-size: " + std::to_string(-Font.Height()) + "px;");
  else
    add("font-size: " + std::to_string(Font.Size) + "pt;");
  String out = Widen(css);
  if (WithFamily) {
    // A temporary text style that carries nothing but the font name. Its CSS is searched for the
    // family declaration, which is cut out up to and including the semicolon.
    TFontInfo probe;
    probe.FontName = Font.Name;
    std::string family;
    probe.SaveCSSToStream(family, nullptr, false, false, rvhtmleUTF8, " ");
    // The text style's own family declaration, escaped as text styles escape it.
    const auto at = family.find("font-family: ");
    if (at != std::string::npos) out += u" " + qvx::Utf8ToString(family.substr(at, family.find(';', at) - at + 1));
  }
  // Both lines go into one declaration, since a second text-decoration would replace the first and
  // lose the underline.
  std::string decoration;
  if (Font.Style & fsUnderline) decoration = "underline";
  if (Font.Style & fsStrikeOut) decoration += decoration.empty() ? "line-through" : " line-through";
  if (!decoration.empty()) out += Widen(" text-decoration: " + decoration + ";");
  out += Widen(" color: " + ColorToCSSColor(Font.Color) + ";");
  return out;
}

// ---- levels

void TRVListLevel::Assign(const TRVListLevel& Source)
{
  // The link to the collection is not copied: a level stays in the collection it was created in
  // and takes over the settings alone.
  if (&Source == this) return;
  ListType = Source.ListType;
  StartFrom = Source.StartFrom;
  ImageList = Source.ImageList;
  ImageIndex = Source.ImageIndex;
  FormatString = Source.FormatString;
  FormatStringW = Source.FormatStringW;
  LeftIndent = Source.LeftIndent;
  FirstIndent = Source.FirstIndent;
  MarkerIndent = Source.MarkerIndent;
  MarkerAlignment = Source.MarkerAlignment;
  // Picture and font are duplicated by their setters, so the two levels can later change theirs
  // independently.
  SetPicture(Source.FPicture.get());
  SetFont(Source.FFont.get());
  Options = Source.Options;
  ImageWidth = Source.ImageWidth;
  ImageHeight = Source.ImageHeight;
}

// Stores a copy of the graphic, so the caller's object is not taken over. Null and a graphic
// without bytes both clear the picture.
void TRVListLevel::SetPicture(const TRVGraphic* Value)
{
  if (Value == FPicture.get()) return;
  if (Value && !Value->Bytes.empty())
    FPicture = std::make_unique<TRVGraphic>(*Value);
  else
    FPicture.reset();
}

// Whether there is an image to draw, not just whether the type calls for one: an image-list level
// also needs a list that holds an image at ImageIndex.
bool TRVListLevel::HasMarkerPicture() const
{
  if (ListType == rvlstPicture) return HasPicture();
  return (ListType == rvlstImageList || ListType == rvlstImageListCounter) && ImageList &&
         ImageList->HasImage(ImageIndex);
}

bool TRVListLevel::IsTheSamePicture(const TRVGraphic* Graphic) const { return SameGraphic(FPicture.get(), Graphic); }

// Creates the font on first use. Asking for it is therefore a change: the level has a font of its
// own afterwards, and SaveToINI writes a Font key for it.
TRVMarkerFont& TRVListLevel::Font()
{
  if (!FFont) FFont = std::make_unique<TRVMarkerFont>();
  return *FFont;
}

void TRVListLevel::SetFont(const TRVMarkerFont* Value)
{
  if (Value == FFont.get()) return;
  if (Value)
    FFont = std::make_unique<TRVMarkerFont>(*Value);
  else
    FFont.reset();
}

bool TRVListLevel::HasNumbering() const
{
  // Relies on the order of TRVListType: the numbered kinds form one unbroken range that ends with
  // the image-list counter. A new kind placed inside the range would count as numbered.
  return ListType >= rvlstDecimal && ListType <= rvlstImageListCounter;
}

bool TRVListLevel::UsesFont() const
{
  return ListType != rvlstPicture && ListType != rvlstImageList && ListType != rvlstImageListCounter;
}

// The same range without its last member, the image-list counter, whose marker is an image and not
// a number text of changing length.
bool TRVListLevel::HasVariableWidth() const { return ListType >= rvlstDecimal && ListType <= rvlstLowerGreek; }

bool TRVListLevel::IsSimpleEqual(const TRVListLevel& Value, bool IgnoreStartFrom) const
{
  // StartFrom is compared for numbered levels alone, as a bullet has no use for it. ImageList is
  // compared by identity, not by the images it holds.
  return ListType == Value.ListType && (IgnoreStartFrom || !HasNumbering() || StartFrom == Value.StartFrom) &&
         ImageList == Value.ImageList && ImageIndex == Value.ImageIndex && FormatString == Value.FormatString &&
         FormatStringW == Value.FormatStringW && LeftIndent == Value.LeftIndent && FirstIndent == Value.FirstIndent &&
         MarkerIndent == Value.MarkerIndent && ImageWidth == Value.ImageWidth && ImageHeight == Value.ImageHeight &&
         MarkerAlignment == Value.MarkerAlignment && SameFont(FFont.get(), Value.FFont.get()) &&
         Options == Value.Options && IsTheSamePicture(Value.FPicture.get());
}

int TRVListLevel::SimilarityValue(const TRVListLevel& Value) const
{
  // An equal list type outweighs everything else: the 14 other properties bring at most 1400
  // together, so identical levels score 6400 and levels of different types stay at or below 1400.
  int r = ListType == Value.ListType ? 5000 : 0;
  for (bool same : {StartFrom == Value.StartFrom, ImageList == Value.ImageList, ImageIndex == Value.ImageIndex,
                    FormatString == Value.FormatString, FormatStringW == Value.FormatStringW,
                    LeftIndent == Value.LeftIndent, FirstIndent == Value.FirstIndent,
                    MarkerIndent == Value.MarkerIndent, ImageWidth == Value.ImageWidth,
                    ImageHeight == Value.ImageHeight, MarkerAlignment == Value.MarkerAlignment,
                    Options == Value.Options, SameFont(FFont.get(), Value.FFont.get()),
                    IsTheSamePicture(Value.FPicture.get())})
    if (same) r += 100;
  return r;
}

String TRVListLevel::GetDisplayName() const
{
  // Indexed by ListType, so the names must stay in the order of TRVListType.
  static const char16_t* const names[RVListTypeCount] = {
      u"bullet", u"pic", u"image-list", u"1,2,3", u"01,02,03", u"a,b,c", u"A,B,C", u"i,ii,iii", u"I,II,III",
      u"lower Greek", u"image-list counter", u"unicode bullet"};
  // The three numbers are the left, marker and first-line indents, in that order: "bullet
  // 48/24/0".
  return String(names[ListType]) + u" " + Num(LeftIndent) + u"/" + Num(MarkerIndent) + u"/" + Num(FirstIndent);
}

// The position among the levels, or -1 for a level that belongs to no collection.
int TRVListLevel::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

std::string TRVListLevel::GetHTMLOpenTagForCSS() const { return HasNumbering() ? "ol" : "ul"; }

// Names the standard HTML bullet that looks like the given one, or gives an empty string so that
// the caller can write the character itself. Only single characters are recognised. The font
// decides the meaning: "n" (0x6E) is a square in Wingdings and unknown elsewhere, while "o" is a
// circle in ordinary fonts and unknown in Wingdings.
std::string RecognizedBullet(StringView Bullet, StringView FontName)
{
  if (Bullet.size() != 1) return {};
  const char16_t ch = Bullet[0];
  if (qvx::SameTextAscii(FontName, u"Wingdings")) {
    const int code = SymbolCode(ch);
    if (In(code, {0x6C, 0xAD, 0xAE})) return "disc";
    if (In(code, {0x6E, 0xA7})) return "square";
    if (In(code, {0x6D, 0xA1, 0xA2, 0xA3, 0xA6})) return "circle";
    return {};
  }
  if (qvx::SameTextAscii(FontName, u"Symbol")) return SymbolCode(ch) == 0xB7 ? "disc" : std::string();
  if (In<char16_t>(ch, {0x00B7, 0x2022, 0x2219, 0x25CF, 0x2B24, 0x2B2C, 0x2B2E})) return "disc";
  if (In<char16_t>(ch, {0x2B1B, 0x2B1D, 0x25A0, 0x25AA, 0x25AC, 0x25AE, 0x25FC, 0x25FE})) return "square";
  if (In<char16_t>(ch, {0x006F, 0x004F, 0x0030, 0x25EF, 0x25E6, 0x25CB, 0x2B2D, 0x2B2F, 0x2B55, 0x2B58}))
    return "circle";
  return {};
}

std::string TRVListLevel::GetListStyleTypeCSS(const TRVStyle& Style, TRVHTMLEncoding Encoding) const
{
  std::string value;
  switch (ListType) {
    case rvlstBullet:
    case rvlstUnicodeBullet: {
      const String& bullet = ListType == rvlstUnicodeBullet ? FormatStringW : FormatString;
      // A level without a font of its own counts as Arial, the name IsDefault expects, so its
      // bullets are looked up among the ordinary characters.
      const String fontName = FFont ? FFont->Name : String(u"Arial");
      value = RecognizedBullet(bullet, fontName);
      if (value.empty()) {
        // The bullet comes from the document: escaped for the CSS string and the attribute.
        const String text = ConvertSymbolFontText(bullet, Encoding == rvhtmleANSI, fontName);
        // The space inside the quotes keeps the bullet apart from the item text.
        value = "'" + EncodeForEncoding(CSSStringEscape(text), Encoding) + " '";
        (void)Style;
      }
      break;
    }
    case rvlstDecimalLeadingZero: value = "decimal-leading-zero"; break;
    case rvlstLowerAlpha: value = "lower-alpha"; break;
    case rvlstUpperAlpha: value = "upper-alpha"; break;
    case rvlstLowerRoman: value = "lower-roman"; break;
    case rvlstUpperRoman: value = "upper-roman"; break;
    case rvlstLowerGreek: value = "lower-greek"; break;
    // Plain decimal numbers need no declaration because an ordered list shows them by default.
    // Picture and image-list kinds have no matching keyword and also give an empty result.
    default: break;
  }
  return value.empty() ? value : "list-style-type: " + value + ";";
}

// Where the item text begins in HTML. With the marker at or beyond the left indent, that is the
// left indent. Otherwise the text follows the marker after a fixed gap, but not beyond the left
// indent: marker 24, gap 10 and left 48 give 34. The sum is made in 64 bits so that large indents
// cannot overflow before the minimum is taken.
TRVStyleLength TRVListLevel::TextStart(const TRVStyle& Style) const
{
  if (MarkerIndent >= LeftIndent) return LeftIndent;
  const TRVStyleLength gap = Style.HTMLPixelsToUnits(RVDefaultLoadProperties().ListMarkerIndentPix());
  return std::min<std::int64_t>(LeftIndent, std::int64_t{MarkerIndent} + gap);
}

std::string TRVListLevel::GetHTMLOpenCSS(const TRVStyle& Style, TRVBiDiMode BiDiMode, bool OnlyListType,
                                         TRVHTMLEncoding Encoding) const
{
  std::string type = GetListStyleTypeCSS(Style, Encoding);
  if (OnlyListType) return type;
  if (!type.empty()) type = " " + type;
  const int index = Index();
  TRVStyleLength previous = 0;
  // Nested HTML lists add up their margins, so a level writes just its distance from the level
  // before: text starts of 24 and 60 give the second level a margin of 36. The first level
  // measures from 0.
  if (index > 0) previous = FCollection->Items(index - 1).TextStart(Style);
  std::string left = Style.GetCSSSize(TextStart(Style) - previous), right = "0";
  // In right-to-left text the list is indented from the right side, so the two margins change
  // places.
  if (BiDiMode == rvbdRightToLeft) std::swap(left, right);
  // A marker left of the text hangs outside the item box, and the first line then keeps its own
  // indent. A marker at or right of the left indent becomes part of the first line, which moves by
  // the distance between the two.
  const bool outside = LeftIndent > MarkerIndent;
  const std::string indent = Style.GetCSSSize(outside ? FirstIndent : MarkerIndent - LeftIndent);
  return "text-indent: " + indent + "; padding: 0; margin: 0 " + right + " 0 " + left +
         "; list-style-position: " + (outside ? "outside;" : "inside;") + type;
}

std::string TRVListLevel::GetIndentCSSForTextVersion(const TRVStyle& Style, TRVBiDiMode BiDiMode) const
{
  const bool rtl = BiDiMode == rvbdRightToLeft;
  const std::string margin = rtl ? "margin-right" : "margin-left", padding = rtl ? "padding-right" : "padding-left";
  // Negative when the marker hangs left of the text. With marker 24 and left 48, margin 24 plus
  // padding 24 puts the text at 48, and the indent of -24 pulls the first line, which starts with
  // the marker, back to 24.
  const TRVStyleLength v = MarkerIndent - LeftIndent;
  if (v < 0)
    return "text-indent: " + Style.GetCSSSize(v) + "; " + padding + ": " + Style.GetCSSSize(LeftIndent - MarkerIndent) +
           "; " + margin + ": " + Style.GetCSSSize(MarkerIndent) + ";";
  return "text-indent: " + Style.GetCSSSize(v) + "; " + margin + ": " + Style.GetCSSSize(LeftIndent) + ";";
}

std::string TRVListLevel::GetMarkerTextCSS(const TRVStyle& Style, TRVHTMLEncoding Encoding) const
{
  std::string css = EncodeForEncoding(GetMarkerFontCSS(FontOrDefault(), true), Encoding);
  // The distance from the marker to the first-line text. As a minimum width it makes the text
  // start at the same place after short and long markers: left 48, first 0 and marker 24 give 24.
  // The zero text-indent stops the inline block from inheriting the paragraph's indent.
  const TRVStyleLength gap = LeftIndent + FirstIndent - MarkerIndent;
  if (gap > 0)
    css += " display: inline-block; text-indent: " + Style.GetCSSSize(0) + "; min-width: " + Style.GetCSSSize(gap) + ";";
  return css;
}

void TRVListLevel::HTMLOpenTag(std::string& Out, TRVHTMLSaveType SaveType, bool XHTML, bool UseCSS,
                               const TRVStyle& Style, TRVHTMLEncoding Encoding, const TRVHTMLListCSSList* ListBullets,
                               TRVBiDiMode BiDiMode, int Start) const
{
  std::string attributes;
  // Simplified output writes just the kind of marker, as CSS or as the older type attribute. Full
  // output also carries indents and margins.
  if (SaveType == rvhtmlstSimplified) {
    if (UseCSS) {
      const std::string type = GetListStyleTypeCSS(Style, Encoding);
      if (!type.empty()) attributes = " style=\"" + type + "\"";
    } else {
      std::string type;
      switch (ListType) {
        case rvlstBullet:
        case rvlstUnicodeBullet:
          // The names for recognised bullets are valid for the type attribute too. An unrecognised
          // bullet gives an empty name, so no attribute is written and the browser's own bullet
          // shows.
          type = RecognizedBullet(ListType == rvlstUnicodeBullet ? FormatStringW : FormatString,
                                  FFont ? StringView(FFont->Name) : StringView(u"Arial"));
          break;
        case rvlstLowerAlpha: type = "a"; break;
        case rvlstUpperAlpha: type = "A"; break;
        case rvlstLowerRoman: type = "i"; break;
        case rvlstUpperRoman: type = "I"; break;
        default: break;
      }
      if (!type.empty()) attributes = " type=\"" + type + "\"";
    }
  } else {
    // The text must equal the one SaveCSSToStream registered, character for character. Another
    // direction or encoding may change it; the lookup then fails and the same CSS goes into a
    // style attribute instead.
    const std::string css = GetHTMLOpenCSS(Style, BiDiMode, false, Encoding);
    const int k = ListBullets ? ListBullets->Find(css) : -1;
    if (k >= 0)
      attributes = " class=" + (XHTML ? "\"list" + std::to_string(k) + "\"" : "list" + std::to_string(k));
    else
      attributes = " style=\"" + css + "\"";
  }
  // HTML numbering starts at 1 by default, so the attribute is written for other numbers, and for
  // numbered kinds alone. XHTML requires the quotes around it.
  if (Start != 1 && HasNumbering()) {
    const std::string number = std::to_string(Start);
    attributes += " start=" + (XHTML ? "\"" + number + "\"" : number);
  }
  Out += "<" + GetHTMLOpenTagForCSS() + attributes + ">\r\n";
}

void TRVListLevel::HTMLCloseTag(std::string& Out) const { Out += "</" + GetHTMLOpenTagForCSS() + ">\r\n"; }

void TRVListLevel::ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits)
{
  for (TRVStyleLength* v : {&LeftIndent, &FirstIndent, &MarkerIndent, &ImageWidth, &ImageHeight})
    *v = Style.GetAsDifferentUnitsEx(*v, OldUnits, NewUnits);
}

// The last argument of the write helpers is the default value. LoadFromINI must assume the same
// defaults, such as 10 for FirstIndent and true for both options, or settings would change on a
// round trip.
void TRVListLevel::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P) const
{
  RVWriteInt(Ini, Sec, RVKey(P, u"ListType"), ListType, rvlstBullet);
  RVWriteInt(Ini, Sec, RVKey(P, u"ImageIndex"), ImageIndex, 0);
  if (!FormatString.empty()) RVWriteString(Ini, Sec, RVKey(P, u"FormatString"), FormatString, String());
  RVWriteInt(Ini, Sec, RVKey(P, u"LeftIndent"), LeftIndent, 0);
  RVWriteInt(Ini, Sec, RVKey(P, u"FirstIndent"), FirstIndent, 10);
  RVWriteInt(Ini, Sec, RVKey(P, u"MarkerIndent"), MarkerIndent, 0);
  RVWriteInt(Ini, Sec, RVKey(P, u"MarkerAlignment"), MarkerAlignment, rvmaLeft);
  RVWriteInt(Ini, Sec, RVKey(P, u"ImageWidth"), ImageWidth, 0);
  RVWriteInt(Ini, Sec, RVKey(P, u"ImageHeight"), ImageHeight, 0);
  if (HasPicture()) {
    // Our pictures carry their kind in their bytes: the class name is the file extension.
    Ini.WriteString(Sec, RVKey(P, u"GraphicClass"), Widen(GetGraphicExtByType(FPicture->Type)));
    RVWriteLongString(Ini, Sec, RVKey(P, u"Picture"), Widen(HexOfBytes(FPicture->Bytes)));
  }
  if (FFont) Ini.WriteString(Sec, RVKey(P, u"Font"), FFont->ToIniText());
  RVWriteBool(Ini, Sec, RVKey(P, u"Continuous"), Options & rvloContinuous, true);
  RVWriteBool(Ini, Sec, RVKey(P, u"LevelReset"), Options & rvloLevelReset, true);
  if (!FormatStringW.empty()) {
    std::string bytes;
    for (char16_t c : FormatStringW) {
      // Each UTF-16 unit is stored low byte first, so the bullet U+2022 becomes "2220".
      // LoadFromINI joins the bytes in the same order.
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    Ini.WriteString(Sec, RVKey(P, u"FormatStringW"), Widen(HexOfBytes(bytes)));
  }
}

void TRVListLevel::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  // Limited before the cast because GetDisplayName uses the type as an array index, and a settings
  // file can hold any number.
  ListType = static_cast<TRVListType>(std::clamp(Ini.ReadInteger(Sec, RVKey(P, u"ListType"), 0), 0, RVListTypeCount - 1));
  ImageIndex = Ini.ReadInteger(Sec, RVKey(P, u"ImageIndex"), 0);
  FormatString = RVReadString(Ini, Sec, RVKey(P, u"FormatString"), String());
  LeftIndent = Ini.ReadInteger(Sec, RVKey(P, u"LeftIndent"), 0);
  FirstIndent = Ini.ReadInteger(Sec, RVKey(P, u"FirstIndent"), 10);
  MarkerIndent = Ini.ReadInteger(Sec, RVKey(P, u"MarkerIndent"), 0);
  MarkerAlignment =
      static_cast<TRVMarkerAlignment>(std::clamp(Ini.ReadInteger(Sec, RVKey(P, u"MarkerAlignment"), 0), 0, 2));
  ImageWidth = Ini.ReadInteger(Sec, RVKey(P, u"ImageWidth"), 0);
  ImageHeight = Ini.ReadInteger(Sec, RVKey(P, u"ImageHeight"), 0);
  // Picture, font, options and the wide format string are cleared before reading, so a level that
  // already held values keeps none of them when a key is missing.
  FPicture.reset();
  // The key serves as a sign that a picture was saved. Its value is not read, as the graphic is
  // loaded from the bytes alone; if no usable graphic results, the level has no picture.
  if (Ini.ValueExists(Sec, RVKey(P, u"GraphicClass"))) {
    auto graphic = LoadGraphicFromData(BytesOfHex(RVReadLongString(Ini, Sec, RVKey(P, u"Picture"))));
    if (graphic && !graphic->Bytes.empty()) FPicture = std::move(graphic);
  }
  FFont.reset();
  if (Ini.ValueExists(Sec, RVKey(P, u"Font"))) Font().FromIniText(Ini.ReadString(Sec, RVKey(P, u"Font"), String()));
  Options = 0;
  if (Ini.ReadBool(Sec, RVKey(P, u"Continuous"), true)) Options |= rvloContinuous;
  if (Ini.ReadBool(Sec, RVKey(P, u"LevelReset"), true)) Options |= rvloLevelReset;
  const std::string bytes = BytesOfHex(Ini.ReadString(Sec, RVKey(P, u"FormatStringW"), String()));
  FormatStringW.clear();
  // Takes bytes in pairs and ignores an unpaired last one. The unsigned casts stop bytes from 0x80
  // up from spreading their sign into the other half of the character.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    FormatStringW.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8));
}

// ---- level collections

TRVListLevel& TRVListLevelCollection::Add() { return Insert(Count()); }

// A position outside the collection is moved to the nearest end. Levels are held by pointer, so
// the returned reference stays valid when others are inserted, until this level itself is deleted.
TRVListLevel& TRVListLevelCollection::Insert(int Index)
{
  Index = std::clamp(Index, 0, Count());
  return **FItems.insert(FItems.begin() + Index, std::make_unique<TRVListLevel>(this));
}

void TRVListLevelCollection::Delete(int Index)
{
  if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
}

// Looks for the object itself, not for an equal level, because two levels of one list may have the
// same settings.
int TRVListLevelCollection::IndexOf(const TRVListLevel* Level) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].get() == Level) return i;
  return -1;
}

void TRVListLevelCollection::Assign(const TRVListLevelCollection& Source)
{
  // Without this test, assigning a collection to itself would clear the levels before they could
  // be copied.
  if (&Source == this) return;
  FItems.clear();
  for (int i = 0; i < Source.Count(); ++i) Add().Assign(Source.Items(i));
}

// Levels are compared pair by pair in order, including their start numbers, so the same levels in
// another order do not match.
bool TRVListLevelCollection::IsSimpleEqual(const TRVListLevelCollection& Value) const
{
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (!Items(i).IsSimpleEqual(Value.Items(i), false)) return false;
  return true;
}

// ---- list styles

TRVListInfo::TRVListInfo(TCustomRVInfos* Collection) : TCustomRVInfo(Collection) { StyleName = u"List Style"; }

// Zero means that no ID exists yet. The first request picks a random one and keeps it, repeating
// if the draw is 0, so even this const method can change the stored value.
int TRVListInfo::ListID() const
{
  while (FListID == 0) FListID = RVRandomUpTo(0x7FFFFFFE);
  return FListID;
}

// Levels deeper than the list defines use its last one: level 5 of a three-level list gives level
// 2. The result is null for a negative level or a list without levels, so callers must test it.
const TRVListLevel* TRVListInfo::LevelInfo(int Level) const
{
  if (Level < 0 || FLevels.Count() == 0) return nullptr;
  return &FLevels.Items(std::min(Level, FLevels.Count() - 1));
}

bool TRVListInfo::HasNumbering() const
{
  for (int i = 0; i < FLevels.Count(); ++i)
    if (FLevels.Items(i).HasNumbering()) return true;
  return false;
}

// True for a list without levels, where HasNumbering is false, so neither answer can be derived
// from the other.
bool TRVListInfo::AllNumbered() const
{
  for (int i = 0; i < FLevels.Count(); ++i)
    if (!FLevels.Items(i).HasNumbering()) return false;
  return true;
}

bool TRVListInfo::HasVariableWidth() const
{
  for (int i = 0; i < FLevels.Count(); ++i)
    if (FLevels.Items(i).HasVariableWidth()) return true;
  return false;
}

void TRVListInfo::Assign(const TCustomRVInfo& Source)
{
  if (const auto* s = dynamic_cast<const TRVListInfo*>(&Source)) {
    FLevels.Assign(s->FLevels);
    OneLevelPreview = s->OneLevelPreview;
    const auto* infos = dynamic_cast<const TRVListInfos*>(Collection());
    // The ID is copied where the collection permits it; otherwise this list keeps its own. Reading
    // it gives the source an ID if it had none.
    if (infos && infos->AllowAssignListID) FListID = s->ListID();
  }
  TCustomRVInfo::Assign(Source);
}

bool TRVListInfo::IsSimpleEqual(const TCustomRVInfo& Value, bool, bool IgnoreID) const
{
  const auto* v = dynamic_cast<const TRVListInfo*>(&Value);
  // The cheap tests come first. With IgnoreID set, ListID is not called at all, so the comparison
  // does not create IDs as a side effect.
  return v && OneLevelPreview == v->OneLevelPreview && FLevels.Count() == v->FLevels.Count() &&
         (IgnoreID || ListID() == v->ListID()) && FLevels.IsSimpleEqual(v->FLevels);
}

bool TRVListInfo::IsSimpleEqualEx(const TCustomRVInfo& Value, const std::vector<int>&) const
{
  return IsSimpleEqual(Value, true, false);
}

int TRVListInfo::SimilarityValue(const TCustomRVInfo& Value) const
{
  const auto* v = dynamic_cast<const TRVListInfo*>(&Value);
  if (!v) return 0;
  int r = (ListID() == v->ListID() ? 50 : 0) + (OneLevelPreview == v->OneLevelPreview ? 100 : 0);
  const int shorter = std::min(FLevels.Count(), v->FLevels.Count());
  for (int i = 0; i < shorter; ++i) r += FLevels.Items(i).SimilarityValue(v->FLevels.Items(i));
  // Each level that one list has and the other lacks costs 100 points: three levels against one
  // take away 200, so the score can fall below zero.
  return r - 100 * (std::max(FLevels.Count(), v->FLevels.Count()) - shorter);
}

void TRVListInfo::ConvertToDifferentUnits(const TRVStyle& Style, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits)
{
  for (int i = 0; i < FLevels.Count(); ++i) FLevels.Items(i).ConvertToDifferentUnits(Style, OldUnits, NewUnits);
}

void TRVListInfo::SaveCSSToStream(std::string* Out, TRVHTMLListCSSList& Bullets, TRVSaveCSSOptions Options,
                                  TRVHTMLEncoding Encoding, int& AIndex, std::string_view Title,
                                  TRVBiDiMode BiDiMode, std::string_view Scope) const
{
  const TRVStyle* style = GetRVStyle();
  // Stands in for the style sheet when the list belongs to none, so that lengths can still be
  // converted.
  static const TRVStyle standard;
  const TRVStyle& st = style ? *style : standard;
  const bool asText = Options & rvcssMarkersAsText;
  for (int i = 0; i < FLevels.Count(); ++i) {
    const TRVListLevel& level = FLevels.Items(i);
    std::string css;
    if (asText) {
      // Levels whose marker is an image have no marker text and so need no font rule.
      if (!level.UsesFont()) continue;
      css = level.GetMarkerTextCSS(st, Encoding);
    } else {
      css = level.GetHTMLOpenCSS(st, BiDiMode, false, Encoding);
    }
    // A text registered earlier, by this list or another, gets no second rule. Without an output
    // string the texts are still registered.
    if (!Bullets.Add(css) || !Out) continue;
    // The title precedes the first rule alone. AIndex is shared by the lists of one run, so the
    // title appears once, or not at all when no rule is written.
    if (AIndex == 0) {
      *Out += Title;
      *Out += "\r\n";
    }
    // This number has to match the one Find returns for the text. The two grow together when the
    // registry starts out empty and AIndex starts at 0.
    const std::string selector = (asText ? "span.bullet" : ".list") + std::to_string(AIndex);
    *Out += ScopedSelectors(Scope, selector) + " {" + css + "}\r\n";
    ++AIndex;
  }
}

void TRVListInfo::SaveToINI(TRVIniFile& Ini, const String& Sec, const String& P) const
{
  TCustomRVInfo::SaveToINI(Ini, Sec, P);
  // Records just the number of levels. The levels themselves are written and read by TRVListInfos,
  // which knows the number of the list that their keys need.
  RVWriteInt(Ini, Sec, RVKey(P, u"LevelsCount"), FLevels.Count(), 0);
  RVWriteBool(Ini, Sec, RVKey(P, u"OneLevelPreview"), OneLevelPreview, false);
  RVWriteInt(Ini, Sec, RVKey(P, u"ListId"), ListID(), 0);
}

void TRVListInfo::LoadFromINI(const TRVIniFile& Ini, const String& Sec, const String& P)
{
  TCustomRVInfo::LoadFromINI(Ini, Sec, P, u"List Style");
  OneLevelPreview = Ini.ReadBool(Sec, RVKey(P, u"OneLevelPreview"), false);
  // A missing key leaves 0, so the list draws a new ID when it is first asked for one.
  FListID = Ini.ReadInteger(Sec, RVKey(P, u"ListId"), 0);
}

// ---- the style sheet's list styles

std::size_t TRVListInfos::HashOf(int Index) const { return static_cast<std::size_t>(Items(Index).Levels().Count()); }

// Returns the index of a matching style, or -1 when there is none and adding is off. IDs are
// ignored, so lists that differ in nothing else share one entry. Standard is cleared after Assign
// so that a copied value cannot bring it back.
int TRVListInfos::FindSuchStyle(const TRVListInfo& Style, bool AddIfNotFound)
{
  for (int i = 0; i < Count(); ++i)
    if (Items(i).IsSimpleEqual(Style, false, true)) return i;
  if (!AddIfNotFound) return -1;
  TRVListInfo& added = Add();
  added.Assign(Style);
  added.Standard = false;
  return Count() - 1;
}

// Compares the levels alone; name, ID and preview setting play no part, so the style found may
// have another name than StyleNameForAdding.
int TRVListInfos::FindStyleWithLevels(const TRVListLevelCollection& Levels, const String& StyleNameForAdding,
                                      bool AddIfNotFound)
{
  for (int i = 0; i < Count(); ++i)
    if (Items(i).Levels().IsSimpleEqual(Levels)) return i;
  if (!AddIfNotFound) return -1;
  TRVListInfo& added = Add();
  added.Standard = false;
  added.StyleName = StyleNameForAdding;
  added.OneLevelPreview = true;
  added.SetLevels(Levels);
  return Count() - 1;
}

void TRVListInfos::SaveCSSToStream(std::string* Out, TRVHTMLListCSSList& Bullets, TRVSaveCSSOptions Options,
                                   TRVHTMLEncoding Encoding, std::string_view Title, std::string_view Scope) const
{
  // One counter runs through all the lists, which keeps the class numbers unique in the style
  // sheet.
  int index = 0;
  for (int i = 0; i < Count(); ++i)
    Items(i).SaveCSSToStream(Out, Bullets, Options, Encoding, index, Title, rvbdUnspecified, Scope);
  // Written even when there are no lists or no new rules, as long as there is an output string.
  if (Out) *Out += ScopedSelectors(Scope, "li.noindent") + " { margin-left: 0; padding-left: 0; }\r\n";
}

void TRVListInfos::SaveToINI(TRVIniFile& Ini, const String& Sec) const
{
  Ini.WriteInteger(Sec, u"ListCount", Count());
  for (int i = 0; i < Count(); ++i) {
    const TRVListInfo& list = Items(i);
    // The prefix holds a %s and the list number, and a level adds its own: the second level of the
    // first list uses "List0Lvl%s1". LoadFromINI must build the same strings to find the keys.
    list.SaveToINI(Ini, Sec, u"List%s" + Num(i));
    for (int j = 0; j < list.Levels().Count(); ++j)
      list.Levels().Items(j).SaveToINI(Ini, Sec, u"List" + Num(i) + u"Lvl%s" + Num(j));
  }
}

void TRVListInfos::LoadFromINI(const TRVIniFile& Ini, const String& Sec)
{
  // Loading replaces the present list styles; a file without ListCount leaves the collection
  // empty.
  Clear();
  // A negative count becomes 0 and a huge one is cut to MaxIniStyles, so a damaged number cannot
  // make the loop add styles without end.
  const int count = std::clamp(Ini.ReadInteger(Sec, u"ListCount", 0), 0, MaxIniStyles);
  for (int i = 0; i < count; ++i) {
    TRVListInfo& list = Add();
    list.LoadFromINI(Ini, Sec, u"List%s" + Num(i));
    // Each level is a few keys: a settings file's size bounds its levels.
    const int levels = std::clamp(Ini.ReadInteger(Sec, RVKey(u"List%s" + Num(i), u"LevelsCount"), 0), 0, 256);
    // A level whose keys are missing is still added, with the default values, so the level count
    // of the file is kept up to the limit above.
    for (int j = 0; j < levels; ++j)
      list.Levels().Add().LoadFromINI(Ini, Sec, u"List" + Num(i) + u"Lvl%s" + Num(j));
  }
}

}  // namespace richtext
