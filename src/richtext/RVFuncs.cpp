/*
 * Turns colours, numbers, paths, lengths and text into the forms that HTML, RTF, DOCX and URLs
 * need, and decodes some of them back. The functions keep no state; they return new strings or
 * append to one the caller passes in. Text on its way to XML is masked for characters XML forbids,
 * converted to UTF-8 and then escaped, with separate variants for element content and quoted
 * attributes. The OOXML builders join such pieces into markup, and several take their arguments as
 * already escaped. Unit conversions go through units per inch and share one saturating rounding
 * step.
 */
#include "richtext/RVFuncs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "Common/xUnicode.h"
#include "richtext/RVStyle.h"

namespace richtext {

namespace {

// Digits and the minus sign are ASCII, so each char widens directly to one UTF-16 unit.
String Decimal(int N)
{
  const std::string s = std::to_string(N);
  return String(s.begin(), s.end());
}

// Both slashes separate. The parts are views into Path, which must outlive them. A closing
// separator yields an empty last part, and an empty path yields one empty part.
std::vector<StringView> SplitPath(StringView Path)
{
  std::vector<StringView> parts;
  std::size_t start = 0;
  // Running one step past the end lets the last part be pushed by the same branch as the others.
  for (std::size_t i = 0; i <= Path.size(); ++i)
    if (i == Path.size() || Path[i] == u'/' || Path[i] == u'\\') {
      parts.push_back(Path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace

// No colour gives an empty string rather than a value. Red sits in the lowest byte, so 0x112233 is
// written as #332211.
std::string ColorToHtmlAttr(TColor Color, bool Quoted)
{
  if (Color == clNone) return std::string();
  const TColor rgb = ColorToRGB(Color);
  char buf[16];
  std::snprintf(buf, sizeof buf, Quoted ? "\"#%.2x%.2x%.2x\"" : "#%.2x%.2x%.2x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

// System colours become CSS keywords, so the page follows the reader's own colour scheme; the rest
// are written as hex. Handling clNone here matters, since ColorToHtmlAttr would return an empty
// string for it.
std::string ColorToCSSColor(TColor Color)
{
  switch (Color) {
    case clBtnFace: return "buttonface";
    case clWindow: return "canvas";
    case clWindowText: return "canvastext";
    case clHighlight: return "highlight";
    case clHighlightText: return "highlighttext";
    case clGrayText: return "graytext";
    case clBtnText: return "buttontext";
    case clNone: return "transparent";
    default: return ColorToHtmlAttr(Color, false);
  }
}

// With AutoForDefault off, clNone is also passed to ColorToRGB, so a caller for whom "no colour"
// has a meaning must test for it first, as WriteOOXMLDrawing does.
std::string ColorToHexOrAuto(TColor Color, bool AutoForDefault)
{
  if (AutoForDefault && (Color == clWindowText || Color == clNone)) return "auto";
  const TColor rgb = ColorToRGB(Color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.2X%.2X%.2X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

// From "C:\Docs\Site\" to "C:\Docs\Img\a.png" the common parts are "C:" and "Docs"; one remaining
// base folder gives one "../", and the result is "../Img/a.png". Parts compare without regard to
// ASCII case, and the result uses forward slashes.
String MakeRelativePath(StringView BaseFolder, StringView Location)
{
  // A location with a question mark is returned unchanged instead of being split as a path.
  if (Location.find(u'?') != StringView::npos) return String(Location);
  std::vector<StringView> base = SplitPath(BaseFolder), target = SplitPath(Location);
  if (!base.empty() && base.back().empty()) base.pop_back();  // the folder's closing separator
  // Without a shared first part, such as the same drive, no relative path exists, and a location
  // of a single part has no folder to compare.
  if (base.empty() || target.size() < 2 || !qvx::SameTextAscii(base[0], target[0])) return String(Location);
  // The last part of the target is the file name and is never matched as a folder, so at least
  // that name remains in the result.
  std::size_t common = 0;
  while (common < base.size() && common + 1 < target.size() && qvx::SameTextAscii(base[common], target[common])) ++common;
  String result;
  for (std::size_t i = common; i < base.size(); ++i) result += u"../";
  for (std::size_t i = common; i < target.size(); ++i) {
    result += target[i];
    if (i + 1 < target.size()) result += u'/';
  }
  return result;
}

// Numbers outside 1 to 3999 fall back to decimal. 1994 takes M, CM, XC and IV in turn and gives
// MCMXCIV.
String IntToRoman(int N)
{
  if (N < 1 || N > 3999) return Decimal(N);
  // The values must descend and include the subtractive pairs: the loop takes the largest one that
  // fits, and without 900 it would write DCCCC.
  static constexpr std::pair<int, const char16_t*> kTable[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"},
                                                              {100, u"C"},  {90, u"XC"},  {50, u"L"},  {40, u"XL"},
                                                              {10, u"X"},   {9, u"IX"},   {5, u"V"},   {4, u"IV"},
                                                              {1, u"I"}};
  String result;
  for (const auto& [value, letters] : kTable)
    while (N >= value) {
      result += letters;
      N -= value;
    }
  return result;
}

String IntToLetters(int N)
{
  if (N <= 0) return Decimal(N);
  String result;
  // There is no zero digit, hence the N - 1. For 28 the remainder of 27 gives B and 27 / 26 leaves
  // 1, which gives A in front: "AB". 26 gives Z and stops.
  for (; N > 0; N = (N - 1) / 26) result.insert(result.begin(), static_cast<char16_t>(u'A' + (N - 1) % 26));
  return result;
}

// ---------------------------------------------------------------- escaping

namespace {

// One entity per character of a fixed set, everything else as it is.
template <class Str, class View>
Str ReplaceEach(View Text, const auto& Entity)
{
  Str out;
  // Only a lower bound, as entities are longer than the characters they replace.
  out.reserve(Text.size());
  for (auto ch : Text) {
    // A null result means that the character is copied as it is.
    const char* e = Entity(ch);
    if (e)
      for (const char* p = e; *p; ++p) out.push_back(static_cast<typename Str::value_type>(*p));
    else
      out.push_back(ch);
  }
  return out;
}

// Quotes need escaping only inside attribute values, so callers writing element content pass
// false.
const char* XmlEntity(char32_t Ch, bool Quotes)
{
  switch (Ch) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return Quotes ? "&quot;" : nullptr;
    case '\'': return Quotes ? "&apos;" : nullptr;
    default: return nullptr;
  }
}

// Replaces one unit by one, so the length and all positions stay the same. Tabs always survive,
// line breaks only on request, and surrogates are not examined.
String MaskInvalid(StringView Text, bool KeepBreaks)
{
  String out(Text);
  for (char16_t& ch : out) {
    const bool kept = ch == u'\t' || (KeepBreaks && (ch == u'\n' || ch == u'\r'));
    if ((ch < 32 && !kept) || ch == 0xFFFE || ch == 0xFFFF) ch = u'?';
  }
  return out;
}

}  // namespace

String MaskXmlInvalidChars(StringView Text) { return MaskInvalid(Text, false); }
String MaskXmlInvalidCharsKeepBreaks(StringView Text) { return MaskInvalid(Text, true); }

// Works byte by byte on UTF-8 too, since the bytes of multibyte characters are all above 127 and
// match no entity. Control characters are not masked here, so callers do that beforehand.
std::string XmlEscapeAnsi(std::string_view Text, bool Quotes, bool MaskTabs)
{
  return ReplaceEach<std::string>(Text, [&](char ch) -> const char* {
    if (MaskTabs && ch == '\t') return "?";
    // Without the cast, a signed char above 127 would be sign-extended into a huge code.
    return XmlEntity(static_cast<unsigned char>(ch), Quotes);
  });
}

String XmlEscapeUnicode(StringView Text)
{
  return MaskXmlInvalidChars(ReplaceEach<String>(Text, [](char16_t ch) { return XmlEntity(ch, true); }));
}

String HtmlEscapeUnicode(StringView Text)
{
  String out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char* e = XmlEntity(Text[i], true);
    // HTML collapses runs of spaces, so each pair becomes a non-breaking space and a plain one,
    // which still allows a line break: "a  b" gives "a&nbsp; b".
    if (!e && Text[i] == u' ' && i + 1 < Text.size() && Text[i + 1] == u' ') {
      e = "&nbsp; ";
      // Skips the second space of the pair, which the entity text already contains.
      ++i;
    }
    if (e)
      for (const char* p = e; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    else
      out.push_back(Text[i]);
  }
  return MaskXmlInvalidChars(out);
}

String GetHintAttribute(TRVSaveFormat SaveFormat, StringView Hint)
{
  if (Hint.empty()) return String();
  switch (SaveFormat) {
    case rvsfHTML: return u"title=\"" + HtmlEscapeUnicode(Hint) + u"\"";
    // The hint becomes the quoted argument of the \o field switch, so a double quote inside would
    // end it early; it is turned into an apostrophe.
    case rvsfRTF: {
      String hint(Hint);
      for (char16_t& ch : hint)
        if (ch == u'"') ch = u'\'';
      return u"\\o \"" + hint + u"\"";
    }
    case rvsfDocX: return u"w:tooltip=\"" + XmlEscapeUnicode(Hint) + u"\"";
    default: return String(Hint);
  }
}

std::string EncodeXmlUtf8Text(StringView Text)
{
  // Masking has to come before the conversion, because it tests UTF-16 units such as 0xFFFE.
  // Quotes stay, so the result suits element content but not attributes.
  return XmlEscapeAnsi(qvx::StringToUtf8(MaskXmlInvalidChars(Text)), false, false);
}

std::string EncodeXmlUtf8KeepBreaks(StringView Text)
{
  return XmlEscapeAnsi(qvx::StringToUtf8(MaskXmlInvalidCharsKeepBreaks(Text)), false, false);
}

// The counterpart of EncodeXmlUtf8Text for attribute values: both kinds of quotes are escaped as
// well.
std::string XmlEscapeAnsiQuoted(StringView Text)
{
  return XmlEscapeAnsi(qvx::StringToUtf8(MaskXmlInvalidChars(Text)), true, false);
}

std::string MaskTabsAnsi(std::string_view Text)
{
  std::string out(Text);
  for (char& ch : out)
    if (ch == '\t') ch = '?';
  return out;
}

std::string EncodeHyperlinkTarget(StringView Target, bool PercentEncoded)
{
  const String escaped = XmlEscapeAttrValue(MaskXmlInvalidChars(Target));
  // A target that is already percent-encoded must keep its escapes: the full encoding would turn
  // "%20" into "%2520", while the spaces-only one leaves the percent sign alone.
  return qvx::StringToUtf8(PercentEncoded ? EncodeURLSpacesOnly(escaped) : EncodeURLSpecialChars(escaped));
}

// ---------------------------------------------------------------- OOXML fragments

std::string OOXMLBoolProp(std::string_view Name, bool Value)
{
  // A bare element means "on" in WordprocessingML. "Off" is written out with the value 0, because
  // leaving the element out would let a style's setting apply.
  return "<w:" + std::string(Name) + (Value ? "/>" : " w:val=\"0\"/>");
}

// Name and Value go in as they are, so text with markup characters must be escaped by the caller.
std::string OOXMLValProp(std::string_view Name, std::string_view Value)
{
  return "<w:" + std::string(Name) + " w:val=\"" + std::string(Value) + "\"/>";
}

std::string OOXMLIntProp(std::string_view Name, int Value) { return OOXMLValProp(Name, std::to_string(Value)); }

std::string OOXMLColorProp(std::string_view Name, TColor Color)
{
  return OOXMLValProp(Name, ColorToHexOrAuto(Color, true));
}

std::string OOXMLFontsProp(StringView FontName)
{
  // The one font is named for all four character ranges, so Latin, complex-script and East Asian
  // text do not fall back to different fonts.
  const std::string n = EncodeXmlUtf8Value(FontName);
  // The space before the w:cs "=" is what our documents have always carried.
  return "<w:rFonts w:ascii=\"" + n + "\" w:hAnsi=\"" + n + "\" w:cs =\"" + n + "\" w:eastAsia=\"" + n + "\"/>";
}

std::string OOXMLTextElement(std::string_view Tag, std::string_view Text)
{
  // XML consumers may drop spaces at the edges of the text unless told to preserve them. The text
  // must already be escaped, and only its first and last characters are looked at.
  const bool preserve = !Text.empty() && (Text.front() == ' ' || Text.back() == ' ');
  std::string out = "<" + std::string(Tag) + (preserve ? " xml:space=\"preserve\"" : "") + ">";
  return out + std::string(Text) + "</" + std::string(Tag) + ">";
}

// Writes one element per UTF-16 unit with its code in four hex digits, so a surrogate pair would
// give two elements. Empty text gives an empty string.
std::string OOXMLSymbolChars(StringView FontName, StringView Text)
{
  const std::string font = EncodeXmlUtf8Value(FontName);
  std::string out;
  char code[8];
  for (char16_t ch : Text) {
    std::snprintf(code, sizeof code, "%.4X", static_cast<unsigned>(ch));
    out += "<w:sym w:font=\"" + font + "\" w:char=\"" + code + "\"/>";
  }
  return out;
}

// Declarations follow the order of Prefixes, separated by single spaces with none at the ends. A
// prefix that is not in the table is passed over.
std::string GetOOXMLNamespaceDecls(const std::vector<std::string_view>& Prefixes)
{
  static constexpr std::pair<std::string_view, std::string_view> kNamespaces[] = {
      {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
      {"dc", "http://purl.org/dc/elements/1.1/"},
      {"m", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
      {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
      {"ve", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
      {"o", "urn:schemas-microsoft-com:office:office"},
      {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
      {"v", "urn:schemas-microsoft-com:vml"},
      {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
      {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
      {"w10", "urn:schemas-microsoft-com:office:word"},
      {"w14", "http://schemas.microsoft.com/office/word/2010/wordml"},
      {"wne", "http://schemas.microsoft.com/office/word/2006/wordml"},
      {"wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"},
      {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"}};
  std::string out;
  for (std::string_view prefix : Prefixes)
    for (const auto& [p, uri] : kNamespaces)
      if (p == prefix) {
        AppendWithSeparator(out, "xmlns:" + std::string(p) + "=\"" + std::string(uri) + "\"", " ");
        break;
      }
  return out;
}

void WriteOOXMLDrawing(std::string& Out, const TRVOOXMLDrawing& D)
{
  // Distances and extents may not be negative in DrawingML, so values below zero are written as 0.
  auto u = [](int v) { return std::to_string(std::max(v, 0)); };
  // An empty value drops the attribute altogether instead of writing an empty one.
  auto attr = [](const char* name, const std::string& value) {
    return value.empty() ? std::string() : std::string(" ") + name + "=\"" + value + "\"";
  };
  const std::string title = attr("title", XmlEscapeAnsiQuoted(D.AltText));
  const std::string fill = D.BackgroundColor == clNone ? std::string()
      : "<a:solidFill><a:srgbClr val=\"" + ColorToHexOrAuto(D.BackgroundColor, false) + "\"/></a:solidFill>";
  const std::string bw = std::to_string(D.BorderWidth);
  // Vertical spacing serves top and bottom, horizontal spacing left and right; both the inline and
  // the anchored form carry it.
  const std::string dist = "distT=\"" + u(D.VSpacing) + "\" distB=\"" + u(D.VSpacing) + "\" distL=\"" + u(D.HSpacing) +
                           "\" distR=\"" + u(D.HSpacing) + "\"";
  const std::string extent = "<wp:extent cx=\"" + u(D.Width) + "\" cy=\"" + u(D.Height) +
                             "\"/><wp:effectExtent l=\"" + bw + "\" t=\"" + bw + "\" r=\"" + bw + "\" b=\"" + bw + "\"/>";
  // Only pictures aligned left or right float, as anchors; all other alignments stay in the line
  // of text as inline drawings.
  const bool floating = D.VAlign == rvvaLeft || D.VAlign == rvvaRight;
  std::string open, close;
  if (floating) {
    const char* side = D.VAlign == rvvaLeft ? "left" : "right";
    // Text wraps on the side opposite the picture: a picture at the left has its text at the
    // right.
    const char* wrap = D.VAlign == rvvaLeft ? "right" : "left";
    open = "<wp:anchor " + dist +
           " behindDoc=\"0\" locked=\"0\" simplePos=\"0\" layoutInCell=\"1\" allowOverlap=\"0\" relativeHeight=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:align>" + std::string(side) +
           "</wp:align></wp:positionH><wp:positionV relativeFrom=\"line\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionV>" + extent + "<wp:wrapSquare wrapText=\"" + wrap + "\"/>";
    close = "</wp:anchor>";
  } else {
    open = "<wp:inline " + dist + ">" + extent;
    close = "</wp:inline>";
  }
  // For an SVG picture the same relation serves both the plain blip and the SVG extension; other
  // pictures need only the plain one.
  const std::string blip = D.SVG
      ? "<a:blip r:embed=\"" + D.RelationId + "\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\">"
        "<a14:useLocalDpi xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"0\"/></a:ext>"
        "<a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
        "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"" + D.RelationId +
        "\"/></a:ext></a:extLst></a:blip>"
      : "<a:blip r:embed=\"" + D.RelationId + "\" cstate=\"print\"/>";
  const std::string dml = "http://schemas.openxmlformats.org/drawingml/2006/";
  // The name and alternative text are escaped here, while FileName and RelationId go in unchanged
  // and must already be fit for an attribute. The size is repeated inside the picture and has to
  // match the extent written above.
  Out += "<w:drawing>" + open + "<wp:docPr id=\"" + std::to_string(D.DrawingId) + "\" name=\"" +
         XmlEscapeAnsiQuoted(D.Name) + "\" " + title + "/><wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"" + dml +
         "main\" noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic xmlns:a=\"" + dml +
         "main\"><a:graphicData uri=\"" + dml + "picture\"><pic:pic xmlns:pic=\"" + dml +
         "picture\"><pic:nvPicPr><pic:cNvPr id=\"0\"" + attr("name", D.FileName) +
         "/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>" + blip +
         "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
         u(D.Width) + "\" cy=\"" + u(D.Height) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + fill +
         "</pic:spPr></pic:pic></a:graphicData></a:graphic>" + close + "</w:drawing>";
}

// ---------------------------------------------------------------- URLs and text

namespace {

// Writes two hex digits per character, which is enough because the sets passed in hold only ASCII:
// a space becomes "%20".
String PercentEncodeSome(StringView URL, StringView Set)
{
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String out;
  out.reserve(URL.size());
  for (char16_t ch : URL) {
    if (Set.find(ch) == StringView::npos) {
      out.push_back(ch);
      continue;
    }
    out += u'%';
    out += kHex[(ch >> 4) & 15];
    out += kHex[ch & 15];
  }
  return out;
}

}  // namespace

String EncodeURLSpecialChars(StringView URL)
{
  // A data URL carries its content in the address, and base64 uses "+" as a digit, so it is left
  // as it is.
  if (URL.starts_with(u"data:")) return String(URL);
  // The percent sign and the plus are encoded because PercentDecodeURL gives both a meaning:
  // "a+b%" becomes "a%2Bb%25" and decodes back to the same text.
  return PercentEncodeSome(URL, u"\n\r \"%+");
}

String EncodeURLSpacesOnly(StringView URL) { return PercentEncodeSome(URL, u"\n\r "); }

String PercentDecodeURL(StringView URL, bool AllowCRLF)
{
  // No complete escape fits in fewer than three characters.
  if (URL.size() < 3) return String(URL);
  String out;
  std::string bytes;  // the run of escapes being collected
  // One character may take several escapes in UTF-8, as in "%D0%96", so neighbouring bytes are
  // collected and converted together; one at a time they would not be valid text.
  auto flush = [&] {
    if (bytes.empty()) return;
    for (char16_t ch : qvx::Utf8ToString(bytes)) {
      // Unless allowed, decoded line breaks go back to their escaped form, so an escape cannot
      // introduce a break into the result.
      if (!AllowCRLF && (ch == u'\r' || ch == u'\n'))
        out += ch == u'\r' ? u"%0D" : u"%0A";
      else
        out += ch;
    }
    bytes.clear();
  };
  for (std::size_t i = 0; i < URL.size(); ++i) {
    // A percent sign without two hex digits after it is no escape and is copied as an ordinary
    // character.
    if (URL[i] == u'%' && i + 2 < URL.size() && IsHexDigit(URL[i + 1]) && IsHexDigit(URL[i + 2])) {
      bytes.push_back(static_cast<char>(HexDigitValue(URL[i + 1]) * 16 + HexDigitValue(URL[i + 2])));
      i += 2;
      continue;
    }
    // The collected bytes come before this character and must be written out first to keep the
    // order.
    flush();
    out += URL[i] == u'+' ? u' ' : URL[i];
  }
  // Writes a run of escapes that reaches the end of the URL, with no character after it to trigger
  // the flush.
  flush();
  return out;
}

String FileURLToPath(StringView URL)
{
  if (URL.size() < 5 || !qvx::SameTextAscii(URL.substr(0, 5), u"file:")) return String(URL);
  StringView rest = URL.substr(5);
  while (!rest.empty() && (rest.front() == u'\\' || rest.front() == u'/')) rest.remove_prefix(1);
  String out(rest);
  for (char16_t& ch : out)
    if (ch == u'/') ch = u'\\';
  return out;
}

String ReplaceTabsWithSpaces(StringView Text, int N)
{
  // A negative N counts as 0, which removes the tabs; without the limit the cast would ask for an
  // enormous string.
  const String spaces(static_cast<std::size_t>(std::max(N, 0)), u' ');
  String out;
  out.reserve(Text.size());
  for (char16_t ch : Text) {
    if (ch == u'\t')
      out += spaces;
    else
      out += ch;
  }
  return out;
}

String ReplaceCharsInSet(StringView Text, char16_t Ch, StringView Set)
{
  String out(Text);
  for (char16_t& c : out)
    if (Set.find(c) != StringView::npos) c = Ch;
  return out;
}

// The separator appears only between two nonempty pieces, so callers can append optional parts
// without testing them.
void AppendWithSeparator(std::string& S, std::string_view Part, std::string_view Sep)
{
  if (S.empty())
    S = Part;
  else if (!Part.empty())
    (S += Sep) += Part;
}

void AppendWithSeparatorW(String& S, StringView Part, StringView Sep)
{
  if (S.empty())
    S = Part;
  else if (!Part.empty())
    (S += Sep) += Part;
}

// Windows marks the vertical variant of a font with a leading "@". An empty name gives false.
bool IsHorizontalFontName(StringView Name) { return !Name.empty() && Name.front() != u'@'; }

// ---------------------------------------------------------------- numbers and units

String GreekLetterByIndex(int I)
{
  if (I >= 0 && I <= 16) return String(1, static_cast<char16_t>(0x03B1 + I));
  // The offset grows by one to skip U+03C2, the final sigma: index 16 is rho at U+03C1 and index
  // 17 is sigma at U+03C3. Index 23 ends at omega.
  if (I >= 17 && I <= 23) return String(1, static_cast<char16_t>(0x03B2 + I));
  return u"?";
}

String IntToGreek(int N)
{
  if (N <= 0) return Decimal(N);
  String result;
  // Counts as IntToLetters does, with 24 letters: 24 gives omega, and 25 gives alpha twice.
  for (; N > 0; N = (N - 1) / 24) result.insert(0, GreekLetterByIndex((N - 1) % 24));
  return result;
}

namespace {

// Half to even, saturated to the 32-bit range; a zero divisor gives 0.
int RoundToInt(long double Value)
{
  // Callers divide by units per inch, and a zero there yields an infinity or NaN, which ends here
  // as 0.
  if (!std::isfinite(Value)) return 0;
  const long double r = std::nearbyint(Value);
  // The limits are tested before the cast, because converting a floating-point value outside the
  // int range is undefined.
  if (r >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace

int UnitsToTwips(TRVUnits Units, int PixelsPerInch, long double Value)
{
  // An inch has 1440 twips, so half an inch in any unit gives 720.
  return RoundToInt(Value * 1440 / GetUnitsPerInch(Units, PixelsPerInch));
}

// Returns the unrounded value, so the caller decides on precision.
long double TwipsToUnits(int Value, TRVUnits Units, int PixelsPerInch)
{
  return GetUnitsPerInch(Units, PixelsPerInch) * Value / 1440;
}

int UnitsToEMU(TRVUnits Units, int PixelsPerInch, long double Value)
{
  // An inch has 914400 EMU, so an int holds only about 2348 inches; longer values saturate.
  return RoundToInt(Value * 914400 / GetUnitsPerInch(Units, PixelsPerInch));
}

long double UnitsToUnits(long double Value, TRVUnits From, TRVUnits To, int PixelsPerInch)
{
  // Goes through inches without rounding. Unlike the integer conversions, it has no guard for a
  // zero number of units per inch.
  return Value * GetUnitsPerInch(To, PixelsPerInch) / GetUnitsPerInch(From, PixelsPerInch);
}

int UnitsToPixelsAt(TRVUnits Units, int PixelsPerInch, long double Value)
{
  return RoundToInt(Value * PixelsPerInch / GetUnitsPerInch(Units, PixelsPerInch));
}

int ScaleByTwoThirds(int A)
{
  if (A % 3 == 0) return A / 3 * 2;
  // The result is two thirds rounded to the nearest integer. For 7, up is 3 and the result 5
  // (4.67); for 8 it is also 5 (5.33); for -7, up is -2 and the result -5.
  const long long up = A / 3 + (A % 3 > 0 ? 1 : 0);  // rounded up, also for negative A
  return static_cast<int>(2 * up - 1);
}

int UnderlineWidthForFontHeight(int H)
{
  // Widened first, since the absolute value of the lowest int does not fit an int. The sign of the
  // height does not matter.
  const long long h = std::llabs(static_cast<long long>(H));
  // The width grows by one for every 15 units of height: 22 gives 1, 23 to 37 give 2, and 38 gives
  // 3.
  return h < 23 ? 1 : static_cast<int>((h - 23) / 15 + 2);
}

void SplitLinkTarget(String& Target, String& Anchor)
{
  Anchor.clear();
  // A leading "#" means a link within the document: all the rest is the anchor and no target
  // remains.
  if (!Target.empty() && Target[0] == u'#') {
    Anchor = Target.substr(1);
    Target.clear();
    return;
  }
  std::size_t segment = 0;
  for (std::size_t hash = Target.find(u'#'); hash != String::npos; hash = Target.find(u'#', hash + 1)) {
    // A "#" starts the anchor only if a dot precedes it in the current segment, so that one in a
    // folder name is passed over: "C#/a.htm#x" gives "C#/a.htm" and "x". If no "#" qualifies, the
    // target stays whole and the anchor empty.
    if (Target.find(u'.', segment) < hash) {
      Anchor = Target.substr(hash + 1);
      Target.resize(hash);
      return;
    }
    // The next search for a dot starts after this "#", so each segment is judged by its own
    // characters.
    segment = hash + 1;
  }
}

}  // namespace richtext
