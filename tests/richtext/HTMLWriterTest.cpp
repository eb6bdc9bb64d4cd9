// The HTML writer: CSS of text and paragraph styles, the page of a document,
// pictures, and the road from native RTF bodies.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "Common/xBase64.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "html/image/htImage.h"
#include "richtext/RVDocParams.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVNote.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRtfBody.h"
#include "richtext/RVStyle.h"
#include "richtext/RichTextUnits.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// With nullptr as the second argument a default font lists all its declarations, as TextStyleCSS
// expects. The last argument, a space, stands between declarations, so expected strings fit on one
// line.
std::string FontCSS(const TFontInfo& Font)
{
  std::string css;
  Font.SaveCSSToStream(css, nullptr, false, false, rvhtmleUTF8, " ");
  return css;
}

// IgnoreStartIndents is passed straight on. ParagraphStyleCSS shows its effect: text-indent and
// the left margin drop out while the left padding stays.
std::string ParaCSS(const TParaInfo& Para, bool IgnoreStartIndents = false)
{
  std::string css;
  Para.SaveCSSToStream(css, nullptr, false, false, IgnoreStartIndents, rvbdUnspecified, " ");
  return css;
}

// The body of the page of the document: what lies between the body tags.
std::string Page(TTestDocument& Doc, TRVSaveOptions Options = rvsoUTF8 | rvsoInlineCSS)
{
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(Options);
  qvx::TMemoryStream out;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
  // compile in a function that returns a string. After a failure the caller still gets whatever
  // was written.
  EXPECT_TRUE(SaveHTMLToStreamEx(Doc.Data, out, clWindow, saving, rvhtmlspMiddle));
  return out.Data();
}

// A PNG header of a W x H picture (recognised and sized, never decoded here).
std::unique_ptr<TRVGraphic> PngHeader(int W, int H)
{
  // The length is given because the literal holds zero bytes, at which a plain const char*
  // constructor would stop. The 16 bytes are the 8 of the PNG signature, 4 of chunk length and 4
  // of chunk name.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores sizes as four bytes, highest first, so a width of 16 is pushed as 00 00 00 10.
  // Width has to come before height.
  for (int v : {W, H})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift & 0xFF));
  // Five bytes finish the header fields, again with an explicit length because of the zeros. The
  // 20 zero bytes after them only fill the place of a checksum and later chunks.
  bytes += std::string("\x08\x02\0\0\0", 5) + std::string(20, '\0');
  return LoadGraphicFromData(bytes);
}

const char* const kNativeRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
    "{\\colortbl;\\red255\\green0\\blue0;}"
    "\\pard\\qc\\f1\\fs32 Heading\\par"
    "\\pard\\f0\\fs20 plain {\\b bold} {\\i italic} {\\cf1 red}\\par"
    "{\\field{\\*\\fldinst HYPERLINK \"https://example.com/a b\"}{\\fldrslt link}}\\par "
    "caf\\'e9 \\u26085?\\par"
    "{\\pict\\pngblip\\picw2\\pich2 89504e470d0a1a0a0000000d494844520000000200000002080200000000000000000000"
    "0000000000000000000000}\\par}";

}  // namespace

namespace {

// Name is relative to the folder in QVX_FIXTURES. The whole file comes back as raw bytes in a
// string, zero bytes included.
std::string Fixture(const char* Name)
{
  return qvx::TFileStream(qvx::Utf8ToString(std::string(QVX_FIXTURES) + "/" + Name), qvx::fmOpenRead).ReadRest();
}

// The bytes of the page's first picture of that MIME type in a data URI (empty: none).
std::string DataUriBytes(const std::string& Page, const std::string& Mime)
{
  // The space after the comma is part of the text searched for. If the writer stopped putting it
  // there, this would find nothing and every caller would get an empty string.
  const std::string source = "src=\"data:" + Mime + ";base64, ";
  const std::size_t at = Page.find(source);
  if (at == std::string::npos) return {};
  const std::size_t start = at + source.size();
  // The Base64 text runs from start to the quote that closes the src attribute, so only the first
  // matching picture is decoded.
  return qvx::DecodeBase64(Page.substr(start, Page.find('"', start) - start));
}

// The page of RTF read as a message body is read, written with Options by
// the CSS writer or the simplified one.
std::string PageOfRtf(const std::string& Rtf, TRVSaveOptions Options, bool Simplified = false)
{
  // A fresh document for each call keeps styles added by one body out of the next, so two calls
  // with the same RTF can be compared.
  TTestDocument doc;
  TRVRTFReaderProperties reader(&doc.Data);
  // Text and paragraph styles that the RTF needs and the document lacks are added to it. The
  // formats of the body therefore end up as styles, which the writer then turns into CSS or tags.
  reader.SetTextStyleMode(rvrsAddIfNeeded);
  reader.SetParaStyleMode(rvrsAddIfNeeded);
  // The reader's settings have to be attached before LoadRTFFromStream runs, since the load is
  // given nothing but the stream.
  doc.Owner.RTFProperties = &reader;
  qvx::TMemoryStream input{Rtf};
  EXPECT_TRUE(doc.Data.LoadRTFFromStream(input));
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(Options);
  qvx::TMemoryStream out;
  // The conditional picks one of two functions and calls it, which compiles only while both have
  // the same signature. rvhtmlspComplete asks for the whole page with its head, where ClassRules
  // looks for the style sheet.
  EXPECT_TRUE((Simplified ? SaveHTMLToStream : SaveHTMLToStreamEx)(doc.Data, out, clWindow, saving, rvhtmlspComplete));
  return out.Data();
}

// Strips spaces, CR and LF from both ends, but not tabs. Text of nothing else gives an empty
// string. The result is a copy, so it may outlive the view passed in.
std::string Trimmed(std::string_view Text)
{
  const std::size_t first = Text.find_first_not_of(" \r\n");
  if (first == std::string_view::npos) return {};
  return std::string(Text.substr(first, Text.find_last_not_of(" \r\n") - first + 1));
}

// Declarations as a page applies them: in order, one space apart, without a
// transparent background (what an element has unless told otherwise).
std::string Declarations(std::string_view CSS)
{
  // Splits at semicolons and rebuilds the list. For example "color: red;\r\n background-color:
  // transparent;; top: 0" becomes "color: red; top: 0;". Empty pieces vanish, and a last
  // declaration without its semicolon gains one, so differently laid out CSS compares equal.
  std::string out;
  std::size_t from = 0;
  while (from < CSS.size()) {
    std::size_t end = CSS.find(';', from);
    if (end == std::string_view::npos) end = CSS.size();
    const std::string one = Trimmed(CSS.substr(from, end - from));
    if (!one.empty() && one != "background-color: transparent") out += (out.empty() ? "" : " ") + one + ";";
    // When no semicolon was left, end is the size of the text, so from lands past it and the loop
    // stops.
    from = end + 1;
  }
  return out;
}

// The declarations of each class of the page's style sheet.
std::map<std::string, std::string> ClassRules(const std::string& Page)
{
  std::map<std::string, std::string> rules;
  const std::size_t start = Page.find("<style type=\"text/css\">"), end = Page.find("</style>");
  // 23 is the length of the opening style tag. A page without a style sheet, such as one with
  // inline CSS, gives an empty sheet and so an empty map.
  std::string sheet = start == std::string::npos ? std::string() : Page.substr(start + 23, end - start - 23);
  // Comments go first: they stand between rules, and their text would otherwise be taken as part
  // of the next rule's selectors.
  for (std::size_t at = sheet.find("/*"); at != std::string::npos; at = sheet.find("/*"))
    sheet.erase(at, sheet.find("*/", at) + 2 - at);
  std::size_t from = 0;
  // Each turn handles one rule. Selectors run from the end of the previous rule to the opening
  // brace, declarations from there to the closing one.
  for (std::size_t open = sheet.find('{'); open != std::string::npos; open = sheet.find('{', from)) {
    const std::size_t close = sheet.find('}', open);
    const std::string body = Declarations(std::string_view(sheet).substr(open + 1, close - open - 1));
    std::string selectors = sheet.substr(from, open - from);
    // Walks the comma-separated selectors, all of which get the same declarations. The last one
    // has no comma after it, which sets comma to npos and ends the loop.
    for (std::size_t comma = 0; comma != std::string::npos;) {
      const std::size_t next = selectors.find(',', comma);
      std::string selector = Trimmed(selectors.substr(comma, next == std::string::npos ? next : next - comma));
      const std::size_t dot = selector.find('.');
      // The key is what follows the dot: "span.rvts0" is stored as "rvts0", and a prefix such as
      // "#id span." is dropped with it. Selectors without a class are skipped, and so are those
      // with a colon, whose declarations hold only in a state such as hover. A later rule for the
      // same class replaces the earlier one.
      if (dot != std::string::npos && selector.find(':') == std::string::npos) rules[selector.substr(dot + 1)] = body;
      comma = next == std::string::npos ? next : next + 1;
    }
    from = close + 1;
  }
  return rules;
}

// The body of the page, each class attribute replaced by a style attribute of
// its rule's declarations followed by the element's own, and every style
// attribute in the form of Declarations.
std::string StylesApplied(const std::string& Page)
{
  // Rewrites a page tag by tag so that a page with classes and one with inline CSS end up in the
  // same form and can be compared as strings or searched for declarations.
  const std::map<std::string, std::string> rules = ClassRules(Page);
  // Skips to the end of the opening body tag, whatever attributes it has, so the CSS of the body
  // itself is not in the result.
  std::string body = Page.substr(Page.find('>', Page.find("<body")) + 1);
  std::string out;
  std::size_t from = 0;
  for (std::size_t tag = body.find('<'); tag != std::string::npos; tag = body.find('<', from)) {
    const std::size_t end = body.find('>', tag);
    out += body.substr(from, tag - from);
    // The element is held without its closing bracket, which is put back at the end. Closing tags
    // have neither attribute and pass through unchanged.
    std::string element = body.substr(tag, end - tag);
    std::string css;
    if (const std::size_t at = element.find(" class="); at != std::string::npos) {
      // The class value may be written with or without quotes. Without them it ends at the next
      // space or, if there is none, at the end of the element, which is what std::min makes of
      // npos.
      const bool quoted = element[at + 7] == '"';
      const std::size_t value = at + 7 + (quoted ? 1 : 0);
      const std::size_t stop = std::min(element.find(quoted ? '"' : ' ', value), element.size());
      const std::string name = element.substr(value, stop - value);
      element.erase(at, stop + (quoted ? 1 : 0) - at);
      const auto rule = rules.find(name);
      // A class without a rule becomes a made-up declaration naming it, so the comparison fails
      // and the output shows which class was missing.
      css = rule == rules.end() ? "unknown-class: " + name : rule->second;
    }
    if (const std::size_t at = element.find(" style=\""); at != std::string::npos) {
      const std::size_t stop = element.find('"', at + 8);
      // The element's own declarations are appended after those of its class, the order in which a
      // browser lets them win.
      css += " " + element.substr(at + 8, stop - at - 8);
      element.erase(at, stop + 1 - at);
    }
    // The merged style goes directly after the element's name, wherever class or style stood
    // before. Otherwise two pages with the same CSS could differ merely in the order of
    // attributes.
    const std::size_t name = element.find_first_of(" ", 1);
    // An element whose declarations all fall away gets no style attribute, so a lone transparent
    // background equals no style at all.
    if (!Declarations(css).empty())
      element.insert(name == std::string::npos ? element.size() : name, " style=\"" + Declarations(css) + "\"");
    out += element + ">";
    from = end + 1;
  }
  // Whatever follows the last tag is copied as it is.
  return out + body.substr(from);
}

}  // namespace

TEST(HTMLWriter, TextStyleCSS)
{
  EXPECT_EQ(FontCSS(TFontInfo()),
            "font-size: 10pt; font-family: 'Arial', 'Helvetica', sans-serif; font-style: normal; "
            "font-weight: normal; color: canvastext; background-color: transparent; text-decoration: none;");
  struct TCase {
    int SizeDouble;
    TRVSubSuperScriptType Script;
    const char* Size;
  };
  // SizeDouble is twice the size: 21 gives 10.5pt. A negative value is written in pixels, and -24
  // is 12 points, which at 96 pixels to the inch makes 16px. Superscript text is written at two
  // thirds, so 24 gives 8pt rather than 12.
  for (const TCase& c : {TCase{21, rvsssNormal, "10.5pt"}, TCase{-24, rvsssNormal, "16px"},
                         TCase{24, rvsssSuperScript, "8pt"}}) {
    TFontInfo font;
    font.SizeDouble = c.SizeDouble;
    font.SubSuperScriptType = c.Script;
    EXPECT_EQ(font.GetCSSFontSize(), c.Size) << c.SizeDouble;
  }
  TFontInfo super;
  super.SizeDouble = 24;
  super.SubSuperScriptType = rvsssSuperScript;
  EXPECT_NE(FontCSS(super).find("vertical-align: super;"), std::string::npos);
  TFontInfo doubled;
  doubled.Style = fsUnderline;
  doubled.UnderlineType = rvutDouble;
  // A double underline is drawn as a bottom border. text-decoration has to be none beside it, or a
  // plain underline would appear as well.
  EXPECT_NE(FontCSS(doubled).find("text-decoration: none; border-bottom: double;"), std::string::npos);
}

TEST(HTMLWriter, HostileFontNamesStayInsideTheirCSSString)
{
  TFontInfo font;
  font.FontName = u"x\" onmouseover=\"y'";
  const std::string css = FontCSS(font);
  // The CSS ends up inside a style attribute delimited by double quotes, so a double quote from
  // the font name would end that attribute early.
  EXPECT_EQ(css.find('"'), std::string::npos) << css;
  // Both kinds of quote become CSS hex escapes. The space after each escape ends it, so that a
  // following hex digit is not read as part of it. That is why two spaces precede onmouseover: one
  // closes the escape, the other belongs to the name.
  EXPECT_NE(css.find("font-family: 'x\\22  onmouseover=\\22 y\\27 ';"), std::string::npos) << css;
}

TEST(HTMLWriter, ParagraphStyleCSS)
{
  TRVStyle style;
  style.SetUnits(rvstuPixels);
  EXPECT_EQ(ParaCSS(style.ParaStyles().Items(0)),
            "text-align: left; text-indent: 0px; padding: 0px 0px 0px 0px; margin: 0px 0px 0px 0px;");
  // This is a reference to the style checked just above, so the default had to be compared before
  // these changes.
  TParaInfo& bordered = style.ParaStyles().Items(0);
  bordered.Border.Style = rvbSingle;
  bordered.Border.Width = 1;
  // All four sides are switched off first and then the top alone is switched on, which gives
  // "none" for the other three.
  bordered.Border.VisibleBorders = TRVBooleanRect(false);
  bordered.Border.VisibleBorders.Top = true;
  bordered.Border.BorderOffsets.Top = 2;
  bordered.SetSpaceBefore(10);
  const std::string css = ParaCSS(bordered);
  EXPECT_NE(css.find("border-width: 1px; border-right: none; border-bottom: none; border-left: none;"),
            std::string::npos) << css;
  // The space before is measured to the outside of the border. Of the 10 pixels, 2 go to the
  // padding and 1 to the border line, which leaves a top margin of 7.
  EXPECT_NE(css.find("padding: 2px 0px 0px 0px; margin: 7px 0px 0px 0px;"), std::string::npos) << css;

  TRVStyle hanging;
  TParaInfo& para = hanging.ParaStyles().Items(0);
  para.FirstIndent = -20;
  para.LeftIndent = 40;
  // The left indent of 40 is split: 20 of padding make room for the first line, which hangs 20 to
  // the left, and the other 20 are margin.
  EXPECT_EQ(ParaCSS(para), "text-align: left; text-indent: -20px; padding: 0px 0px 0px 20px; margin: 0px 0px 0px 20px;");
  // Without the start indents the margins are written side by side-by-side as separate properties,
  // since the short form would also set the left one. The padding stays, so the hanging part still
  // has its room.
  EXPECT_EQ(ParaCSS(para, true),
            "text-align: left; padding: 0px 0px 0px 20px; margin-top: 0px; margin-right: 0px; margin-bottom: 0px;");
}

TEST(HTMLWriter, StyleSheetRules)
{
  TRVStyle style;
  // The new style differs from the default in nothing but being a link, which keeps its rule down
  // to the one declaration checked below.
  style.TextStyles().Add().Jump = true;
  std::string css;
  style.SaveCSSToStream(css, 0, rvhtmleUTF8, " ");
  EXPECT_TRUE(css.starts_with("/* ========== Text Styles ========== */\r\nhr { color: canvastext}\r\n")) << css;
  EXPECT_NE(css.find("body, table, span.rvts0"), std::string::npos) << css;
  EXPECT_NE(css.find("p,ul,ol"), std::string::npos) << css;
  // A link style against the body rule: only what differs, and text-decoration stated.
  const auto link = css.find("a.rvts" + std::to_string(style.TextStyles().Count() - 1));
  ASSERT_NE(link, std::string::npos) << css;
  // The search starts at the link's selector, so an equal block in an earlier rule does not count.
  EXPECT_NE(css.find("{\r\n text-decoration: none;\r\n}", link), std::string::npos) << css;
  std::string own;
  style.SaveCSSToStream(own, rvcssNoDefCSSStyle, rvhtmleUTF8, " ");
  // The line break in front shows that the selector begins its line. Style 0 now has a rule of its
  // own instead of sharing the one for body and table.
  EXPECT_NE(own.find("\r\nspan.rvts0"), std::string::npos) << own;
  EXPECT_NE(own.find("\r\n.rvps0"), std::string::npos) << own;
  EXPECT_EQ(own.find("body, table"), std::string::npos);
  std::string without;
  style.SaveCSSToStream(without, rvcssDefault0Style, rvhtmleUTF8, " ");
  EXPECT_EQ(without.find("rvts0"), std::string::npos);
}

TEST(HTMLWriter, TextRuns)
{
  TTestDocument doc;
  // The count taken before Add is the index the new style will get. The same pattern gives the
  // number of the RTF style below.
  const int html = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Options = rvteoHTMLCode;
  const int rtf = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Options = rvteoRTFCode;
  // Browsers fold neighbouring spaces into one, so the second is expected as a non-breaking space
  // while the first stays ordinary and still lets the line wrap.
  doc.Data.AddNL(u"a  b", 0, 0);
  // An empty paragraph is expected to hold a line break, without which a browser would give it no
  // height.
  doc.Data.AddNL(u"", 0, 0);
  // Text in an rvteoHTMLCode style reaches the page as markup, unescaped. Text in an rvteoRTFCode
  // style is left out of HTML altogether.
  doc.Data.AddNL(u"<b>x</b>", html, 0);
  doc.Data.AddNL(u"hidden", rtf, -1);
  // The second character lies beyond U+FFFF and takes two UTF-16 units. It has to come out as one
  // character: four bytes in UTF-8, or the single reference &#128512; when rvsoUTF8 is not given,
  // not one reference for each half.
  doc.Data.AddNL(u"caf\u00e9 \U0001F600", 0, 0);
  const std::string utf8 = Page(doc);
  EXPECT_NE(utf8.find(">a &nbsp;b</span></p>\r\n"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("<br></span></p>"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("\"><b>x</b></span>"), std::string::npos) << utf8;
  EXPECT_EQ(utf8.find("hidden"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("caf\xC3\xA9 \xF0\x9F\x98\x80"), std::string::npos) << utf8;
  const std::string ansi = Page(doc, rvsoInlineCSS);
  EXPECT_NE(ansi.find("caf&#233; &#128512;"), std::string::npos) << ansi;
}

TEST(HTMLWriter, FontTagsOfOldStyleMarkup)
{
  TRVHTMLSavingData saving;
  TFontInfo normal;
  TFontInfo ts;
  ts.FontName = u"x\" onmouseover=\"y";
  ts.SetSize(13);
  // Colours hold red in the lowest byte, so 0x0000FF is red and is written as #ff0000.
  ts.Color = 0x0000FF;
  ts.Style = fsBold | fsUnderline;
  ts.SubSuperScriptType = rvsssSuperScript;
  // The closing tags mirror the opening ones in reverse order, which keeps the markup nested.
  // Whoever changes the order in OpenFontTag has to change CloseFontTag to match.
  EXPECT_EQ(saving.OpenFontTag(ts, normal, false),
            u"<font size=4 color=\"#ff0000\" face=\"x&quot; onmouseover=&quot;y\"><b><u><sup>");
  EXPECT_EQ(saving.CloseFontTag(ts, normal, false), "</sup></u></b></font>");
  // Relative: only what differs, styles switched both ways.
  normal.Style = fsItalic;
  TFontInfo same;
  same.Style = fsBold;
  same.VShift = -3;
  // The surrounding text is italic and this run is not, so the run first closes the italic tag and
  // CloseFontTag opens it again afterwards. A negative VShift is written as a subscript.
  EXPECT_EQ(saving.OpenFontTag(same, normal, true), u"</i><b><sub>");
  EXPECT_EQ(saving.CloseFontTag(same, normal, true), "</sub></b><i>");
  same.FontName = u"ARIAL";  // names compare without case
  same.SetSize(12);          // HTML size 3 against the normal 2
  EXPECT_EQ(saving.OpenFontTag(same, normal, true), u"<font size=3></i><b><sub>");
  saving.HTMLVersion = rvhtmlvXHTML;
  // XHTML requires quotes around attribute values, while the HTML form leaves the size bare.
  EXPECT_EQ(saving.OpenFontTag(same, normal, true), u"<font size=\"3\"></i><b><sub>");
  // A size between two steps takes the higher one: 9 and 10 points are both 2, and the 13 points
  // used above are 4 because they exceed 12.
  const int sizes[][2] = {{8, 1}, {9, 2}, {10, 2}, {12, 3}, {14, 4}, {18, 5}, {24, 6}, {25, 7}};
  for (const auto& [points, size] : sizes) EXPECT_EQ(HTMLFontSize(points), size) << points;
}

// Progress is told for pages of more than 1000 items, once per percent.
TEST(HTMLWriter, ProgressOfLongPages)
{
  // 1000 is the largest count that stays silent, so the pair tests the limit from both sides.
  for (int items : {1000, 2000}) {
    TTestDocument doc;
    std::vector<std::pair<TRVRTFProgressStage, int>> told;
    doc.Owner.Events.OnProgress = [&](TRVLongOperation Operation, TRVRTFProgressStage Stage, int Percent) {
      EXPECT_EQ(Operation, rvloHTMLWrite);
      told.emplace_back(Stage, Percent);
    };
    for (int i = 0; i < items; ++i) doc.Data.AddNL(u"x", 0, 0);
    // The page itself is not needed; writing it makes the callback fill the list.
    Page(doc);
    if (items == 1000) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    // One call for the start, a hundred for the percents 1 to 100 and one for the end. With 2000
    // items each percent stands for 20 of them.
    ASSERT_EQ(told.size(), 102u);
    EXPECT_EQ(told.front(), std::make_pair(rvprtfprStarting, 0));
    EXPECT_EQ(told[1], std::make_pair(rvprtfprRunning, 1));
    EXPECT_EQ(told[100], std::make_pair(rvprtfprRunning, 100));
    EXPECT_EQ(told.back(), std::make_pair(rvprtfprEnding, 0));
  }
}

TEST(HTMLWriter, LinksAnchorsAndTabs)
{
  TTestDocument doc;
  const int link = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().Jump = true;
  doc.Data.AddCheckpoint();
  doc.Data.AddNL(u"one", 0, 0);
  doc.Data.AddNamedCheckpoint(u"top");
  doc.Data.AddNL(u"two", 0, 0);
  // The name tries to close the attribute and open a tag of its own. It has to arrive in the
  // anchor with its quote and brackets as entities.
  doc.Data.AddCheckpoint(u"\"><b>x");
  doc.Data.AddNL(u"go", link, 0, u"a b\"c");
  doc.Data.AddTab(0, -1);
  const std::string page = Page(doc, rvsoUTF8 | rvsoInlineCSS | rvsoUseCheckpointsNames);
  // The first checkpoint has no name, so its number is used even though names were asked for.
  // Numbers count from 0 over all checkpoints, named or not, which makes the third one "2" when
  // names are off.
  EXPECT_NE(page.find("<a name=\"0\"></a><span"), std::string::npos) << page;
  EXPECT_NE(page.find("<a name=\"top\"></a>"), std::string::npos) << page;
  EXPECT_NE(page.find("<a name=\"&quot;&gt;&lt;b&gt;x\"></a>"), std::string::npos) << page;
  // Two rules apply to a link target: the space is percent-encoded as in a URL, and the quote is
  // escaped as in an HTML attribute.
  EXPECT_NE(page.find("href=\"a%20b&quot;c\">go</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("> &nbsp; &nbsp; &nbsp; &nbsp;</span>"), std::string::npos) << page;
  const std::string numbered = Page(doc);
  EXPECT_NE(numbered.find("<a name=\"2\"></a>"), std::string::npos) << numbered;
  doc.Style.SetSpacesInTab(3);
  // The closing tag is part of the text searched for, so the length of the run is checked too: two
  // pairs of space and non-breaking space here, against four with the default setting.
  EXPECT_NE(Page(doc).find("> &nbsp; &nbsp;</span>"), std::string::npos);
}

TEST(HTMLWriter, Pictures)
{
  InitRichTextUnits();
  TTestDocument doc;
  auto* picture = new TRVGraphicItemInfo(&doc.Data, PngHeader(16, 8));
  // Switching smoothing off is what brings image-rendering : pixelated into the expected style.
  picture->SmoothScaling = false;
  // AddItem takes no paragraph number, unlike AddNL, so the item has to carry it before it is
  // added.
  picture->ParaNo = 0;
  doc.Data.AddItem(u"", picture);
  const std::string page = Page(doc, rvsoUTF8 | rvsoInlineCSS | rvsoInlineImages | rvsoImageSizes);
  EXPECT_NE(page.find("<img alt=\"\" style=\"width : 16px; height : 8px; padding : 1px; "
                      "image-rendering : pixelated;\" src=\"data:image/png;base64,"),
            std::string::npos) << page;
}

TEST(HTMLWriter, AnEmptyPictureIsOnePixelOfTheBackground)
{
  InitRichTextUnits();
  TRVGraphic empty;
  empty.Type = rvgtPNG;
  // The same picture is asked for twice, and the last argument decides: false gives a picture in
  // place of the empty one, true gives an empty string.
  const std::string uri = GetAsBase64StringForHTML(&empty, 0x0000FF, false);
  ASSERT_FALSE(uri.empty());
  EXPECT_TRUE(uri.starts_with("data:image/")) << uri;
  EXPECT_TRUE(GetAsBase64StringForHTML(&empty, 0x0000FF, true).empty());
}

TEST(HTMLWriter, PictureFilesAreNumberedInsideTheirFolder)
{
  qvx::testing::TempFolder folder;
  const String path = folder.Path();
  folder.File(u"1.png");
  // The file that occupies the first number is read-only, so the number must be passed over
  // although the last argument below is true.
  std::filesystem::permissions(qvx::StringToUtf8(folder / u"1.png"), std::filesystem::perms::owner_read);
  int no = 0;
  // Numbering starts after the value of the counter: 0 leads to 1.png, which is taken, and so to
  // 2.png.
  EXPECT_EQ(GetNextFileName(u"", path, u".png", no, true), path + u"2.png");
  // The prefixes climb out of the folder, name an absolute path, or do the first from within a
  // subfolder. The name returned must still begin with the folder and hold no double dot.
  for (const char16_t* prefix : {u"../../etc/img", u"/tmp/img", u"sub/../../img"}) {
    no = 0;
    const String name = GetNextFileName(prefix, path, u".png", no, false);
    EXPECT_TRUE(name.starts_with(path)) << qvx::StringToUtf8(name);
    EXPECT_EQ(name.find(u".."), String::npos) << qvx::StringToUtf8(name);
  }
}

TEST(HTMLWriter, NativeRtfBodiesBecomeAPage)
{
  InitRichTextUnits();
  const std::string page = qvx::StringToUtf8(RtfBodyToHtml(kNativeRtf));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
                               "<html><head>\r\n"
                               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                               "<title></title>\r\n"))
      << page;
  EXPECT_TRUE(page.ends_with("</body></html>\r\n"));
  // The styles' CSS is in the style sheet, named by class.
  const std::string applied = StylesApplied(page);
  EXPECT_NE(applied.find("<p style=\"text-align: center;"), std::string::npos) << applied;
  EXPECT_NE(applied.find("font-size: 16pt; font-family: 'Times New Roman', 'Times', serif;"), std::string::npos);
  EXPECT_NE(applied.find("font-weight: bold;"), std::string::npos) << applied;
  EXPECT_NE(applied.find("font-style: italic;"), std::string::npos);
  EXPECT_NE(applied.find("color: #ff0000;"), std::string::npos);
  EXPECT_NE(page.find("href=\"https://example.com/a%20b\""), std::string::npos) << page;
  EXPECT_NE(page.find(">caf\xC3\xA9 \xE6\x97\xA5</span></p>"), std::string::npos) << page;
  EXPECT_NE(page.find("src=\"data:image/png;base64,"), std::string::npos);
  // One missing brace at the end keeps the body.
  EXPECT_NE(qvx::StringToUtf8(RtfBodyToHtml("{\\rtf1 kept\\par")).find(">kept<"), std::string::npos);
}

// Browsers show no WMF: a body's metafile reaches the page played as SVG.
TEST(HTMLWriter, AMetafilePictureBecomesAnSvgDataUri)
{
  InitRichTextUnits();
  // A red square, a blue rectangle and a green ellipse.
  const std::string page = qvx::StringToUtf8(RtfBodyToHtml(
      "{\\rtf1{\\pict\\wmetafile8\\picw5292\\pich3175\\picwgoal3000\\pichgoal1800 "
      "0100090000034c0000001000000000000000050000000c027800c80007000000fc020000ff0000000000040000002d01"
      "00000c000000240304000a000a003c000a003c003c000a003c0007000000fc0200000000ff000000040000002d010100"
      "070000001b043c0082000a00460007000000fc02000000a000000000040000002d0102000700000018043c00be000a00"
      "8c00030000000000}\\par}"));
  const std::string svg = DataUriBytes(page, "image/svg+xml");
  EXPECT_TRUE(svg.starts_with("<svg ")) << svg;
  // The ellipse shows that the drawing records were played, since the opening svg tag alone would
  // also fit an empty picture.
  EXPECT_NE(svg.find("ellipse"), std::string::npos) << svg;
}

// Pictures the reader used to show as the invalid picture: a QuickDraw
// picture played as SVG, a device bitmap and an icon as their pixels.
TEST(HTMLWriter, PictDeviceBitmapAndIconPicturesReachThePage)
{
  InitRichTextUnits();
  // A PICT file begins with 512 bytes that are not part of the picture, and RTF holds the picture
  // without them.
  const std::string pict = Fixture("pict/logo.pict").substr(512);
  // The converter is registered for the whole process, so it must be unregistered before the test
  // ends. Between the two calls there are EXPECTs and no ASSERTs, so a failed check cannot return
  // early and leave it in place for other tests.
  html::THtDocumentConverter::RegisterImageConverter(std::make_shared<html::THtImageConverter>());
  const std::string pictPage =
      qvx::StringToUtf8(RtfBodyToHtml("{\\rtf1{\\pict\\macpict " + BytesToHex(pict) + "}\\par}"));
  const std::string svg = DataUriBytes(pictPage, "image/svg+xml");
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" ")) << pictPage;
  EXPECT_NE(svg.find("#ff0000"), std::string::npos) << svg;  // the red bar
  EXPECT_NE(svg.find("Logo"), std::string::npos) << svg;
  // A picture opens with a 2-byte size and an 8-byte frame, 10 bytes together, so 9 bytes end
  // inside the frame and have to give null.
  EXPECT_EQ(PictAsSvg(pict.substr(0, 9), 0, 0), nullptr);  // cut inside the frame
  html::THtDocumentConverter::UnRegisterImageConverter();
  // A 16 x 2 monochrome device bitmap: left half white on top, black below.
  const std::string bmp =
      DataUriBytes(qvx::StringToUtf8(RtfBodyToHtml("{\\rtf1{\\pict\\wbitmap0\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2"
                                                   "\\picw16\\pich2 ff00 0000}\\par}")),
                   "image/bmp");
  // The bitmap is read back from the page's own bytes, so writing, Base64 and the pixel format are
  // tested together.
  const auto device = LoadGraphicFromData(bmp);
  ASSERT_TRUE(device);
  html::THtBitmapData pixels;
  ASSERT_TRUE(DecodeGraphicPixels(*device, pixels));
  ASSERT_EQ(pixels.Width(), 16);
  ASSERT_EQ(pixels.Height(), 2);
  // Pixels are read as alpha, red, green and blue from the top byte down. A set bit is white: the
  // first row, ff00, has its left 8 pixels white and its right 8 black.
  EXPECT_EQ(pixels.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixels.GetPixel(15, 0), 0xFF000000u);
  EXPECT_EQ(pixels.GetPixel(0, 1), 0xFF000000u);
  // An icon item: the page's picture has the icon's colours (blue 128
  // everywhere, red growing to the right).
  TTestDocument doc;
  auto* item = new TRVGraphicItemInfo(&doc.Data, LoadGraphicFromData(Fixture("image/formats/sample.ico")));
  item->ParaNo = 0;
  doc.Data.AddItem(u"", item);
  const auto shown =
      LoadGraphicFromData(DataUriBytes(Page(doc, rvsoUTF8 | rvsoInlineCSS | rvsoInlineImages), "image/bmp"));
  ASSERT_TRUE(shown);
  ASSERT_TRUE(DecodeGraphicPixels(*shown, pixels));
  ASSERT_EQ(pixels.Width(), 16);
  // The low byte is blue. The tolerance of 4 leaves room for small rounding in the conversion of
  // the icon.
  for (int x : {0, 15}) EXPECT_NEAR(static_cast<int>(pixels.GetPixel(x, 4) & 0xFF), 128, 4) << x;
  // The shift binds tighter than the mask, so this takes the third byte, which is red.
  EXPECT_LT(pixels.GetPixel(0, 4) >> 16 & 0xFF, 40u);
  EXPECT_GT(pixels.GetPixel(15, 4) >> 16 & 0xFF, 200u);
}

TEST(HTMLWriter, FourThreadsConvertBodiesAtOnce)
{
  InitRichTextUnits();
  // Converted on one thread before the others start, this is the result they are compared with.
  // The set-up call above also has to be finished by then.
  const String expected = RtfBodyToHtml(kNativeRtf);
  std::vector<std::thread> threads;
  // Atomic because all four threads add to it. The threads count matches instead of asserting, so
  // a wrong page shows up as a total below 20, four threads by five rounds.
  std::atomic<int> same{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i)
        if (RtfBodyToHtml(kNativeRtf) == expected) ++same;
    });
  // Joining before the check makes sure that every thread has finished counting and no longer uses
  // the locals it captured by reference.
  for (auto& t : threads) t.join();
  EXPECT_EQ(same, 20);
}

// The marker text an RTF writer draws (\pntext, Word's \listtext) gives way to
// a real list item when the paragraph is a list paragraph; otherwise it stays
// on the page as text, with the tab after it, and the paragraph keeps the
// indents set after the marker group.
TEST(HTMLWriter, ListParagraphsBecomeListItemsAndOtherMarkerTextStays)
{
  InitRichTextUnits();
  const std::string fonts = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}";
  const std::string tab = " &nbsp; &nbsp; &nbsp; &nbsp;";
  const struct {
    const char* body;
    // The text expected in the last paragraph once the tags are gone. Entities stay as written,
    // which is why a tab is compared as spaces and &nbsp;. In the "(a)" case the first of two
    // spaces after \li720 merely ends the control word, and the second is text.
    std::string text;
    const char* list;  // the list's opening tag; none when the text stays
  } cases[] = {
      {"\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 Bullet\\par",
       "Bullet",
       "<ul style=\"text-indent: 0px; padding: 0; margin: 0 0 0 48px; list-style-position: outside; "
       "list-style-type: disc;\">"},
      {"\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta.}}\\fi-360\\li720 One\\par", "One",
       "<ol style=\"text-indent: 0px; padding: 0; margin: 0 0 0 48px; list-style-position: outside;\">"},
      // \ls1 without a list table names no list.
      {"\\par{\\listtext\\pard\\plain\\f2 \\'b7\\tab}\\pard\\plain\\fi-360\\li720\\ls1 Word\\par",
       "\xE2\x80\xA2" + tab + "Word", nullptr},
      {"\\pard{\\pntext\\f0 (a)}\\fi-360\\li720  Letter\\par", "(a) Letter", nullptr},
  };
  for (const auto& c : cases) {
    // StylesApplied turns classes into style attributes, which also guarantees that the tags
    // searched for below have an attribute after their name.
    const std::string page = StylesApplied(qvx::StringToUtf8(RtfBodyToHtml(fonts + c.body + "}")));
    // The last paragraph of the page, without its markup.
    const std::size_t start = page.rfind(c.list ? "<li " : "<p ");
    ASSERT_NE(start, std::string::npos) << page;
    std::string text;
    // A small switch drops the markup: nothing is collected from an opening bracket to the closing
    // one.
    bool inTag = false;
    for (const char ch : page.substr(start, page.find(c.list ? "</li>" : "</p>", start) - start)) {
      if (ch == '<' || ch == '>')
        inTag = ch == '<';
      else if (!inTag)
        text += ch;
    }
    EXPECT_EQ(text, c.text) << c.body;
    if (c.list) {
      EXPECT_NE(page.find(c.list), std::string::npos) << c.body << "\n" << page;
      // The list places the item: the paragraph's start indents stay out of it.
      const std::string item = page.substr(start, page.find('>', start) - start);
      EXPECT_EQ(item.find("margin: 0px 0px 0px 24px"), std::string::npos) << item;
      continue;
    }
    // The indents are in twips, 15 to a pixel: \fi-360 is -24px and \li720 is 48px. The 48 appear
    // as 24 of padding plus 24 of margin, with the first line pulled back by 24. In the list cases
    // the same 48px are the list's own margin.
    EXPECT_NE(page.find("text-indent: -24px; padding: 0px 0px 0px 24px; margin: 0px 0px 0px 24px;", start),
              std::string::npos)
        << c.body << "\n"
        << page;
  }
}

// Runs of one format name one class, whose rule the page writes once, for
// the content of this page only.
TEST(HTMLWriter, RunsOfOneFormatShareOneClassWrittenOnce)
{
  InitRichTextUnits();
  const std::string page =
      qvx::StringToUtf8(RtfBodyToHtml("{\\rtf1\\ansi{\\b one} two {\\b three}\\par\\qc{\\b four}\\par}"));
  // Returns the opening tag of the run with exactly this text, without the closing bracket, for
  // example <span class="rvts3". A text that is not on the page gives an empty string.
  const auto spanOf = [&page](const std::string& Text) {
    const std::size_t end = page.find(">" + Text + "</span>");
    const std::size_t start = page.rfind("<span ", end);
    return end == std::string::npos || start == std::string::npos ? std::string() : page.substr(start, end - start);
  };
  const std::string bold = spanOf("one");
  ASSERT_TRUE(bold.starts_with("<span class=\"rvts")) << page;
  EXPECT_EQ(spanOf("three"), bold);
  EXPECT_EQ(spanOf("four"), bold);
  // The spaces around "two" lie outside the bold groups, so they belong to this run and have to be
  // in the text searched for.
  EXPECT_NE(spanOf(" two "), bold);
  // Cuts the bare class name out of the tag: 13 characters precede it and one quote follows, 14 in
  // all. The line breaks around the brace are part of the style sheet's layout and have to match
  // it.
  const std::string rule = "span." + bold.substr(13, bold.size() - 14) + "\r\n{\r\n";
  const std::size_t at = page.find(rule);
  ASSERT_NE(at, std::string::npos) << page;
  // Searching again from one past the first hit finds a second copy of the rule, if there is one.
  EXPECT_EQ(page.find(rule, at + 1), std::string::npos);
  // The rules hold inside the element around the content; no run or
  // paragraph carries CSS of its own.
  const std::size_t content = page.find("<body");
  ASSERT_NE(content, std::string::npos);
  // The id follows the 8 characters of the tag's start without quotes, and 19 characters of it are
  // taken. If the length of the id changes, this number must change too, because the selector
  // checked below needs a space directly after the whole id.
  const std::string scope = page.substr(page.find("<div id=", content) + 8, 19);
  EXPECT_TRUE(scope.starts_with("rtf")) << page;
  EXPECT_NE(page.find("#" + scope + " " + rule), std::string::npos) << page;
  EXPECT_EQ(page.find("style=\"", page.find("<div id=", content)), std::string::npos) << page;
  EXPECT_TRUE(page.ends_with("</div>\r\n</body></html>\r\n"));
}

// A page with a style sheet gives every element the declarations its inline
// form gave it, in the same order.
TEST(HTMLWriter, AStyleSheetPageAppliesWhatTheInlinePageDid)
{
  InitRichTextUnits();
  const std::string fonts = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}";
  // The bodies cover runs, a link and a picture, then lists with a page break, then a table, so
  // that each kind of element has its CSS compared in both forms.
  const std::string bodies[] = {
      kNativeRtf,
      fonts + "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 "
              "Bullet\\par\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta.}}\\fi-360\\li720 "
              "One\\par\\pard\\sb120\\page after\\par}",
      "{\\rtf1 \\trowd\\trgaph108\\cellx1000\\cellx2000\\intbl {\\b one}\\cell\\intbl\\qr two\\cell\\row"
      "\\pard {\\ul after}\\par}",
  };
  const TRVSaveOptions options = rvsoImageSizes | rvsoUseCheckpointsNames | rvsoInlineImages | rvsoUTF8;
  for (const std::string& rtf : bodies) {
    const std::string inlined = PageOfRtf(rtf, options | rvsoInlineCSS);
    // Without rvsoNoDefCSSStyle other styles state only what differs from the rule for body, as
    // StyleSheetRules shows. StylesApplied reads class rules alone and would then miss the shared
    // declarations.
    const std::string sheet = PageOfRtf(rtf, options | rvsoNoDefCSSStyle);
    // find gives npos, the largest value, when nothing is found, so this fails for a page without
    // classes. Such a page would make the comparison below meaningless.
    EXPECT_LT(sheet.find("class="), sheet.size()) << sheet;
    EXPECT_EQ(StylesApplied(sheet), StylesApplied(inlined)) << rtf;
  }
}

// The simplified page in old-style markup, as a browser's parser reads it:
// the page's font around the content, tags for what each run changes, align
// and dir on paragraphs, no CSS.
TEST(HTMLWriter, SimplifiedPageParsesToOldStyleTags)
{
  InitRichTextUnits();
  qvx::testing::TempFolder folder;
  const std::string page = PageOfRtf(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "\\pard\\qc\\f0\\fs20 plain {\\b bold} {\\i\\cf1 red}\\par"
      "\\pard\\qr {\\ul u}{\\strike s}{\\sub 2}{\\super 3}\\par}",
      rvsoUTF8, true);
  EXPECT_EQ(page.find("style="), std::string::npos) << page;
  EXPECT_EQ(page.find("class="), std::string::npos) << page;
  const std::string file = qvx::StringToUtf8(folder / u"page.html");
  {
    // The inner block closes the file, so its contents are on disk before the parser opens it. The
    // script file below is written the same way.
    qvx::TFileStream out(qvx::Utf8ToString(file), qvx::fmCreate);
    out.WriteBytes(page);
  }
  // Prints each of the listed tags and each non-blank piece of text on a line of its own. The
  // parser hands over attribute values without their quotes, so the expected output has none, and
  // tags outside the list are ignored.
  const std::string script =
      "import html.parser,sys\n"
      "class P(html.parser.HTMLParser):\n"
      " def handle_starttag(self,t,a):\n"
      "  if t in('p','font','b','i','u','s','sub','sup'):print('<'+t+''.join(' '+k+'='+(v or '') for k,v in a)+'>')\n"
      " def handle_endtag(self,t):\n"
      "  if t in('p','font','b','i','u','s','sub','sup'):print('</'+t+'>')\n"
      " def handle_data(self,d):\n"
      "  if d.strip():print(d.strip())\n"
      "P().feed(open(sys.argv[1],encoding='utf-8').read())\n";
  const std::string scriptFile = qvx::StringToUtf8(folder / u"parse.py");
  {
    qvx::TFileStream out(qvx::Utf8ToString(scriptFile), qvx::fmCreate);
    out.WriteBytes(script);
  }
  const auto parsed =
      qvx::testing::RunTool("/usr/bin/python3 " + qvx::testing::Quoted(scriptFile) + " " + qvx::testing::Quoted(file));
  // If the script failed its output would be an error message, so the comparison below is not
  // reached.
  ASSERT_EQ(parsed.ExitCode, 0) << parsed.Output;
  // The page's font is stated once around both paragraphs, and \fs20, 10 points, is HTML size 2.
  // Only the red run gets a font tag of its own, and that one names just the colour.
  EXPECT_EQ(parsed.Output,
            "<font size=2 color=#000000 face=Arial>\n"
            "<p align=center>\nplain\n<b>\nbold\n</b>\n<font color=#ff0000>\n<i>\nred\n</i>\n</font>\n</p>\n"
            "<p align=right>\n<u>\nu\n</u>\n<s>\ns\n</s>\n<sub>\n2\n</sub>\n<sup>\n3\n</sup>\n</p>\n"
            "</font>\n")
      << page;
}

TEST(HTMLWriter, SimplifiedParagraphsCarryAlignmentAndDirection)
{
  InitRichTextUnits();
  TTestDocument doc;
  TParaInfo& rtl = doc.Style.ParaStyles().Add();
  // HTML has no alignment like this one, and the paragraph is expected as justify.
  rtl.Alignment = rvaDistribute;
  rtl.BiDiMode = rvbdRightToLeft;
  const int rtlNo = doc.Style.ParaStyles().Count() - 1;
  doc.Data.AddNL(u"left", 0, 0);
  doc.Data.AddNL(u"right to left", 0, rtlNo);
  // The width is given in pixels and converted to the document's units, and it must come back as
  // size 2 in the rule's attribute.
  auto* line = new TRVBreakItemInfo(&doc.Data, doc.Style.StandardPixelsToUnits(2), rvbsLine, 0x0000FF);
  line->ParaNo = 0;
  doc.Data.AddItem(u"", line);
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoUTF8 | rvsoXHTML);
  qvx::TMemoryStream out;
  // clNone as the page colour is what keeps bgcolor off the page.
  ASSERT_TRUE(SaveHTMLToStream(doc.Data, out, clNone, saving, rvhtmlspComplete));
  const std::string page = out.Data();
  // Left is the default alignment, so the paragraph has no attribute at all.
  EXPECT_NE(page.find("<p>left</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p align=\"justify\" dir=\"RTL\">right to left</p>"), std::string::npos) << page;
  EXPECT_TRUE(page.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<html>\r\n")) << page;
  EXPECT_EQ(page.find("bgcolor"), std::string::npos) << page;
  // A rule in attributes, without CSS.
  EXPECT_NE(page.find("<hr noshade=\"noshade\" size=\"2\" color=\"#ff0000\" />"), std::string::npos) << page;
}

TEST(HTMLWriter, SavePropertiesDefaultsAndAssignProps)
{
  const TRVHTMLSaveProperties defaults;
  EXPECT_EQ(defaults.Encoding, rvhtmleUTF8);
  EXPECT_TRUE(defaults.EncodingStr.empty());
  EXPECT_EQ(defaults.HTMLVersion, rvhtmlvHTML);
  EXPECT_EQ(defaults.HTMLSavingType, rvhtmlstNormal);
  EXPECT_EQ(defaults.ImageOptions, 0u);
  // The constructor's flag turns on inline images, which are off in a default object.
  EXPECT_EQ(TRVHTMLSaveProperties(true).ImageOptions, std::uint32_t{rvhtmlsioInlineImages});
  EXPECT_EQ(defaults.CSSSavingType, rvcssstStyleSheet);
  EXPECT_EQ(defaults.CSSOptions, 0u);
  EXPECT_EQ(defaults.ListMarkerSavingType, rvhtmlmstNormal);
  EXPECT_FALSE(defaults.Default0Style);
  EXPECT_FALSE(defaults.SaveHeaderAndFooter);
  EXPECT_TRUE(defaults.UseCheckpointNames);
  EXPECT_EQ(defaults.ImagesPrefix, u"img");
  EXPECT_EQ(defaults.CheckpointsPrefix, u"cp");
  EXPECT_TRUE(defaults.ExtraStyles.empty());
  EXPECT_TRUE(defaults.ExternalCSSFileName.empty());

  // Almost every value set here differs from its default, so a property that AssignProps fails to
  // copy shows up below. UseCheckpointNames and CheckpointsPrefix are left alone and must arrive
  // with their defaults.
  TRVHTMLSaveProperties props(true);
  props.Encoding = rvhtmleANSI;
  props.EncodingStr = u"koi8-r";
  props.HTMLVersion = rvhtmlvXHTML;
  props.HTMLSavingType = rvhtmlstSimplified;
  props.CSSSavingType = rvcssstInline;
  props.CSSOptions = rvcsssoNoDefCSSStyle;
  props.ListMarkerSavingType = rvhtmlmstAsText;
  props.Default0Style = true;
  props.ImagesPrefix = u"pic";
  props.ExtraStyles = u"p {}";
  TRVHTMLSavingData saving;
  saving.AssignProps(props);
  EXPECT_EQ(saving.Encoding, rvhtmleANSI);
  EXPECT_EQ(saving.EncodingStr, u"koi8-r");
  EXPECT_EQ(saving.HTMLVersion, rvhtmlvXHTML);
  EXPECT_EQ(saving.HTMLSavingType, rvhtmlstSimplified);
  EXPECT_EQ(saving.ImageOptions, std::uint32_t{rvhtmlsioInlineImages});
  EXPECT_EQ(saving.CSSSavingType, rvcssstInline);
  EXPECT_EQ(saving.CSSOptions, std::uint32_t{rvcsssoNoDefCSSStyle});
  EXPECT_EQ(saving.ListMarkerSavingType, rvhtmlmstAsText);
  EXPECT_TRUE(saving.Default0Style);
  EXPECT_TRUE(saving.UseCheckpointNames);
  EXPECT_EQ(saving.ImagesPrefix, u"pic");
  EXPECT_EQ(saving.CheckpointsPrefix, u"cp");
  EXPECT_EQ(saving.ExtraStyles, u"p {}");
  // Default0Style is a property of its own in the settings but has to appear as a bit among the
  // options that go to the style sheet.
  EXPECT_TRUE(saving.GetCSSOptions() & rvcssDefault0Style);
  EXPECT_FALSE(saving.SaveHeaderAndFooter);
  EXPECT_TRUE(saving.ExternalCSSFileName.empty());
  props.SaveHeaderAndFooter = true;
  props.ExternalCSSFileName = u"page.css";
  // The same target is filled a second time, which shows that AssignProps replaces values from an
  // earlier call.
  saving.AssignProps(props);
  EXPECT_TRUE(saving.SaveHeaderAndFooter);
  EXPECT_EQ(saving.ExternalCSSFileName, u"page.css");
  TRVHTMLSavingData fromOptions;
  // The older option flags are a second way to the same setting, so both have to lead to
  // SaveHeaderAndFooter.
  fromOptions.AssignHTMLOptions(rvsoHeaderFooter);
  EXPECT_TRUE(fromOptions.SaveHeaderAndFooter);
}

// The root document's header and footer around its body, each in its own
// style sheet's CSS inline, the title page's when the document has one.
TEST(HTMLWriter, HeaderAndFooterAroundTheBody)
{
  InitRichTextUnits();
  const struct {
    TRVSaveOptions Options;
    bool TitlePage, EmptyHeaderAndFooter, Simplified;
    // InOrder must be found one after another. Absent may occur nowhere on the page, the head
    // included.
    std::vector<std::string> InOrder;
    std::vector<std::string> Absent;
  } cases[] = {
      {rvsoUTF8 | rvsoHeaderFooter, false, false, false,
       {"Top", "<br clear=all>", "Body", "Footnote", "<br clear=all>", "Bottom"}, {"First"}},
      {rvsoUTF8 | rvsoHeaderFooter | rvsoXHTML, true, false, false,
       {"First", "<br clear=\"all\" />", "Body", "<br clear=\"all\" />", "Last"}, {"Top", "Bottom"}},
      {rvsoUTF8 | rvsoHeaderFooter, false, false, true, {"Top", "<br clear=all>", "Body", "<br clear=all>", "Bottom"}, {}},
      {rvsoUTF8 | rvsoHeaderFooter, false, true, false, {"Body"}, {"<br clear", "Top"}},
      {rvsoUTF8, false, false, false, {"Body"}, {"Top", "Bottom", "<br clear"}},
  };
  for (const auto& c : cases) {
    TTestDocument doc, header, footer, first, last;
    doc.Data.AddNL(u"Body", 0, 0);
    AddNote<TRVFootnoteItemInfo>(doc, u"Footnote");
    const int big = header.Style.TextStyles().Count();
    // The header's document gets a font that the main document does not have, so its name on the
    // page can come from the header alone.
    header.Style.TextStyles().AddFont(u"Header Face", 30, 0x0000FF, clNone, 0);
    // In this case header and footer are still attached but hold no items, and the page must show
    // no separating line break for them.
    if (!c.EmptyHeaderAndFooter) {
      header.Data.AddNL(u"Top", big, 0);
      footer.Data.AddNL(u"Bottom", 0, 0);
    }
    first.Data.AddNL(u"First", 0, 0);
    last.Data.AddNL(u"Last", 0, 0);
    doc.Props().SetHeader(&header.Data, rvhftNormal);
    doc.Props().SetFooter(&footer.Data, rvhftNormal);
    // First-page versions are attached in every case, so TitlePage alone decides whether they or
    // the normal ones are written.
    doc.Props().SetHeader(&first.Data, rvhftFirstPage);
    doc.Props().SetFooter(&last.Data, rvhftFirstPage);
    doc.Data.GetDocParameters(true)->TitlePage = c.TitlePage;
    TRVHTMLSavingData saving;
    saving.AssignHTMLOptions(c.Options);
    qvx::TMemoryStream out;
    ASSERT_TRUE((c.Simplified ? SaveHTMLToStream : SaveHTMLToStreamEx)(doc.Data, out, clWindow, saving,
                                                                        rvhtmlspComplete));
    const std::string page = out.Data();
    std::size_t at = 0;
    for (const std::string& piece : c.InOrder) {
      // Each search starts at the previous match, so the pieces have to follow in that order. The
      // two equal line breaks are told apart because another piece lies between them.
      at = page.find(piece, at);
      ASSERT_NE(at, std::string::npos) << piece << "\n" << page;
    }
    for (const std::string& piece : c.Absent) EXPECT_EQ(page.find(piece), std::string::npos) << piece << "\n" << page;
    // Of the cases above only the first meets all of this, being the one that writes the "Top"
    // header with CSS.
    if (!c.EmptyHeaderAndFooter && !c.Simplified && !c.TitlePage && (c.Options & rvsoHeaderFooter)) {
      // The header's font is not one of the page's classes.
      const std::size_t top = page.find(">Top<");
      EXPECT_NE(page.rfind("Header Face", top), std::string::npos) << page;
      // The first and last occurrence being the same means that the note is written once and not
      // repeated with the header or the footer.
      EXPECT_EQ(page.find("Footnote"), page.rfind("Footnote")) << page;
    }
    // Header and footer are written with inline CSS from the same saving object, so its settings
    // must be back to their earlier values when the page is done.
    EXPECT_EQ(saving.CSSSavingType, rvcssstStyleSheet);
    EXPECT_EQ(saving.Level, 0);
  }
}

// A named style sheet file is linked; the page keeps only its body rule.
TEST(HTMLWriter, ExternalStyleSheetIsLinkedInsteadOfWritten)
{
  InitRichTextUnits();
  TTestDocument doc;
  const int bold = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().AddFont(u"DejaVu Sans", 14, 0x0000FF, clNone, 1);
  doc.Data.AddNL(u"Plain ", 0, 0);
  doc.Data.AddNL(u"bold", bold, -1);
  for (const TRVHTMLVersion version : {rvhtmlvHTML, rvhtmlvXHTML}) {
    // An empty name means that the styles are written into the page. The other name has quotes in
    // it to test the escaping in the link.
    for (const String& file : {String(), String(u"page \"1\".css")}) {
      TRVHTMLSaveProperties props;
      props.HTMLVersion = version;
      props.ExternalCSSFileName = file;
      TRVHTMLSavingData saving;
      saving.AssignProps(props);
      qvx::TMemoryStream out;
      ASSERT_TRUE(SaveHTMLToStreamEx(doc.Data, out, clWindow, saving, rvhtmlspComplete));
      const std::string page = out.Data();
      // The classes are named in the body in either case, so rules have to be looked for in the
      // head alone.
      const std::string head = page.substr(0, page.find("</head>"));
      const std::string link = std::string("<link href=\"page &quot;1&quot;.css\" rel=\"stylesheet\"") +
                               (version == rvhtmlvXHTML ? " />" : ">");
      // Two truth values are compared: the link must be there when a file is named and missing
      // when none is. The check of the class rule two lines on works the other way round.
      EXPECT_EQ(head.find(link) != std::string::npos, !file.empty()) << head;
      EXPECT_NE(head.find("body {"), std::string::npos) << head;
      EXPECT_EQ(head.find(".rvts" + std::to_string(bold)) != std::string::npos, file.empty()) << head;
      EXPECT_NE(page.find("rvts" + std::to_string(bold) + "\">bold</span>"), std::string::npos) << page;
    }
  }
}

// Bodies in other scripts and list forms: each string of Once is on the page
// exactly once; the line holding Line has LineHas and lacks LineLacks.
TEST(HTMLWriter, BodiesKeepTheirScriptsListsAndDirections)
{
  InitRichTextUnits();
  const std::string hebrew =
      "{\\rtf1\\ansi\\ansicpg1255\\deff0{\\fonttbl{\\f0\\fcharset177 DejaVu Sans;}}\\pard\\rtlpar\\qr\\f0 "
      "\\'f9\\'ec\\'e5\\'ed {\\b \\'f2\\'e5\\'ec\\'ed}\\par \\'e6\\'e4 \\'ee\\'e1\\'e7\\'ef\\par\\pard\\ltrpar ABC 123.\\par}";
  // In code page 932 a character may take two bytes, and the second may equal a backslash. The
  // link in the cases below has such a pair, \'95\'5c, which has to stay one character and not
  // start an escape.
  const std::string japanese = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 ";
  const std::string pn = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1\\fcharset2 Symbol;}}";
  const struct {
    std::string Body;
    std::vector<std::string> Once;
    // An empty Line skips the check of a line, and an empty LineHas or LineLacks drops that half
    // of it.
    std::string Line, LineHas, LineLacks;
  } cases[] = {
      {hebrew, {">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D </span>", ">\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D</span>",
                ">\xD7\x96\xD7\x94 \xD7\x9E\xD7\x91\xD7\x97\xD7\x9F</span>"},
       ">\xD7\x96\xD7\x94 ", "direction: rtl;", ""},
      {hebrew, {}, ">ABC 123.<", "", "rtl"},
      {"{\\rtf1\\ansi\\ansicpg1258\\deff0{\\fonttbl{\\f0\\fcharset163 DejaVu Sans;}}\\f0 Xin ch\\'e0o {\\b Vi\\'eat} Nam\\par}",
       {">Xin ch\xC3\xA0o </span>", ">Vi\xC3\xAAt</span>", "> Nam</span>"}, "", "", ""},
      {japanese + "{\\field{\\*\\fldinst HYPERLINK \"http://example.jp/\\'95\\'5c\\'8e\\'a6\"}{\\fldrslt link}}\\par}",
       {"href=\"http://example.jp/\xE8\xA1\xA8\xE7\xA4\xBA\">link</a>"}, "", "", ""},
      {japanese + "\\pard{\\*\\pn\\pnlvlblt\\pnf0{\\pntxtb\\'87\\'40}}\\fi-360\\li720 Circled\\par}",
       {"list-style-type: '\xE2\x91\xA0 ';"}, "", "", ""},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1\\fcharset2 Symbol;}}"
       "{\\field{\\*\\fldinst SYMBOL 97 \\\\f \"Symbol\"}{\\fldrslt{\\f1 a}}}\\par}",
       {"\xCE\xB1"}, "", "", ""},
      {"{\\rtf1\\deff1{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Sans Mono;}}\\pard text\\par}", {}, ">text<",
       "font-family: 'DejaVu Sans Mono';", ""},
      // Old-style lists one after another, each defined in its first paragraph.
      {pn + "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta.}}\\fi-360\\li720 One\\par Two\\par Three\\par"
            "\\pard{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}\\fi-360\\li720 Dot\\par Dot\\par"
            "\\pard{\\*\\pn\\pnlvlbody\\pnlcltr\\pnstart1{\\pntxta.}}\\fi-360\\li720 Ay\\par Bee\\par"
            "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart4{\\pntxta.}}\\fi-360\\li720 Four\\par}",
       {"list-style-type: lower-alpha;", " start=4>", "value=4>"}, ">Ay<", "value=1", ""},
  };
  for (const auto& c : cases) {
    const std::string page = StylesApplied(qvx::StringToUtf8(RtfBodyToHtml(c.Body)));
    for (const std::string& once : c.Once) {
      const std::size_t at = page.find(once);
      EXPECT_NE(at, std::string::npos) << once << "\n" << page;
      // If the text was not found at all, at + 1 wraps round to 0 and this search fails to find it
      // as well, so a missing string is reported once, by the check above.
      EXPECT_EQ(page.find(once, at + 1), std::string::npos) << once << "\n" << page;
    }
    if (c.Line.empty()) continue;
    const std::size_t at = page.find(c.Line);
    ASSERT_NE(at, std::string::npos) << c.Line << "\n" << page;
    // When no line break comes before the match, npos + 1 wraps to 0, which is the start of the
    // page.
    const std::size_t start = page.rfind('\n', at) + 1;
    const std::string line = page.substr(start, page.find('\n', at) - start);
    EXPECT_NE(line.find(c.LineHas), std::string::npos) << line;
    // An empty string is found in any line, so without this test each case with nothing to exclude
    // would fail.
    if (!c.LineLacks.empty()) {
      EXPECT_EQ(line.find(c.LineLacks), std::string::npos) << line;
    }
  }
}
