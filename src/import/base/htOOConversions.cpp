/*
 * Converts office XML values to CSS and HTML: colours, lengths and spreadsheet rich text.
 * XLSXRichTextToHTML pulls events from the reader and hands them to a TRichTextWriter, which takes
 * attributes from that same reader while it stands on the start tag. Property elements fill a
 * run's style attribute until text or the run's end closes it. Text without runs is returned
 * unencoded, and HasRuns tells the caller which kind it got.
 */
#include "import/base/htOOConversions.h"

#include <cmath>

#include "Common/xSysUtils.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "html/xml/htSAXXMLParser.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htOODocument.h"

namespace html {

namespace {

// A run colour: "rgb" is ARGB, so its last six digits are the colour.
String RunColorCSS(const TOODocument& Document, const THtSAXXMLParser& Reader)
{
  const String rgb = Reader.GetAttr(u"rgb");
  // An rgb value rules out the theme, even when it is too short to use. "FF112233" gives
  // "#112233".
  if (!rgb.empty()) {
    if (rgb.size() < 6) return {};
    return HexColorCSS(u"#" + rgb.substr(rgb.size() - 6));
  }
  const String theme = Reader.GetAttr(u"theme");
  int index = 0;
  if (theme.empty() || !qvx::TryStrToInt(theme, index)) return {};
  return HexColorCSS(ThemeColorByIndex(Document.Theme.get(), index));
}

// The state of one rich string: the runs are spans whose style attribute
// stays open until the run's first text.
class TRichTextWriter {
public:
  // Both are held by reference and must outlive the writer.
  TRichTextWriter(const TOODocument& Document, const THtSAXXMLParser& Reader) : FDocument(Document), FReader(Reader) {}

  void Start(StringView Name);
  void End(StringView Name);
  void Text(StringView Value);
  // Closes a run the input left open.
  String Finish();
  bool HasRuns() const { return FHasRuns; }

private:
  void CloseStyle();

  const TOODocument& FDocument;
  const THtSAXXMLParser& FReader;
  String FOut;
  bool FHasRuns = false;
  bool FInRun = false;
  // True while FOut ends inside an unfinished style attribute; properties may be appended only
  // then.
  bool FStyleOpen = false;
  bool FBold = false;
  bool FItalic = false;
};

void TRichTextWriter::CloseStyle()
{
  if (!FStyleOpen) return;
  FOut += u"\">";
  FStyleOpen = false;
}

void TRichTextWriter::Start(StringView Name)
{
  if (Name == u"r") {
    if (!FHasRuns) {
      // Text before the first run becomes part of HTML, so it is encoded now.
      FOut = EncodeHTMLEntities(FOut);
      FHasRuns = true;
    }
    // A run starting inside another closes the first, so spans never nest.
    if (FInRun) End(u"r");
    FInRun = FStyleOpen = true;
    FBold = FItalic = false;
    FOut += u"<span style=\"";
    return;
  }
  // Once text has closed the attribute, later properties of the run are dropped.
  if (!FStyleOpen) return;
  if (Name == u"sz") {
    const String size = FReader.GetAttr(u"val");
    if (TryFastStrToFloat(size)) FOut += u"font-size:" + size + u"pt;";
  } else if (Name == u"rFont") {
    // Escaped twice: for the CSS string first, then for the HTML attribute around it.
    FOut += u"font-family:'" + EscapeXMLChars(CSSEscape(FReader.GetAttr(u"val"))) + u"';";
  } else if (Name == u"b") {
    FOut += u"font-weight:bold;";
    FBold = true;
  } else if (Name == u"i") {
    FOut += u"font-style:italic;";
    FItalic = true;
  } else if (Name == u"color") {
    const String color = RunColorCSS(FDocument, FReader);
    if (!color.empty()) FOut += u"color:" + color + u";";
  }
}

void TRichTextWriter::End(StringView Name)
{
  if (Name == u"rPr" && FStyleOpen) {
    // Stated outright so that the run does not inherit bold or italic from the element around it.
    if (!FBold) FOut += u"font-weight:normal;";
    if (!FItalic) FOut += u"font-style:normal;";
  } else if (Name == u"r" && FInRun) {
    // A run without text still has its start tag open here.
    CloseStyle();
    FOut += u"</span>";
    FInRun = false;
  }
}

void TRichTextWriter::Text(StringView Value)
{
  // Kept raw, because the string may turn out to have no runs at all.
  if (!FHasRuns) {
    FOut += Value;
    return;
  }
  CloseStyle();
  FOut += EncodeHTMLEntities(Value);
}

String TRichTextWriter::Finish()
{
  if (FInRun) End(u"r");
  return std::move(FOut);
}

}  // namespace

String HexColorCSS(StringView Text)
{
  const std::uint32_t argb = ParseCSSColor(Text);
  if (argb == kBadColor) return {};
  return u"#" + ColorToHex6(argb);
}

std::int64_t EMUToPixels(std::int32_t EMU)
{
  // 914,400 EMU per inch over 96 px is 9525, so 4762 gives 0 and 4763 gives 1.
  return static_cast<std::int64_t>(std::nearbyint(EMU / 9525.0));
}

String XLSXRichTextToHTML(const TOODocument& Document, THtSAXXMLParser& Reader, bool& HasRuns)
{
  HasRuns = false;
  const int level = Reader.Level;
  TRichTextWriter writer(Document, Reader);
  String plain;
  int inText = 0;  // open "t" elements
  // Ends when the reader rises above its level on entry, or when the input runs out.
  while (Reader.Next() && Reader.Level >= level) {
    const String& name = Reader.TagNS();
    switch (Reader.EventType()) {
      case seTagStart:
        if (name == u"t") ++inText;
        if (!Document.TextOnly) writer.Start(name);
        break;
      case seTagEnd:
        if (name == u"t" && inText > 0) --inText;
        if (!Document.TextOnly) writer.End(name);
        break;
      case seText:
        // Text outside "t", such as blanks between elements, is not content.
        if (inText == 0) break;
        if (Document.TextOnly) plain += Reader.Text();
        else writer.Text(Reader.Text());
        break;
    }
  }
  if (Document.TextOnly) return plain;
  HasRuns = writer.HasRuns();
  return writer.Finish();
}

}  // namespace html
