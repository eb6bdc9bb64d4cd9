/*
 * Searches XML trees and finished HTML for single items, and writes the pieces of markup that
 * drawings share. The largest part writes a raster picture in a fixed order: first the bytes are
 * recoloured if needed, then the source text is built from them, and last the img, with or without
 * a clip box, is put around that text. Text from the document goes through EscapeXMLChars before
 * it enters an attribute.
 */
#include "import/drawings/htDrawingHTML.h"

#include <vector>

#include "html/base/htEncoding.h"
#include "html/base/htFastString.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOODocument.h"

namespace html {

String Decimals2(double Value)
{
  TFastString text(32);
  text.Add(Value, 2, true);
  return text.AsString();
}

const THtXMLNode* FindDescendant(const THtXMLNode& Root, StringView Tag)
{
  // Each entry holds a node on the current path and the index of its next child to visit, so the
  // stack is as deep as the path, not as large as the tree.
  std::vector<std::pair<const THtXMLNode*, int>> stack{{&Root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next >= node->GetCount()) {
      stack.pop_back();
      continue;
    }
    // The index advances before the push below, because emplace_back may move the entries and
    // leave node and next dangling.
    const THtXMLNode* child = node->GetNode(next++);
    if (child->Tag() == Tag) return child;
    stack.emplace_back(child, 0);
  }
  return nullptr;
}

// The CSS escapes go in first and the XML ones last, over the whole string, as a browser undoes
// them in the opposite order: A'B is first 'A\'B'.
String QuoteTypeface(StringView Typeface)
{
  String quoted = u"'";
  for (const char16_t c : Typeface) {
    if (c == u'\'' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  return EscapeXMLChars(quoted + u"'");
}

String FirstImageSource(StringView Html)
{
  const std::size_t img = Html.find(u"<img");
  if (img == StringView::npos) return {};
  const std::size_t src = Html.find(u" src=\"", img);
  if (src == StringView::npos) return {};
  // Skips the six characters of the searched text, leading blank and opening quote included.
  const std::size_t start = src + 6;
  const std::size_t end = Html.find(u'"', start);
  // A value without a closing quote runs to the end of Html. Entities in it stay as written.
  return String(Html.substr(start, end == StringView::npos ? StringView::npos : end - start));
}

String AfterFirstSlash(StringView Target)
{
  // A target without a slash comes back whole.
  const std::size_t slash = Target.find(u'/');
  return String(slash == StringView::npos ? Target : Target.substr(slash + 1));
}

namespace {

// "#rrggbb" as 0xRRGGBB; 0 for anything else.
std::uint32_t ColorValue(StringView Color)
{
  // Only the first seven characters count, so an alpha after them is ignored.
  if (Color.size() < 7 || Color[0] != u'#') return 0;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char16_t c = Color[i];
    // Setting bit 0x20 turns A to F into a to f, so both cases share one range test.
    const int digit = c >= u'0' && c <= u'9'                     ? c - u'0'
                      : (c | 0x20) >= u'a' && (c | 0x20) <= u'f' ? (c | 0x20) - u'a' + 10
                                                                 : -1;
    if (digit < 0) return 0;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

String RasterPictureHTML(TOODocument& Document, const THtXMLNode& Blip, RawByteString Bytes, String Format,
                         StringView Name, int Width, int Height, const TBlipColorFunc& Color)
{
  // Done only for embedded pictures: a linked one is written by name, and Bytes never reach the
  // output.
  if (const THtXMLNode* change = Document.EmbedImages ? Blip.NodebyName(u"a:clrChange") : nullptr) {
    const String from = Color(change->NodebyName(u"a:clrFrom"));
    const String to = Color(change->NodebyName(u"a:clrTo"));
    // Nine characters ending in "00" are "#rrggbb" with an alpha of zero, that is, fully
    // transparent. Other targets leave the picture as it is, as does a missing image converter.
    if (to.size() == 9 && to.ends_with(u"00") && THtDocumentConverter::ImageConverter()) {
      TBytes data(Bytes.begin(), Bytes.end());
      Document.MakeTransparent(data, Format, ColorValue(from));
      Bytes.assign(data.begin(), data.end());
    }
  }
  // This text starts inside the style attribute that the img below has left open: the opacity
  // belongs to the style, then a quote closes it and src begins. It must therefore be added last,
  // and whoever adds it closes the src quote.
  String source;
  if (const THtXMLNode* fade = Blip.NodebyName(u"a:alphaModFix"); fade && fade->HasAttribute(u"amt"))
    source = u"opacity:" + Decimals2(fade->GetAttrI(u"amt", 0) / 100000.0) + u";";
  if (Document.EmbedImages)
    source += u"\" src=\"data:image/" + EscapeXMLChars(Format) + u";base64," +
              BytesToBase64(TBytes(Bytes.begin(), Bytes.end()));
  else
    source += u"\" loading=\"lazy\" src=\"" + EscapeXMLChars(Document.ImagePrefix + String(Name));

  TFastString out(256);
  const THtXMLNode* crop = Blip.Parent() ? Blip.Parent()->NodebyName(u"a:srcRect") : nullptr;
  // An "a:srcRect" without attributes crops nothing and takes the plain img.
  if (crop && crop->Attributes() && crop->Attributes()->Count() > 0) {
    const auto percent = [&](StringView name) { return crop->GetAttrI(name, 0) / 1000.0; };
    double cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    out.Add(u"<div style=\"position:absolute;max-width:100%;max-height:100%;overflow:hidden;");
    if (Width != 0) {
      out.Add(u"width:").Add(Width).Add(u"px;");
      // Shares come in thousandths of a percent: l of 10000 is 10 percent, which at a Width of 200
      // makes cropLeft 20 and moves the img 20 px to the left.
      cropLeft = Width * percent(u"l") / 100;
      cropRight = Width * percent(u"r") / 100;
    }
    if (Height != 0) {
      out.Add(u"height:").Add(Height).Add(u"px;");
      cropTop = Height * percent(u"t") / 100;
      cropBottom = Height * percent(u"b") / 100;
    }
    out.Add(u"\"><img style=\"position:relative;left:")
        .Add(Decimals2(-cropLeft))
        .Add(u"px;top:")
        .Add(Decimals2(-cropTop))
        .Add(u"px;");
    // Both sizes are needed for a size in px; otherwise the img fills the clip box.
    if (Width != 0 && Height != 0)
      out.Add(u"width:")
          .Add(Decimals2(Width + cropLeft + cropRight))
          .Add(u"px;height:")
          .Add(Decimals2(Height + cropTop + cropBottom))
          .Add(u"px;");
    else
      out.Add(u"width:100%;height:100%;");
    out.Add(source).Add(u"\"/></div>");
  } else {
    out.Add(u"<img style=\"position:absolute;max-width:100%;max-height:100%; ");
    if (Width != 0) out.Add(u"width:").Add(Width).Add(u"px;");
    if (Height != 0) out.Add(u"height:").Add(Height).Add(u"px;");
    out.Add(source).Add(u"\"/>");
  }
  return out.AsString();
}

}  // namespace html
