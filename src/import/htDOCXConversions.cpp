#include "import/htDOCXConversions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/base/htFastString.h"
#include "html/base/htGraphics.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/dom/htSerialize.h"
#include "html/xml/htXMLNode.h"
#include "import/base/htOODocument.h"

namespace html {

namespace {

// The CSS side of a border or margin child; empty for other children.
StringView SideOf(StringView Tag)
{
  if (Tag == u"w:top") return u"top";
  if (Tag == u"w:left" || Tag == u"w:start") return u"left";
  if (Tag == u"w:bottom") return u"bottom";
  if (Tag == u"w:right" || Tag == u"w:end") return u"right";
  return {};
}

std::int32_t ClampToInt32(double Value)
{
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(Value, lo, hi));
}

}  // namespace

bool IsMetafilePath(StringView Path)
{
  const String lower = qvx::AsciiLower(Path);
  return lower.ends_with(u".wmf") || lower.ends_with(u".emf");
}

String PictureFormat(const RawByteString& Bytes, StringView Path)
{
  const std::string_view head(Bytes);
  if (head.starts_with("\x89PNG")) return u"png";
  if (head.starts_with("\xFF\xD8")) return u"jpeg";
  if (head.starts_with("GIF8")) return u"gif";
  if (head.starts_with("BM")) return u"bmp";
  if (head.starts_with("II*") || head.starts_with("MM\0*")) return u"tiff";
  if (head.starts_with("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return u"webp";
  const auto dot = Path.rfind(u'.');
  const auto slash = Path.rfind(u'/');
  if (dot == StringView::npos || (slash != StringView::npos && slash > dot)) return {};
  return qvx::AsciiLower(Path.substr(dot + 1));
}

std::int32_t TwipsOf(StringView Text)
{
  if (Text.ends_with(u"pt")) {
    const std::optional<double> points = TryFastStrToFloat(Text.substr(0, Text.size() - 2));
    if (!points || !std::isfinite(*points)) return 0;
    return ClampToInt32(std::nearbyint(*points) * 20);
  }
  int value = 0;
  return qvx::TryStrToInt(Text, value) ? value : 0;
}

String FormatTwips(StringView Text, std::int32_t Divisor, bool Negatives)
{
  std::int32_t twips = TwipsOf(Text);
  if (!Negatives && twips < 0) twips = 0;
  if (Divisor == 0) return u"0";
  char16_t text[kFixedPointCapacity];
  return String(text, FormatFixedPoint(static_cast<double>(twips) / Divisor, 1, true, text));
}

String Decimals(double Value, int Digits)
{
  char16_t text[kFixedPointCapacity];
  return String(text, FormatFixedPoint(Value, Digits, true, text));
}

String ColorAttrCSS(StringView Value)
{
  if (Value == u"auto") return u"black";
  return HexColorCSS(Value);
}

String ColorValueCSS(const THtXMLNode& Node)
{
  return ColorAttrCSS(Node.GetAttribute(u"w:val"));
}

String BorderSideCSS(const THtXMLNode& Side, StringView Style)
{
  const String val = Side.GetAttribute(u"w:val");
  if (val == u"nil" || val == u"none") return u"none";
  String css(Style);
  const String color = ColorAttrCSS(Side.GetAttribute(u"w:color"));
  if (!color.empty()) css += u" " + color;
  return css + u" " + FormatTwips(Side.GetAttribute(u"w:sz"), 8) + u"pt";
}

String DocumentBorderCSS(const THtXMLNode& Side)
{
  const String val = Side.GetAttribute(u"w:val");
  return BorderSideCSS(Side, val == u"dashed" || val == u"dotted" ? StringView(val) : StringView(u"solid"));
}

String SideBordersCSS(const THtXMLNode& Borders)
{
  String css;
  for (int i = 0; i < Borders.GetCount(); ++i) {
    const THtXMLNode& child = *Borders.GetNode(i);
    const StringView side = SideOf(child.Tag());
    if (!side.empty()) css += u"border-" + String(side) + u": " + DocumentBorderCSS(child) + u";";
  }
  return css;
}

String SidePaddingCSS(const THtXMLNode& Margins)
{
  String css;
  for (int i = 0; i < Margins.GetCount(); ++i) {
    const THtXMLNode& child = *Margins.GetNode(i);
    const StringView side = SideOf(child.Tag());
    if (!side.empty())
      css += u"padding-" + String(side) + u":" + FormatTwips(child.GetAttribute(u"w:w"), 20, false) + u"pt;";
  }
  return css;
}

std::int32_t TwipsOrPointsToPixels(StringView Text)
{
  const bool points = Text.ends_with(u"pt");
  const double value = points ? FastStrToFloat(Text.substr(0, Text.size() - 2)) * 96 / 72 : FastStrToFloat(Text) / 15;
  return static_cast<std::int32_t>(std::lround(std::clamp(value, -1e9, 1e9)));
}

double LengthToPixels(StringView Text)
{
  if (Text.ends_with(u"pt")) return FastStrToFloat(Text.substr(0, Text.size() - 2)) * 96 / 72;
  return FastStrToFloat(Text);
}

double ArcSize(StringView Text)
{
  if (Text.ends_with(u"f")) return FastStrToFloat(Text.substr(0, Text.size() - 1)) / 65536;
  return FastStrToFloat(Text);
}

String WidthMeasureCSS(const THtXMLNode& Node)
{
  const String w = Node.GetAttribute(u"w:w");
  // A measure with its unit is passed on only when it is a number, so the
  // file's text cannot carry anything else into the style.
  if (w.ends_with(u"pt")) return TryFastStrToFloat(StringView(w).substr(0, w.size() - 2)) ? w : String();
  const String type = Node.GetAttribute(u"w:type");
  if (type == u"pct") return FormatTwips(w, 50) + u"%";
  if (type == u"dxa") return FormatTwips(w, 20) + u"pt";
  if (type == u"nil") return u"0";
  return {};
}

String RelationshipPath(const TOORelations& Relations, StringView Id)
{
  const String target = Relations.Target(Id);
  if (target.empty()) return {};
  if (target.starts_with(u"../")) return target.substr(3);
  if (target.starts_with(u"/media/")) return target.substr(1);
  return u"word/" + target;
}

RawByteString ReadRelationshipImage(const TOODocument& Document, StringView Id, String& Path)
{
  Path = Document.Relations ? RelationshipPath(*Document.Relations, Id) : String();
  if (Path.empty() || !Document.Package || !Document.Package->HasEntry(Path)) return {};
  if (!Document.EmbedImages && !IsMetafilePath(Path)) return {};
  return Document.Package->ReadEntry(Path);
}

void RelationshipPictureToHTML(const TOODocument& Document, StringView Id, StringView ImgStyle, bool NoImages,
                               StringView Target, TFastString& Out)
{
  String path;
  const RawByteString bytes = ReadRelationshipImage(Document, Id, path);
  if (IsMetafilePath(path) && THtDocumentConverter::ImageConverter()) {
    if (const THtPictureRenderer render = THtOfficeDocument::MetafileRenderer()) {
      const String html = render(bytes, TRect{0, 0, 0, 0}, NoImages, Target);
      if (!html.empty()) {
        Out.Add(html);
        return;
      }
    }
  }
  Out.Add(u"<img ");
  if (!ImgStyle.empty()) Out.Add(u"style=\"").Add(EscapeXMLChars(ImgStyle)).Add(u"\"");
  if (Document.EmbedImages) {
    const RawByteString base64 = RawToBase64(bytes);
    Out.Add(u" src=\"data:image/bitmap;base64,").Add(String(base64.begin(), base64.end())).Add(u"\">");
  } else {
    Out.Add(u" loading=\"lazy\" src=\"").Add(Document.ImagePrefix).Add(EscapeXMLChars(path)).Add(u"\">");
  }
}

void ObjectImageToHTML(const TOODocument& Document, const THtXMLNode& Object, TFastString& Out)
{
  const THtXMLNode* image = Object.NodebyName(u"v:shape/v:imagedata");
  const String id = image ? image->GetAttribute(u"r:id") : String();
  if (id.empty()) return;
  const String style = Object.NodebyName(u"v:shape")->GetAttribute(u"style");
  RelationshipPictureToHTML(Document, id, qvx::ReplaceAllText(style, u"absolute", u"static"), false, style, Out);
}

}  // namespace html
