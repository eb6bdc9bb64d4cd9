/*
 * Turns canvas drawing calls into SVG text, appended to one writer in call order, so later
 * elements paint over earlier ones. BeginScene starts a fresh writer and fresh group counts;
 * EndScene closes the open groups and stores the finished svg element in the last page. SVG
 * elements cannot undo a transform or clip, so these open nested g elements, and FGCounts holds,
 * per saved state, how many a restore must close. Anchors travel through CustomAttributes:
 * DrawLink leaves an id there and the next DrawString writes it on its text element.
 */
#include "html/canvas/htSVGCanvas.h"

#include <algorithm>

#include "Common/xBase64.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"

namespace html {

namespace {

constexpr std::size_t kSceneCapacity = 1 << 20;  // characters

// The data URL type of a picture; empty for types SVG readers do not show.
StringView MediaType(THtImageType type)
{
  switch (type) {
    case itPNG:
      return u"image/png";
    case itJPEG:
      return u"image/jpeg";
    case itGIF:
      return u"image/gif";
    case itBMP:
      return u"image/bmp";
    case itSVG:
      return u"image/svg+xml";
    default:
      return {};
  }
}

StringView TextDecoration(THtFontStyles style)
{
  const bool under = style.Has(hfsUnderline), struck = style.Has(hfsStrikeOut);
  // CSS takes several decorations as one space-separated value, so underline and strike-out
  // together need a combined string.
  return under && struck ? u"underline line-through" : under ? u"underline" : struck ? u"line-through" : u"";
}

StringView WritingMode(TCSSWritingMode mode)
{
  switch (mode) {
    case wmVerticalRL:
      return u"vertical-rl";
    case wmVerticalLR:
      return u"vertical-lr";
    case wmSidewaysRL:
      return u"sideways-rl";
    case wmSidewaysLR:
      return u"sideways-lr";
    default:
      return u"";
  }
}

float Width(const TRectF& r) { return r.Right - r.Left; }
float Height(const TRectF& r) { return r.Bottom - r.Top; }

}  // namespace

// The content goes in as it is, without escaping, so it must already be well-formed markup with
// its groups closed.
String SVGElement(int width, int height, StringView content)
{
  return u"<svg version=\"1.0\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
         u" width=\"" + qvx::IntToStr(width) + u"\" height=\"" + qvx::IntToStr(height) + u"\">" + String(content) +
         u"</svg>";
}

THtSVGCanvas::THtSVGCanvas(std::shared_ptr<THtCanvas> refCanvas) : THtMeasuredCanvas(std::move(refCanvas)) {}

THtCanvasFlags THtSVGCanvas::GetFlags() const
{
  THtCanvasFlags flags = RefCanvas().GetFlags();
  flags.Exclude(hcfSupportsTextLayouts);
  flags.Include(hcfSupportsImageRef);
  return flags;
}

// EndScene casts the last page to THtPageSVG without a check, so the pages must be of that type.
std::unique_ptr<THtPage> THtSVGCanvas::CreatePage(float widthMM, float heightMM, int number, int dpi) const
{
  return std::make_unique<THtPageSVG>(widthMM, heightMM, number, dpi);
}

THtSVGWriter& THtSVGCanvas::Writer()
{
  // Created on demand, so drawing before BeginScene has a writer too; BeginScene then replaces it
  // and drops that text.
  if (!FWriter) FWriter = std::make_unique<THtSVGWriter>();
  return *FWriter;
}

// Escapes the value here, so callers pass raw text and must not escape it first. The name is
// written unchanged.
void THtSVGCanvas::Attr(StringView name, StringView value)
{
  Writer().s(u" ").s(name).s(u"=\"").s(EscapeXMLCharsNumeric(value)).s(u"\"");
}

void THtSVGCanvas::AttrNum(StringView name, float value)
{
  Writer().s(u" ").s(name).s(u"=\"").F(value).s(u"\"");
}

void THtSVGCanvas::OpenGroup(StringView attribute, StringView value)
{
  Writer().s(u"<g");
  Attr(attribute, value);
  Writer().s(u">");
  // The group belongs to the innermost saved state, whose restore will close it.
  if (!FGCounts.empty()) ++FGCounts.back();
}

void THtSVGCanvas::CloseGroups(int count)
{
  for (int i = 0; i < count; ++i) Writer().s(u"</g>");
}

// --- scene and state ---

void THtSVGCanvas::BeginScene(THtCanvasScene& scene)
{
  THtCanvas::BeginScene(scene);
  FWriter = std::make_unique<THtSVGWriter>(kSceneCapacity);
  // The bottom entry must exist before the scale and shift below: OpenGroup counts nothing while
  // the stack is empty, and EndScene would then leave their groups open.
  FGCounts.assign(1, 0);
  if (scene.Scale != 1) ScaleTransform(scene.Scale, scene.Scale);
  if (scene.ViewPort.Left != 0 || scene.ViewPort.Top != 0)
    TranslateTransform(static_cast<float>(scene.ViewPort.Left), static_cast<float>(scene.ViewPort.Top));
}

void THtSVGCanvas::EndScene()
{
  // Groups are closed before Markup() is read, or the page would get unbalanced tags. Only the top
  // entry is closed, so each SaveState needs its RestoreState before the scene ends.
  if (!FGCounts.empty()) CloseGroups(FGCounts.back());
  FGCounts.clear();
  THtCanvas::EndScene();
  if (GetPageCount() == 0) return;
  auto& page = static_cast<THtPageSVG&>(GetPage(GetPageCount() - 1));
  page.SVG = SVGElement(page.WidthPx, page.HeightPx, Markup());
}

void THtSVGCanvas::SaveState()
{
  THtCanvas::SaveState();
  // A new state starts with no groups of its own. If a clip and a transform follow, the entry
  // becomes 2 and RestoreState writes two closing tags, leaving the groups of outer states open.
  FGCounts.push_back(0);
}

void THtSVGCanvas::RestoreState()
{
  THtCanvas::RestoreState();
  if (FGCounts.empty()) return;
  CloseGroups(FGCounts.back());
  FGCounts.pop_back();
}

void THtSVGCanvas::MatrixTransform(const THtMatrixData& m, bool add)
{
  THtCanvas::MatrixTransform(m, add);
  if (!m.AsString(true).empty()) OpenGroup(u"transform", m.AsString(false));
}

// Clips by wrapping what follows in a group that refers to a new clipPath. Nested groups are cut
// by each enclosing clip, which gives the intersection without computing it. The rectangle is read
// in the coordinates of the transform groups already open.
void THtSVGCanvas::IntersectClip(const TRectF& r)
{
  const String id = qvx::IntToStr(FIds);
  Writer().s(u"<defs><clipPath id=\"" + id + u"\"><rect x=\"" + FloatToStrDecimals(r.Left, 2) + u"\" y=\"" +
             FloatToStrDecimals(r.Top, 2) + u"\" width=\"" + FloatToStrDecimals(Width(r), 2) + u"\" height=\"" +
             FloatToStrDecimals(Height(r), 2) + u"\"/></clipPath></defs>");
  OpenGroup(u"clip-path", u"url(#" + id + u")");
  // BeginScene does not reset the counter, so ids stay distinct across the scenes of one canvas.
  ++FIds;
}

// --- shapes ---

void THtSVGCanvas::DrawPath(THtPen& pen, const THtPath& path) { Writer().StrokePath(path, pen); }

// Only the brush's colour reaches the markup, and the shape comes from the path's text form.
void THtSVGCanvas::FillPath(THtBrush& brush, const THtPath& path) { Writer().Path(path.AsString(), brush.GetColor(), 0, 0); }

void THtSVGCanvas::DrawLine(THtPen& pen, float x1, float y1, float x2, float y2)
{
  Writer().s(u"<line");
  AttrNum(u"x1", x1);
  AttrNum(u"y1", y1);
  AttrNum(u"x2", x2);
  AttrNum(u"y2", y2);
  Writer().Stroke(pen).s(u"/>");
}

void THtSVGCanvas::Box(float x, float y, float w, float h)
{
  AttrNum(u"x", x);
  AttrNum(u"y", y);
  AttrNum(u"width", w);
  AttrNum(u"height", h);
}

void THtSVGCanvas::Radii(float radiusX, float radiusY)
{
  AttrNum(u"rx", radiusX);
  AttrNum(u"ry", radiusY);
}

// Converts the box to a centre and radii: a box at (10, 20) sized 40 by 30 gives cx 30, cy 35, rx
// 20, ry 15. The tag is left open for the caller to add its paint and close it.
void THtSVGCanvas::OpenEllipse(float x, float y, float w, float h)
{
  Writer().s(u"<ellipse");
  AttrNum(u"cx", x + w / 2);
  AttrNum(u"cy", y + h / 2);
  Radii(w / 2, h / 2);
}

void THtSVGCanvas::DrawRectangle(THtPen& pen, float x, float y, float w, float h)
{
  // SVG fills shapes with black by default, so an outline has to turn the fill off.
  Writer().s(u"<rect fill=\"none\"");
  Box(x, y, w, h);
  Writer().Stroke(pen).s(u"/>");
}

void THtSVGCanvas::RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY)
{
  Writer().s(u"<rect fill=\"none\"");
  Box(r.Left, r.Top, Width(r), Height(r));
  Radii(radiusX, radiusY);
  Writer().Stroke(pen).s(u"/>");
}

void THtSVGCanvas::FillRectangle(THtBrush& brush, float x, float y, float w, float h)
{
  Writer().s(u"<rect");
  Box(x, y, w, h);
  Attr(u"fill", ColorToCSSHex(brush.GetColor()));
  Writer().s(u"/>");
}

void THtSVGCanvas::FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY)
{
  Writer().s(u"<rect");
  Attr(u"fill", ColorToCSSHex(brush.GetColor()));
  Writer().s(u" stroke=\"none\"");
  Box(r.Left, r.Top, Width(r), Height(r));
  Radii(radiusX, radiusY);
  Writer().s(u"/>");
}

void THtSVGCanvas::DrawEllipse(THtPen& pen, float x, float y, float w, float h)
{
  OpenEllipse(x, y, w, h);
  Writer().s(u" fill=\"none\"").Stroke(pen).s(u"/>");
}

void THtSVGCanvas::FillEllipse(THtBrush& brush, float x, float y, float w, float h)
{
  OpenEllipse(x, y, w, h);
  Attr(u"fill", ColorToCSSHex(brush.GetColor()));
  Writer().s(u"/>");
}

// --- text ---

void THtSVGCanvas::DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                              int length)
{
  TCSSStyleSet set;
  set.SetValue(u"font-family", font.RealName);
  set.SetValue(u"font-size", FloatToStrDecimals(font.Height(), 2) + u"px");
  set.SetValue(u"fill", ColorToCSSHex(style.Color));
  if (font.Style().Has(hfsBold)) set.SetValue(u"font-weight", u"bold");
  if (font.Style().Has(hfsItalic)) set.SetValue(u"font-style", u"italic");
  Writer().s(u"<text");
  AttrNum(u"x", r.Left);
  // SVG places text by its baseline, so the ascent is added: top 100 and ascent 12 give y 112.
  AttrNum(u"y", r.Top + font.Ascent);
  for (const auto& [name, value] : CustomAttributes) Attr(name, value);
  // Waiting attributes serve one text element only; keeping them would repeat an id on the next.
  CustomAttributes.clear();
  // The class is looked up before decoration, writing mode and opacity are set, so these do not
  // affect which class is chosen and go into the style attribute.
  const String className = FIndexer.IndexSVGTextStyle(set);
  if (!className.empty()) Attr(u"class", className);
  set.SetValue(u"text-decoration", TextDecoration(font.Style()));
  set.SetValue(u"writing-mode", WritingMode(style.WritingMode));
  // The element's opacity fades its text as it fades its boxes.
  if (style.Opacity < 1) set.SetValue(u"opacity", FloatToStrDecimals(std::max(style.Opacity, 0.0f), 2));
  if (const String rest = set.AsString(); !rest.empty()) Attr(u"style", rest);
  // firstChar is 1-based; a negative length takes the rest of the string.
  const std::size_t from = std::min(s.size(), static_cast<std::size_t>(std::max(firstChar - 1, 0)));
  // An offset equal to the size gives empty text, and substr cuts a count that runs past the end.
  const std::size_t count = length < 0 ? StringView::npos : static_cast<std::size_t>(length);
  // The no-break space's name is HTML's, not XML's.
  const String text = qvx::ReplaceAllText(EscapeXMLChars(s.substr(from, count)), u"&nbsp;", u" ");
  Writer().s(u">").s(text).s(u"</text>\r\n");
}

// --- links ---

void THtSVGCanvas::DrawLink(const TRectF&, const String& href, bool isAnchor)
{
  if (!isAnchor) return;
  const auto waiting =
      std::find_if(CustomAttributes.begin(), CustomAttributes.end(), [](const auto& a) { return a.first == u"id"; });
  // An element can carry just one id. With anchors "a" and "b" and no text between them, "a" is
  // written now as an empty link element and "b" waits for the next text.
  if (waiting != CustomAttributes.end()) {
    Writer().s(u"<a");
    Attr(u"id", waiting->second);
    Writer().s(u"/>");
    waiting->second = href;
  } else {
    CustomAttributes.emplace_back(u"id", href);
  }
}

// This element is not counted in FGCounts, so groups opened inside the link must be closed before
// EndLink.
void THtSVGCanvas::BeginLink(const String& href, const String& title)
{
  Writer().s(u"<a");
  Attr(u"href", href);
  Attr(u"title", title);
  Writer().s(u">");
}

void THtSVGCanvas::EndLink() { Writer().s(u"</a>"); }

// --- images ---

void THtSVGCanvas::DrawImage(const THtImage& image, const TRectF& r, float)
{
  const StringView type = MediaType(image.ImageType);
  // A picture with a URL is written whatever its type; without one it needs both bytes and a known
  // media type.
  if (image.Url.empty() && (image.GetBytes().empty() || type.empty())) return;
  Writer().s(u"<image");
  AttrNum(u"x", r.Left);
  AttrNum(u"y", r.Top);
  // A zero size is left out, because an explicit 0 would stop the picture from being shown.
  if (Width(r) != 0) AttrNum(u"width", Width(r));
  if (Height(r) != 0) AttrNum(u"height", Height(r));
  if (!image.Url.empty()) {
    Attr(u"xlink:href", image.Url);
  } else {
    const TBytes& bytes = image.GetBytes();
    const std::string base64 =
        qvx::EncodeBase64Lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Writer().s(u" xlink:href=\"data:").s(type).s(u";base64,").s(qvx::Utf8ToString(base64)).s(u"\"");
  }
  Writer().s(u"/>");
}

}  // namespace html
