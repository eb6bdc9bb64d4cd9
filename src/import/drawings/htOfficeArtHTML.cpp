// TOfficeArtShape as positioned HTML: fill, line, shadow, geometry, pictures
// and text, in the order the shape's layers stack.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "Common/xBase64.h"
#include "Common/xByteOrder.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOOConversions.h"
#include "import/base/htOODocument.h"
#include "import/base/htOfficeColors.h"
#include "import/drawings/htOOShape.h"
#include "import/drawings/htOfficeArtShape.h"

namespace html {

namespace {

// Property numbers of the renderer.
constexpr std::uint16_t kRotation = 0x0004, kDxTextLeft = 0x0081, kDxTextRight = 0x0083, kWrapText = 0x0085,
                        kAnchorText = 0x0087, kTextFlow = 0x0088, kPib = 0x0104, kPictureTransparent = 0x0107,
                        kGeoLeft = 0x0140, kGeoTop = 0x0141, kGeoRight = 0x0142, kGeoBottom = 0x0143,
                        kAdjustValue = 0x0147, kPInscribe = 0x0157, kGeometryBooleans = 0x017F, kFillType = 0x0180,
                        kFillColor = 0x0181, kFillOpacity = 0x0182, kFillBackColor = 0x0183, kFillBlip = 0x0186,
                        kFillAngle = 0x018B, kFillFocus = 0x018C, kFillRectRight = 0x0193, kFillRectBottom = 0x0194,
                        kFillShadeColors = 0x0197, kFillBooleans = 0x01BF, kLineWidth = 0x01CB, kLineDashing = 0x01CE,
                        kLineBooleans = 0x01FF, kShadowColor = 0x0201, kShadowOpacity = 0x0204, kShadowOffsetX = 0x0205,
                        kShadowOffsetY = 0x0206, kShadowBooleans = 0x023F, kTableProperties = 0x03A0;
// Flag in the top byte of a colour value: the low byte is then an index into the colour scheme.
// Shifting the value left by 24 drops the flag and leaves that index in the top byte, the form
// handed to SchemeColor; 0x08000004 becomes 0x04000000.
constexpr std::uint32_t kSchemeIndex = 0x08000000;
// Used for the left and right inset when the shape has no property for it. At 9525 EMU per pixel
// this is 9.6 px.
constexpr std::int32_t kDefaultTextInset = 91440;  // EMU
// Element size in an array header that marks vertices stored as two 16-bit numbers, 4 bytes each,
// where the other form takes 8 bytes.
constexpr std::uint16_t kHalfSizeElement = 0xFFF0;
// Array properties begin with this header: the element count is its first 16-bit word and the
// element size its third. The elements follow directly.
constexpr std::size_t kArrayHeaderSize = 6;

// Digits other than 1 and 2 give up to four decimals. Trailing zeros are dropped, so 1.50 is
// written as 1.5.
String Decimals(double Value, int Digits)
{
  return FormatFloatInvariant(Digits == 1 ? u"0.#" : Digits == 2 ? u"0.##" : u"0.####", Value);
}

String Int(std::int64_t Value)
{
  return qvx::IntToStr(Value);
}

// A picture property holds a 1-based store index.
int PictureIndex(std::int32_t Value)
{
  // Subtracting in 64 bits keeps the lowest 32-bit value from overflowing. A stored 1 gives index
  // 0 and a stored 0 gives -1, so callers must be ready for GetPicture to find nothing.
  return static_cast<int>(std::max<std::int64_t>(std::int64_t{Value} - 1, INT32_MIN));
}

// The box of the shape element, turned around its centre for rotations near 90 and 270 degrees.
String BoxCSS(const TRect& R, double Rotation)
{
  // Widths and heights are taken in 64 bits because the difference of two int coordinates may not
  // fit an int.
  const std::int64_t w = std::int64_t{R.Right} - R.Left, h = std::int64_t{R.Bottom} - R.Top;
  // CSS turns the element around its centre after layout, so width and height are swapped here and
  // the corner moved to keep that centre. A box at 0,0 of 100 by 40 turned by 90 degrees gives
  // left 30, top -30, width 40, height 100; both have their centre at 50,20. The limits
  // themselves, such as exactly 45, take the plain branch.
  if ((Rotation > 45 && Rotation < 135) || (Rotation > 225 && Rotation < 315))
    return u"left: " + Int(R.Left + (w - h) / 2) + u"px; top: " + Int(R.Top - (w - h) / 2) + u"px; height: " +
           Int(w) + u"px; width: " + Int(h) + u"px;";
  return u"left: " + Int(R.Left) + u"px; top: " + Int(R.Top) + u"px; width: " + Int(w) + u"px; height: " + Int(h) +
         u"px;";
}

// Builds one transform declaration from the flip bits and the angle. CSS applies the list from
// right to left, so the shape is rotated first and mirrored afterwards; swapping the two parts
// would change the picture of a shape that has both.
String TransformCSS(std::uint32_t Flags, double Rotation)
{
  const bool flipH = Flags & 0x40, flipV = Flags & 0x80;
  String text = flipH && flipV ? u" scale(-1, -1)" : flipH ? u" scale(-1, 1)" : flipV ? u" scale(1, -1)" : u"";
  if (Rotation != 0) text += u" rotate(" + Decimals(Rotation, 1) + u"deg)";
  // Each part brings its own leading space, and a shape with neither flip nor rotation gets no
  // declaration at all.
  return text.empty() ? String() : u"transform:" + text + u";";
}

// Runs clipped to the text and to the end of the run before, so that each
// character belongs to at most one run: [Begin, End) as 0-based indexes.
struct TClippedRun {
  std::size_t Begin, End;
  // Points into the run list given to ClipRuns, so that list must outlive the clipped runs and
  // must not be resized meanwhile.
  const TOfficeTextRun* Run;
};

// Walks the runs in order and lets an earlier run win where two overlap. With 10 characters, a run
// at 1 of length 4 gives [0, 4); a second at 3 of length 5 would cover [2, 7) and is cut to [4,
// 7).
std::vector<TClippedRun> ClipRuns(const TOfficeTextRuns& Runs, std::size_t TextLength)
{
  std::vector<TClippedRun> out;
  std::size_t last = 0;
  for (const TOfficeTextRun& run : Runs) {
    const std::int64_t start = std::int64_t{run.Start} - 1;
    // The lower bound must not exceed the upper one for std::clamp. That holds because last only
    // takes values of end, which are themselves cut to TextLength.
    const std::size_t begin = static_cast<std::size_t>(std::clamp<std::int64_t>(start, last, TextLength));
    // A negative length counts as zero, and the sum is formed in 64 bits so that a huge start or
    // length can not wrap.
    const std::size_t end =
        static_cast<std::size_t>(std::clamp<std::int64_t>(start + std::max(run.Length, 0), begin, TextLength));
    // Runs left empty by the clipping are dropped, so users of the result can rely on End being
    // greater than Begin.
    if (end > begin) out.push_back({begin, end, &run});
    last = std::max(last, end);
  }
  return out;
}

}  // namespace

// Carries one shape through the rendering steps. FillText and LineText hold finished CSS values,
// with an empty string meaning no fill or no line. Several steps write to it as well as read it,
// so the order of the calls in RenderHTML matters.
struct TOfficeArtShape::TRenderState {
  // Begins as the shape's bounds, but PresetGeometry replaces it with the text rectangle, and a
  // fill rectangle or PicturesHTML may change it for a shape without width.
  TRect R;
  String FillText, LineText, LineStyle = u"solid";
  // The same choice as LineStyle, as a number for the shape library: 0 solid, 1 dashed, 2 dotted.
  // ResolveLine sets the two together.
  int DashKind = 0;
  float LineWidth = 0;
  double Rotation = 0;
  // Content decides at the end whether the shape yields any HTML. Geometry means that an svg
  // paints the fill and line, so the div gets no background, shadow or border of its own.
  bool Content = false, Geometry = false, Bullets = false;
  String Radius;
};

// The shape type is the position in the tables, so a name can not be added or removed in the
// middle without shifting the others. Types 0 to 135 use the first table and 176 to 200 the
// second: 176 is its first entry, 200 its last. Types between or outside these ranges, and the
// null slots, give an empty name, for which PresetGeometry draws nothing.
String PresetShapeName(std::int32_t ShapeType)
{
  static const char16_t* const kNames[] = {
      nullptr, nullptr, u"roundRect", u"ellipse", u"diamond", u"triangle", u"rtTriangle", u"parallelogram",
      u"trapezoid", u"hexagon", u"octagon", u"mathPlus", u"star5", u"rightArrow", nullptr, u"homePlate", u"cube",
      u"wedgeRoundRectCallout", u"star16", u"curvedConnector2", u"straightConnector1", u"plaque", u"can", u"donut",
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, u"straightConnector1",
      u"bentConnector2", u"bentConnector3", u"bentConnector4", u"bentConnector5", u"curvedConnector2",
      u"curvedConnector3", u"curvedConnector4", u"curvedConnector5", u"callout1", u"callout2", u"callout3",
      u"accentCallout1", u"accentCallout2", u"accentCallout3", u"borderCallout1", u"borderCallout2",
      u"borderCallout3", u"accentBorderCallout1", u"accentBorderCallout2", u"accentBorderCallout3", u"ribbon",
      u"ribbon2", u"chevron", u"pentagon", u"noSmoking", u"star8", u"star16", u"star32", u"wedgeRectCallout",
      u"wedgeRoundRectCallout", u"wedgeEllipseCallout", u"wave", u"foldedCorner", u"leftArrow", u"downArrow",
      u"upArrow", u"leftRightArrow", u"upDownArrow", u"irregularSeal1", u"irregularSeal2", u"lightningBolt",
      u"heart", u"frame", u"quadArrow", u"leftArrowCallout", u"rightArrowCallout", u"upArrowCallout",
      u"downArrowCallout", u"leftRightArrowCallout", u"upDownArrowCallout", u"quadArrowCallout", u"bevel",
      u"leftBracket", u"rightBracket", u"leftBrace", u"rightBrace", u"leftUpArrow", u"bentUpArrow", u"bentArrow",
      u"star24", u"stripedRightArrow", u"notchedRightArrow", u"blockArc", u"smileyFace", u"verticalScroll",
      u"horizontalScroll", u"circularArrow", nullptr, u"uturnArrow", u"curvedRightArrow", u"curvedLeftArrow",
      u"curvedUpArrow", u"curvedDownArrow", u"cloudCallout", u"ellipseRibbon", u"ellipseRibbon2",
      u"flowChartProcess", u"flowChartDecision", u"flowChartInputOutput", u"flowChartPredefinedProcess",
      u"flowChartInternalStorage", u"flowChartDocument", u"flowChartMultidocument", u"flowChartTerminator",
      u"flowChartPreparation", u"flowChartManualInput", u"flowChartManualOperation", u"ellipse",
      u"flowChartPunchedCard", u"flowChartPunchedTape", u"flowChartSummingJunction", u"flowChartOr",
      u"flowChartCollate", u"flowChartSort", u"flowChartExtract", u"flowChartMerge", u"flowChartOfflineStorage",
      u"flowChartOnlineStorage", u"flowChartMagneticTape", u"flowChartMagneticDisk", u"flowChartMagneticDrum",
      u"flowChartDisplay", u"flowChartDelay"};
  static const char16_t* const kHighNames[] = {
      u"flowChartAlternateProcess", u"flowChartOffpageConnector", u"accentCallout1", u"accentCallout2",
      u"borderCallout1", u"borderCallout2", u"leftRightUpArrow", u"sun", u"moon", u"bracketPair", u"bracePair",
      u"star4", u"doubleWave", u"actionButtonBlank", u"actionButtonHome", u"actionButtonHelp",
      u"actionButtonInformation", u"actionButtonForwardNext", u"actionButtonBackPrevious", u"actionButtonEnd",
      u"actionButtonBeginning", u"actionButtonReturn", u"actionButtonDocument", u"actionButtonSound",
      u"actionButtonMovie"};
  // Ties the table sizes to the numbers written out in the range checks below; a changed table
  // stops the build before it can be read out of bounds.
  static_assert(std::size(kNames) == 136 && std::size(kHighNames) == 25);
  const char16_t* name = nullptr;
  if (ShapeType >= 0 && ShapeType < 136)
    name = kNames[ShapeType];
  else if (ShapeType >= 176 && ShapeType <= 200)
    name = kHighNames[ShapeType - 176];
  return name ? String(name) : String();
}

// Colour and font are appended after the run's style text, so they win over the same properties
// there. A colour of 0 and a font of -1 mean not given, and both need the owner to look them up.
// The result is plain CSS; a caller that puts it in an attribute has to escape it, as
// ParagraphsHTML does.
String CharRunCSS(const TOfficeTextRun& Run, TOfficeObject* Owner)
{
  String css = Run.Style ? Run.Style->AsString() : String();
  if (Run.Color != 0 && Owner) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(Owner->GetItemValue(Run.Color));
    css += u"color: " + ColorToCSSHex(OfficeColorToARGB(rgb)) + u";";
  }
  if (Run.Font != -1 && Owner) css += u"font-family: " + CSSQuoted(Owner->GetItemText(Run.Font)) + u";";
  return css;
}

// Cuts the text at carriage returns and vertical tabs and joins the escaped pieces with line
// breaks. Escaping piece by piece keeps the added tags out of the escaping.
String OfficeTextToHTML(StringView Text)
{
  String out;
  std::size_t start = 0;
  // Running one step past the last character flushes the final piece without extra code after the
  // loop. Text ending in a carriage return thus ends in a break followed by an empty piece.
  for (std::size_t i = 0; i <= Text.size(); ++i) {
    if (i < Text.size() && Text[i] != u'\r' && Text[i] != u'\v') continue;
    out += EncodeHTMLEntities(Text.substr(start, i - start));
    if (i < Text.size()) out += u"<br>";
    start = i + 1;
  }
  // A browser would collapse a space at the start of the line, so the first one is made
  // non-breaking.
  if (!out.empty() && out[0] == u' ') out.replace(0, 1, u"&nbsp;");
  return out;
}

// Adds up two sources: the text rectangle inside the shape's geometry, scaled to pixels, and the
// left and right text distances. The returned TRect holds four distances from the edges, not
// coordinates.
TRect TOfficeArtShape::TextInsets() const
{
  TRect insets;
  const TRect bounds = GetBounds();
  const TOfficeArtProperty* inscribe = Find(kPInscribe);
  // The width of the shape's own coordinate space. Each edge that is not given falls back to the
  // matching edge of the bounds.
  const std::int64_t geoW = std::int64_t{Find(kGeoRight) ? Find(kGeoRight)->Value : bounds.Right} -
                            (Find(kGeoLeft) ? Find(kGeoLeft)->Value : bounds.Left);
  const std::int64_t geoH = std::int64_t{Find(kGeoBottom) ? Find(kGeoBottom)->Value : bounds.Bottom} -
                            (Find(kGeoTop) ? Find(kGeoTop)->Value : bounds.Top);
  // The rectangle needs four 32-bit values behind the header, 22 bytes in all. A geometry without
  // width or height would make the scale a division by zero.
  if (inscribe && inscribe->Data.size() >= kArrayHeaderSize + 16 && geoW != 0 && geoH != 0) {
    const std::uint8_t* r = inscribe->Data.data() + kArrayHeaderSize;
    const double sx = (double(bounds.Right) - bounds.Left) / double(geoW);
    const double sy = (double(bounds.Bottom) - bounds.Top) / double(geoH);
    const auto v = [&](int i) { return static_cast<std::int32_t>(qvx::GetLE32(r + 4 * i)); };
    // Converting a double that does not fit an int is undefined, so the value is cut before the
    // cast.
    const auto px = [](double x) { return static_cast<int>(std::clamp(x, -1e9, 1e9)); };
    // Left and top are scaled directly; right and bottom are turned into distances from the far
    // edge. With bounds 200 px wide and a geometry width of 21600, a right edge at 16200 lies at
    // 150 px and gives an inset of 50.
    insets = {px(v(0) * sx), px(v(1) * sy), px(double(bounds.Right) - bounds.Left - v(2) * sx),
              px(double(bounds.Bottom) - bounds.Top - v(3) * sy)};
  }
  const auto inset = [&](std::uint16_t Id) {
    const TOfficeArtProperty* p = Find(Id);
    return static_cast<int>(EMUToPixels(p ? p->Value : kDefaultTextInset));
  };
  insets.Right += inset(kDxTextRight);
  insets.Left += inset(kDxTextLeft);
  // No vertical distance is read from the properties, so 5 px stand in when the geometry gives
  // none.
  if (insets.Top == 0) insets.Top = 5;
  if (insets.Bottom == 0) insets.Bottom = 5;
  return insets;
}

String TOfficeArtShape::AsHTML(std::int32_t& PatternCounter, const std::optional<TRect>& Rect, StringView ExtraStyle)
{
  return RenderHTML(PatternCounter, Rect, ExtraStyle, 0);
}

// Gives either a link made of the document's prefix and the 0-based index, or the whole picture as
// a base64 data URL. The link is used only when the owner has a document whose EmbedImages is off.
String TOfficeArtShape::PictureURL(const TOfficeArtPicture& Picture, int Index) const
{
  THtOfficeDocument* document = nullptr;
  try {
    if (Owner) document = &Owner->GetDocument();
  } catch (const std::bad_cast&) {
    document = nullptr;
  }
  if (document && !document->EmbedImages) return document->ImagePrefix + Int(Index);
  const std::string_view raw(reinterpret_cast<const char*>(Picture.Bytes.data()), Picture.Bytes.size());
  return u"data:image/" + Picture.Kind + u";base64," + qvx::Utf8ToString(qvx::EncodeBase64(raw));
}

// Returns a CSS gradient, or State.FillText unchanged when the shape has none or its colour table
// is too short. FillText must therefore already hold the plain fill colour. A colour table takes
// precedence over the two-colour gradient of fill type 7.
String TOfficeArtShape::GradientText(const TRenderState& State) const
{
  if (const TOfficeArtProperty* shades = Find(kFillShadeColors)) {
    const TBytes& d = shades->Data;
    if (d.size() < kArrayHeaderSize) return State.FillText;
    const std::size_t count = qvx::GetLE16(d.data());
    // Each stop takes 8 bytes, a colour and a 16.16 position, and the claimed count must fit the
    // data before any stop is read.
    if (count == 0 || d.size() < count * 8 + kArrayHeaderSize) return State.FillText;
    String text = u"linear-gradient(to bottom, ";
    // A stop position of 0x8000 is 0.5 in 16.16 and is written as 50%.
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* stop = d.data() + kArrayHeaderSize + 8 * i;
      text += ColorToCSSHex(OfficeColorToARGB(qvx::GetLE32(stop))) + u" " +
              Decimals(FixedToFloat(static_cast<std::int32_t>(qvx::GetLE32(stop + 4))) * 100, 1) + u"%,";
    }
    // The last stop left a comma at the end, which becomes the closing bracket. The check for a
    // zero count above guarantees that there was a stop.
    text.back() = u')';
    return text;
  }
  const TOfficeArtProperty* type = Find(kFillType);
  if (!type || type->Value != 7) return State.FillText;
  const TOfficeArtProperty* angle = Find(kFillAngle);
  const TOfficeArtProperty* back = Find(kFillBackColor);
  // Without a back colour the gradient runs to fully transparent white, written out below.
  const std::uint32_t backColor = back ? ResolveColor(static_cast<std::uint32_t>(back->Value)) : 0;
  const TOfficeArtProperty* focusProperty = Find(kFillFocus);
  const std::int32_t focus = focusProperty ? focusProperty->Value : 100;
  String text = u"linear-gradient(" + (angle ? Int(angle->Value / 300000) + u"deg," : String(u"to bottom,")) +
                State.FillText + u" 0%, " + (back ? ColorToCSSHex(backColor) : String(u"#ffffff00")) + u" " +
                Int(focus) + u"%";
  // At a focus of 100 the back colour ends the gradient. Other values add the fill colour again at
  // 100%, so a focus of 50 runs from fill to back at the middle and returns to fill.
  return text + (focus == 100 ? String(u")") : u"," + State.FillText + u" 100%)");
}

// Draws the picture fill as a box of its own to be placed before the shape's div. It takes over
// from the plain fill by clearing State.FillText, so it has to run after the colour and gradient
// are worked out. Without a usable picture it returns early and leaves the state alone.
String TOfficeArtShape::FillPictureHTML(TRenderState& State)
{
  const TOfficeArtProperty* blip = Find(kFillBlip);
  // A fill picture that carries complex data is not a store index, so its value can not be looked
  // up.
  if (!blip || !blip->Data.empty() || !Owner) return {};
  const int index = PictureIndex(blip->Value);
  const TOfficeArtPicture* found = Owner->GetPicture(index);
  if (!found || found->Bytes.empty()) return {};
  // A copy, because MakeTransparent is given the bytes and kind to work on and the owner's stored
  // picture has to stay as it is.
  TOfficeArtPicture picture = *found;
  State.FillText.clear();
  const bool empty = State.R.Right == State.R.Left;
  String out = u"<div style=\"position: absolute;overflow:hidden;" +
               (empty ? String(u"left: 0px; top: 0px; width: 100%; height: 100%; ") : BoxCSS(State.R, State.Rotation)) +
               u"\">";
  Owner->MakeTransparent(picture.Bytes, picture.Kind, 0);
  const TOfficeArtProperty* fillType = Find(kFillType);
  if (IsMetafilePicture(picture)) {
    out += MetafilePictureHTML(picture, TRect{0, 0, State.R.Right - State.R.Left, State.R.Bottom - State.R.Top});
  } else if (Owner->GetImages()) {
    // Fill type 1 hands the picture on as FillText, for a CSS background or an svg pattern later.
    // For other types it is placed here as an image stretched to the width of the box.
    if (fillType && fillType->Value == 1)
      State.FillText = PictureURL(picture, index);
    else
      out += u"<img style=\"position: absolute;\" src=\"" + PictureURL(picture, index) + u"\" width=\"100%\"/>";
  }
  State.Content = true;
  return out + u"</div>";
}

// Renders the shape through the shape library as an svg. On success it marks the geometry as drawn
// and moves State.R to the text rectangle; on an unknown name or an empty svg it returns nothing
// and leaves the state unchanged, so that RenderHTML falls back to a CSS box.
String TOfficeArtShape::PresetGeometry(TRenderState& State, std::int32_t& PatternCounter)
{
  const String name = PresetShapeName(ShapeType);
  const THtXMLNode* preset = name.empty() ? nullptr : TOOShapeLibrary::GetShapeLibrary().ShapeByName(name);
  if (!preset) return {};
  TOOShape shape(preset->Code(), u"");
  // The adjust values have consecutive property numbers, so the first becomes guide adj1 and the
  // eighth adj8. Those not present keep what the preset defines.
  for (int i = 0; i < 8; ++i)
    if (const TOfficeArtProperty* adjust = Find(static_cast<std::uint16_t>(kAdjustValue + i)))
      shape.SetGuide(u"adj" + Int(i + 1), u"val " + Int(adjust->Value), adjust->Value);
  const TRect bounds = GetBounds();
  const TRectF box{0, 0, float(std::int64_t{bounds.Right} - bounds.Left), float(std::int64_t{bounds.Bottom} - bounds.Top)};
  // The svg is placed with State.R as it still is here, the shape's own box; it is replaced
  // further down.
  const String style = u"position: absolute; left: " + Int(State.R.Left) + u"px; top: " + Int(State.R.Top) + u"px;" +
                       TransformCSS(ShapeFlags, State.Rotation);
  const String svg = shape.RenderSVG(box, State.FillText, State.DashKind, {}, style, TRectF{}, PatternCounter, u"1px",
                                     State.LineText);
  if (svg.empty()) return {};
  State.Geometry = true;
  State.Content = true;
  const TRectF& t = shape.TextRect;
  const auto coord = [](double V) {
    return static_cast<int>(std::clamp(V, double(-kMaxCoordinate), double(kMaxCoordinate)));
  };
  // The text rectangle is relative to the shape, so the anchor's corner is added. The div written
  // later, with the text inside, then covers only the text area while the svg covers the whole
  // shape.
  State.R = {coord(double(t.Left) + Anchor.Left), coord(double(t.Top) + Anchor.Top), coord(double(t.Right) + Anchor.Left),
             coord(double(t.Bottom) + Anchor.Top)};
  return svg;
}

String TOfficeArtShape::ShadowCSS() const
{
  const TOfficeArtProperty* color = Find(kShadowColor);
  const TOfficeArtProperty* style = Find(kShadowBooleans);
  // Bit 0x20000 says that bit 0x2 is meaningful. The shadow is off only with the first set and the
  // second clear; with neither set it is drawn, provided a shadow colour exists.
  if (!color || !style || (!(style->Value & 0x2) && (style->Value & 0x20000))) return {};
  // The shadow starts out opaque; an opacity property then replaces the alpha. 0x8000 is 0.5,
  // which gives 127.5, rounded to 128.
  std::uint32_t argb = ResolveColor(static_cast<std::uint32_t>(color->Value)) | 0xFF000000u;
  if (const TOfficeArtProperty* opacity = Find(kShadowOpacity)) {
    const double alpha = std::clamp(std::round(FixedToFloat(opacity->Value) * 255), 0.0, 255.0);
    argb = (argb & 0xFFFFFF) | (static_cast<std::uint32_t>(alpha) << 24);
  }
  const TOfficeArtProperty* dx = Find(kShadowOffsetX);
  const TOfficeArtProperty* dy = Find(kShadowOffsetY);
  return u" box-shadow: " + Int(dx ? EMUToPixels(dx->Value) : 2) + u"px " + Int(dy ? dy->Value / 9525 : 2) +
         u"px 2px " + ColorToCSSHex(argb) + u";";
}

// Needs the line values from ResolveLine and returns nothing when LineText is empty. Writing a
// border also sets Content, so an empty shape with a visible frame is still output.
String TOfficeArtShape::BorderCSS(TRenderState& State) const
{
  if (State.LineText.empty()) return {};
  if (const TOfficeArtProperty* color = Find(kOALineColor)) {
    // A line with an explicit colour is at least visible: a width of 0 becomes 1 px, and the
    // change stays in the state.
    if (State.LineWidth == 0) State.LineWidth = 1;
    const String tail = u": " + State.LineStyle + u" " + ColorToCSSHex(ResolveColor(std::uint32_t(color->Value))) +
                        u" " + Decimals(State.LineWidth, 2) + u"px;";
    State.Content = true;
    return u" border-top" + tail + u" border-left" + tail + u" border-bottom" + tail + u" border-right" + tail;
  }
  // Without a colour property only shapes with a type above 0 and a real width get the default
  // border.
  if (ShapeType <= 0 || State.R.Right <= State.R.Left) return {};
  State.Content = true;
  return u" border: " + State.LineStyle + u" " + State.LineText + u" " + Decimals(State.LineWidth, 2) + u"px;";
}

// Walks the property list itself instead of using Find, which gives one property per id, so a
// shape with several picture entries shows them all.
String TOfficeArtShape::PicturesHTML(TRenderState& State)
{
  String out;
  if (!Owner) return out;
  for (const TOfficeArtProperty& pib : Properties) {
    if (pib.Id != kPib) continue;
    const int index = PictureIndex(pib.Value);
    const TOfficeArtPicture* found = Owner->GetPicture(index);
    if (!found || found->Bytes.empty()) continue;
    // Copied for the same reason as in FillPictureHTML: the transparent colour is applied to this
    // use of the picture only.
    TOfficeArtPicture picture = *found;
    State.Content = true;
    if (const TOfficeArtProperty* transparent = Find(kPictureTransparent))
      Owner->MakeTransparent(picture.Bytes, picture.Kind, static_cast<std::uint32_t>(transparent->Value));
    // A shape still without width at this point goes back to its bounds. The change to the state
    // also reaches the custom geometry drawn afterwards.
    if (State.R.Right == State.R.Left) State.R = GetBounds();
    const std::int64_t w = std::int64_t{State.R.Right} - State.R.Left;
    if (IsMetafilePicture(picture)) {
      out += MetafilePictureHTML(picture, TRect{0, 0, State.R.Right - State.R.Left, State.R.Bottom - State.R.Top});
    } else if (Owner->GetImages()) {
      out += u"<img index=\"" + Int(index) + u"\" style=\"position: absolute;left: 0px; top: 0px; \" src=\"" +
             PictureURL(picture, index) + u"\" loading=\"lazy\" width=\"" + Int(w) + u"\"/>";
    }
  }
  return out;
}

// Draws the shape's own vertices as one svg path, scaled from the geometry's coordinate space to
// the box. The vertex property must be present, as it is used without a check; RenderHTML tests
// for it before the call.
String TOfficeArtShape::CustomGeometrySVG(const TRenderState& State, std::int32_t& PatternCounter) const
{
  const std::int64_t w = std::int64_t{State.R.Right} - State.R.Left, h = std::int64_t{State.R.Bottom} - State.R.Top;
  const auto geo = [&](std::uint16_t Id, int Default) {
    const TOfficeArtProperty* p = Find(Id);
    return std::int64_t{p ? p->Value : Default};
  };
  const std::int64_t geoW = geo(kGeoRight, State.R.Right) - geo(kGeoLeft, State.R.Left);
  const std::int64_t geoH = geo(kGeoBottom, State.R.Bottom) - geo(kGeoTop, State.R.Top);
  String fill = State.FillText.empty() ? String(u"none") : State.FillText;
  const String line = State.LineText.empty() ? String(u"none") : State.LineText;
  TFastString out(1024);
  out.Add(u"<svg width=\"").Add(Int(w)).Add(u"\" height=\"").Add(Int(h)).Add(u"\" style=\"position: absolute\">");
  if (fill.starts_with(u"data:")) {
    // Pattern ids must be unique in the whole page, so the counter is shared by reference between
    // all shapes and raised before each use.
    ++PatternCounter;
    const TOfficeArtProperty* blip = Find(kFillBlip);
    // The tile takes the size of the stored picture, or 0 when it can not be found.
    const TOfficeArtPicture* picture = blip && Owner ? Owner->GetPicture(PictureIndex(blip->Value)) : nullptr;
    out.Add(u"<defs><pattern id=\"img").Add(Int(PatternCounter)).Add(u"\" patternUnits=\"userSpaceOnUse\" width=\"");
    out.Add(Int(picture ? picture->Width : 0)).Add(u"\" height=\"").Add(Int(picture ? picture->Height : 0));
    out.Add(u"\"><image xlink:href=\"").Add(fill).Add(u"\"/></pattern></defs>");
    fill = u"url(#img" + Int(PatternCounter) + u")";
  }
  out.Add(u"<path stroke=\"").Add(line).Add(u"\"  fill=\"").Add(fill).Add(u"\"");
  // Without a width property the attribute is left out and svg's default of 1 applies. A width of
  // 19050 EMU is written as 2.
  if (const TOfficeArtProperty* width = Find(kLineWidth))
    out.Add(u" stroke-width=\"").Add(Decimals(width->Value / 9525.0, 2)).Add(u"\"");
  out.Add(u" d=\"");

  const TOfficeArtProperty* vertices = Find(kOAVertices);
  const TBytes& v = vertices->Data;
  const bool half = v.size() >= kArrayHeaderSize && qvx::GetLE16(v.data() + 4) == kHalfSizeElement;
  const std::size_t stride = half ? 4 : 8;
  const std::size_t claimed = v.size() >= kArrayHeaderSize ? qvx::GetLE16(v.data()) : 0;
  // The count in the header is not relied on: it is cut to the vertices the data can hold. With 46
  // bytes and 8-byte vertices that is (46 - 6) / 8 = 5, whatever the header claims.
  const std::size_t count = std::min(claimed, v.size() >= kArrayHeaderSize ? (v.size() - kArrayHeaderSize) / stride : 0);
  std::size_t next = 0;
  // Takes the next vertex, scales it and writes it as a pair of numbers. It advances next at each
  // call and returns false once the vertices are used up, so callers can use it as a loop
  // condition.
  const auto vertex = [&](String& Text) {
    if (next >= count) return false;
    const std::uint8_t* p = v.data() + kArrayHeaderSize + stride * next++;
    // The cast to the signed type of the same size comes first, so that 16-bit coordinates below
    // zero keep their sign.
    const double x = half ? static_cast<std::int16_t>(qvx::GetLE16(p)) : static_cast<std::int32_t>(qvx::GetLE32(p));
    const double y = half ? static_cast<std::int16_t>(qvx::GetLE16(p + 2))
                          : static_cast<std::int32_t>(qvx::GetLE32(p + 4));
    // An x of 10800 in a geometry 21600 wide lands at 100 in a 200 px box. A geometry without
    // extent gives 0 instead of a division by zero.
    Text = Decimals(geoW ? x * double(w) / double(geoW) : 0, 4) + u" " +
           Decimals(geoH ? y * double(h) / double(geoH) : 0, 4);
    return true;
  };
  String point;
  const TOfficeArtProperty* segments = Find(kOASegmentInfo);
  if (!segments) {
    // Without segment data the vertices form a single open line: a move to the first, then a line
    // to each of the others.
    for (bool first = true; vertex(point); first = false) out.Add(first ? u"M " : u" L ").Add(point);
  } else {
    const TBytes& s = segments->Data;
    const std::size_t words = s.size() >= kArrayHeaderSize ? (s.size() - kArrayHeaderSize) / 2 : 0;
    // Each segment uses at least one vertex or writes nothing, so the
    // vertices bound the work however large the counts claim to be.
    for (std::size_t i = 0; i < words && next < count; ++i) {
      const std::uint16_t word = qvx::GetLE16(s.data() + kArrayHeaderSize + 2 * i);
      // The top three bits are the kind of segment and the low byte its repeat count. 0x2001 is
      // kind 1, once: a single curve that takes three vertices.
      const int type = word >> 13, n = word & 0xFF;
      for (int k = 0; k < n && next < count; ++k) {
        if (type == 0 && vertex(point)) out.Add(u" L ").Add(point);
        if (type == 2 && vertex(point)) out.Add(u" M ").Add(point);
        if (type == 1) {
          out.Add(u" C ");
          // Commas go between the control points. If the vertices run out in the middle of a
          // curve, the points found so far are kept.
          for (int c = 0; c < 3 && vertex(point); ++c) out.Add(c ? u"," : u"").Add(point);
        }
        // Kinds above 2 take no vertices, so repeating them would only spin through the count.
        if (type > 2) break;
      }
    }
  }
  out.Add(u"\"/></svg>");
  return out.AsString();
}

// Writes each paragraph run as one element per line, with the character runs of that line as spans
// inside. Both run lists are clipped first, so positions here are valid indexes into Text. Only
// the left and right insets are used.
String TOfficeArtShape::ParagraphsHTML(const TRect& Insets) const
{
  const TOfficeArtProperty* flow = Find(kTextFlow);
  const int textFlow = flow ? flow->Value : 0;
  const String rotate = textFlow == 1 || textFlow == 3 || textFlow == 5 ? String(u"transform: rotate(90deg);")
                        : textFlow == 2                                 ? String(u"transform: rotate(-90deg);")
                                                                        : String();
  // A paragraph's own left margin counts from the inset, so the two add up.
  String margins;
  if (Insets.Right != 0) margins += u"margin-right: " + Int(Insets.Right) + u"px;";
  const std::vector<TClippedRun> chars = ClipRuns(CharacterRuns, Text.size());
  String fontSize;
  // As soon as there are character runs, the font size of the first one replaces the size in every
  // paragraph's style.
  const bool overrideSize = !CharacterRuns.empty();
  if (overrideSize && CharacterRuns.front().Style) fontSize = CharacterRuns.front().Style->GetValue(u"font-size");
  std::size_t cursor = 0;  // first character run that may reach the current line
  // The paragraphs' starts only grow, so the indent runs are walked once
  // (IndentLevelAt from the start for each would be quadratic).
  std::size_t indent = 0;
  std::int64_t indentStart = 1;
  // Expects positions that never decrease, because it moves indent and indentStart forward and
  // does not go back. Positions past the last run have level 0.
  const auto levelAt = [&](std::int64_t Position) {
    while (indent < IndentRuns.size() && Position > indentStart + IndentRuns[indent].Count)
      indentStart += IndentRuns[indent++].Count;
    return indent < IndentRuns.size() && Position >= indentStart ? IndentRuns[indent].Level : 0;
  };
  TFastString out(1024);
  for (const TClippedRun& para : ClipRuns(ParagraphRuns, Text.size())) {
    const TOfficeTextRun& run = *para.Run;
    // A prefix that contains li serves as a list marker: it selects the tag and is not written out
    // as text.
    const bool prefixIsList = run.Prefix.find(u"li") != String::npos;
    const String tag = prefixIsList || levelAt(std::int64_t(para.Begin) + 1) >= 1 ? String(u"li") : String(u"div");
    TCSSStyleSet style;
    // Works on a copy, since font size and margin are changed for this output while the run's
    // style belongs to the shape.
    if (run.Style) style.Assign(*run.Style);
    if (overrideSize) style.SetValue(u"font-size", fontSize);
    const String own = style.GetValue(u"margin-left");
    // Only margins in px can be added to the inset; other units count as 0. An own margin of 12px
    // and an inset of 9 give 21px.
    const int ownPx = own.ends_with(u"px") ? qvx::StrToIntDef(StringView(own).substr(0, own.size() - 2), 0) : 0;
    if (const std::int64_t left = std::int64_t{Insets.Left} + ownPx; left != 0)
      style.SetValue(u"margin-left", Int(left) + u"px");
    // The style text is escaped because it goes into a quoted attribute. The finished tag is
    // reused for every line of the paragraph.
    const String open = u"<" + tag + u" style=\"" + EscapeXMLChars(style.AsString()) + u"position:relative;" + rotate +
                        margins + u"\">";
    for (std::size_t begin = para.Begin; begin < para.End;) {
      const std::size_t cr = Text.find(u'\r', begin);
      // The carriage return belongs to the line it ends, so each pass moves on by at least one
      // character. "ab\rcd" gives the lines [0, 3) and [3, 5).
      const std::size_t end = cr != String::npos && cr < para.End ? cr + 1 : para.End;
      out.Add(open);
      while (cursor < chars.size() && chars[cursor].End <= begin) ++cursor;
      // No character run touches this line, so it is written without a span and the prefix only
      // goes before the paragraph's first line.
      if (cursor == chars.size() || chars[cursor].Begin >= end) {
        if (begin == para.Begin && !prefixIsList) out.Add(run.Prefix);
        out.Add(OfficeTextToHTML(StringView(Text).substr(begin, end - begin)));
      }
      // Counts on from cursor without moving it, because a run that reaches past this line is
      // needed again for the next one.
      for (std::size_t c = cursor; c < chars.size() && chars[c].Begin < end; ++c) {
        const std::size_t from = std::max(begin, chars[c].Begin), to = std::min(end, chars[c].End);
        out.Add(u"<span style=\"").Add(EscapeXMLChars(CharRunCSS(*chars[c].Run, Owner))).Add(u"\">");
        if (from == begin && !prefixIsList) out.Add(run.Prefix);
        out.Add(OfficeTextToHTML(StringView(Text).substr(from, to - from))).Add(u"</span>");
      }
      out.Add(u"</").Add(tag).Add(u">");
      begin = end;
    }
  }
  return out.AsString();
}

// Shapes with paragraph runs get the detailed form. Plain text becomes a single div, where all
// four insets turn into margins.
String TOfficeArtShape::TextHTML() const
{
  const TRect insets = TextInsets();
  if (!ParagraphRuns.empty()) return ParagraphsHTML(insets);
  if (Text.empty()) return {};
  String margins;
  if (insets.Left != 0) margins += u"margin-left: " + Int(insets.Left) + u"px;";
  if (insets.Right != 0) margins += u"margin-right: " + Int(insets.Right) + u"px;";
  if (insets.Top != 0) margins += u"margin-top: " + Int(insets.Top) + u"px;";
  if (insets.Bottom != 0) margins += u"margin-bottom: " + Int(insets.Bottom) + u"px;";
  return u"<div style=\"" + margins + u"\">" + OfficeTextToHTML(Text) + u"</div>";
}

// Returns 0 for no fill, which callers test for. A scheme index below 8 or a negative value is
// looked up in the colour scheme when there is an owner; others keep the result of ResolveColor.
std::uint32_t TOfficeArtShape::FillColor() const
{
  const TOfficeArtProperty* fill = Find(kFillColor);
  if (!fill) return 0;
  const std::uint32_t value = static_cast<std::uint32_t>(fill->Value);
  std::uint32_t color = ResolveColor(value);
  // A top byte of 0xFF means no colour and must be tested first: such a value also has the scheme
  // flag set and is negative, so it would match the later branches.
  if ((value >> 24) == 0xFF)
    color = 0;
  else if ((value & kSchemeIndex) && (value & 0xFF) < 8 && Owner)
    color = SchemeColor(value << 24);
  else if (fill->Value < 0 && Owner)
    color = SchemeColor(value & 0xFFFF);
  // Scales the alpha the colour already has. A colour of 0 is skipped so that no fill stays no
  // fill.
  if (const TOfficeArtProperty* opacity = Find(kFillOpacity); opacity && color) {
    const double alpha = std::clamp(std::round((color >> 24) * FixedToFloat(opacity->Value)), 0.0, 255.0);
    color = (color & 0xFFFFFF) | (static_cast<std::uint32_t>(alpha) << 24);
  }
  return color;
}

bool TOfficeArtShape::FillSwitchedOff() const
{
  const TOfficeArtProperty* filled = Find(kFillBooleans);
  // Bit 20 says that bit 4 is meaningful. 0x00100000 switches the fill off, 0x00100010 keeps it,
  // and without the property or bit 20 the fill is not switched off.
  return filled && (filled->Value & (1 << 20)) && !(filled->Value & (1 << 4));
}

bool TOfficeArtShape::IsTable() const
{
  return Find(kTableProperties) != nullptr;
}

// Cells need a table as their direct parent and a box with both width and height, so that they
// cover at least one column and one row of the grid.
bool TOfficeArtShape::IsTableCell() const
{
  const TRect r = GetBounds();
  return Parent && Parent->IsTable() && r.Right > r.Left && r.Bottom > r.Top;
}

// Rebuilds a table from free-standing boxes: every distinct left, right, top and bottom edge
// becomes a grid line, and a cell spans the lines between its own edges. Cells at 0 to 50 and 50
// to 100 above one at 0 to 100 give two columns, and the last a colspan of 2.
String TOfficeArtShape::TableHTML(const std::vector<TOfficeArtShape*>& Cells, StringView ExtraStyle) const
{
  struct TCell {
    TRect R;
    const TOfficeArtShape* Shape;
  };
  std::vector<TCell> cells;
  std::vector<int> xs, ys;
  for (const TOfficeArtShape* shape : Cells) {
    const TRect r = shape->GetBounds();
    cells.push_back({r, shape});
    xs.insert(xs.end(), {r.Left, r.Right});
    ys.insert(ys.end(), {r.Top, r.Bottom});
  }
  if (cells.empty()) return {};
  // Sorted edges without duplicates are what the search for a grid line, the front and back values
  // and the column widths depend on.
  const auto edges = [](std::vector<int>& V) {
    std::ranges::sort(V);
    V.erase(std::unique(V.begin(), V.end()), V.end());
  };
  edges(xs);
  edges(ys);
  // Sorted by top and then left, the cells can be written in one pass, with next moving on row by
  // row.
  std::ranges::sort(cells, [](const TCell& A, const TCell& B) {
    return std::pair(A.R.Top, A.R.Left) < std::pair(B.R.Top, B.R.Left);
  });
  const auto index = [](const std::vector<int>& V, int Value) {
    // The value is found exactly, because each cell's edges were put into the lists before.
    return std::ranges::lower_bound(V, Value) - V.begin();
  };
  TFastString out(1024);
  out.Add(u"<table shape-id=\"").Add(Int(Id)).Add(u"\" style=\"").Add(ExtraStyle).Add(u" left: ").Add(Int(xs.front()));
  out.Add(u"px; top: ").Add(Int(ys.front())).Add(u"px; width: ").Add(Int(std::int64_t{xs.back()} - xs.front()));
  out.Add(u"px; table-layout: fixed; border-collapse: collapse;\">");
  for (std::size_t i = 1; i < xs.size(); ++i)
    out.Add(u"<col width=\"").Add(Int(std::int64_t{xs[i]} - xs[i - 1])).Add(u"\"/>");
  std::size_t next = 0;
  for (std::size_t row = 0; row + 1 < ys.size(); ++row) {
    out.Add(u"<tr style=\"height: ").Add(Int(std::int64_t{ys[row + 1]} - ys[row])).Add(u"px;\">");
    // A row in which no cell starts still gets its tr element, since cells from above may span it.
    for (; next < cells.size() && cells[next].R.Top == ys[row]; ++next) {
      const TCell& cell = cells[next];
      // A fresh state for each cell, so that no line or fill passes from one to the next. The
      // order matters: colour, gradient, then the switch that turns the fill off, and the line
      // before BorderCSS reads it.
      TRenderState s;
      s.R = cell.R;
      if (const std::uint32_t color = cell.Shape->FillColor()) s.FillText = ColorToCSSHex(color);
      s.FillText = cell.Shape->GradientText(s);
      if (cell.Shape->FillSwitchedOff()) s.FillText.clear();
      cell.Shape->ResolveLine(s);
      out.Add(u"<td shape-id=\"").Add(Int(cell.Shape->Id)).Add(u"\"");
      if (const auto span = index(ys, cell.R.Bottom) - index(ys, cell.R.Top); span > 1)
        out.Add(u" rowspan=\"").Add(Int(span)).Add(u"\"");
      if (const auto span = index(xs, cell.R.Right) - index(xs, cell.R.Left); span > 1)
        out.Add(u" colspan=\"").Add(Int(span)).Add(u"\"");
      out.Add(u" style=\"padding: 0px; vertical-align: top;");
      if (!s.FillText.empty()) out.Add(u" background: ").Add(s.FillText).Add(u";");
      out.Add(cell.Shape->BorderCSS(s)).Add(u"\">").Add(cell.Shape->TextHTML()).Add(u"</td>");
    }
    out.Add(u"</tr>");
  }
  return out.Add(u"</table>").AsString();
}

// Line: width, the default border, colour, on/off and dashes.
void TOfficeArtShape::ResolveLine(TRenderState& s) const
{
  const TOfficeArtProperty* width = Find(kLineWidth);
  if (width) s.LineWidth = EMUToPixelsF(width->Value);
  const TOfficeArtProperty* geometry = Find(kGeometryBooleans);
  // Bit 19 says that bit 3 is meaningful. Only bit 19 set with bit 3 clear forbids a line, and the
  // end of the method then overrides everything found in between.
  const bool lineOK = !geometry || !(geometry->Value & (1 << 19)) || (geometry->Value & (1 << 3));
  // The default line is one pixel unless the shape gives its width.
  if (lineOK && ShapeType != 75 && (DefaultBorder || geometry)) {
    s.LineText = u"black";
    if (!width) s.LineWidth = 1;
  }
  // A colour property replaces the default black. A top byte of 0xFF or a resolved colour of 0
  // means no line, even where the default would have drawn one.
  if (const TOfficeArtProperty* color = Find(kOALineColor)) {
    const std::uint32_t value = static_cast<std::uint32_t>(color->Value);
    const std::uint32_t argb = (value & kSchemeIndex) && Owner ? SchemeColor(value << 24) : ResolveColor(value);
    s.LineText = (value >> 24) == 0xFF || !argb ? String() : ColorToCSSHex(argb);
  }
  if (const TOfficeArtProperty* line = Find(kLineBooleans); line && (line->Value & (1 << 19)) && !(line->Value & (1 << 3)))
    s.LineText.clear();
  // Dash values not listed here keep the solid style set by default.
  if (const TOfficeArtProperty* dashing = Find(kLineDashing); dashing && !s.LineText.empty()) {
    const std::int32_t d = dashing->Value;
    if (d == 2 || d == 5) {
      s.LineStyle = u"dotted";
      s.DashKind = 2;
    } else if (d == 1 || d == 3 || d == 4 || (d >= 6 && d <= 10)) {
      s.LineStyle = u"dashed";
      s.DashKind = 1;
    }
  }
  if (!lineOK) {
    s.LineWidth = 0;
    s.LineText.clear();
  }
}

// Resolves the fill, then the line, then the geometry, and writes the div with pictures, embedded
// object, text and child shapes inside. Svg or fill pictures made on the way are put before the
// div, so they lie behind it.
String TOfficeArtShape::RenderHTML(std::int32_t& PatternCounter, const std::optional<TRect>& Rect,
                                   StringView ExtraStyle, int Depth)
{
  TRenderState s;
  s.Content = !Text.empty();
  // A shape without width takes the caller's rectangle. This changes the shape itself, and it has
  // to come before GetBounds is read.
  if (Anchor.Right == Anchor.Left && Rect) Anchor = *Rect;
  s.R = GetBounds();

  // Fill colour, then the fill rectangle of a shape without a box, then gradients.
  if (const std::uint32_t color = FillColor()) s.FillText = ColorToCSSHex(color);
  // A shape still without width takes its size from the fill rectangle; its left and top corner
  // stay.
  if (s.R.Right == s.R.Left) {
    if (const TOfficeArtProperty* right = Find(kFillRectRight)) s.R.Right = s.R.Left + int(EMUToPixels(right->Value));
    if (const TOfficeArtProperty* bottom = Find(kFillRectBottom))
      s.R.Bottom = s.R.Top + int(EMUToPixels(bottom->Value));
  }
  s.FillText = GradientText(s);
  s.Rotation = OfficeArtFixed(Properties, kRotation);
  String out = FillPictureHTML(s);
  // Comes after the gradient and picture steps because both may write FillText.
  if (FillSwitchedOff()) s.FillText.clear();

  ResolveLine(s);

  // Geometry: rounded boxes in CSS, presets through the shape library.
  if (ShapeType == 2)
    s.Radius = u" border-radius: 20px;";
  else if (ShapeType == 3)
    s.Radius = u"border-radius: 50%;";
  else if (ShapeType != 0 && ShapeType != 1 && ShapeType != 75 && ShapeType != 202)
    out = PresetGeometry(s, PatternCounter) + out;

  // One paragraph with a list prefix is enough to wrap the whole content in a list element.
  s.Bullets = std::ranges::any_of(ParagraphRuns, [](const TOfficeTextRun& r) { return r.Prefix.find(u"li") != String::npos; });

  const TOfficeArtProperty* wrap = Find(kWrapText);
  out += u"<div shape-id=\"" + Int(Id) + u"\"";
  if (ShapeFlags & 0x1) out += u" isgroup=\"true\"";
  out += wrap && wrap->Value == 2 ? u" style=\"white-space: nowrap;" : u" style=\"white-space: pre-line;";
  out += String(ExtraStyle) + s.Radius + TransformCSS(ShapeFlags, s.Rotation);
  // Custom vertices count as geometry too: the svg drawn further down paints fill and line, so the
  // CSS ones are left out.
  if (!s.Geometry && Find(kOAVertices)) s.Geometry = true;
  if (!s.Geometry) {
    const TOfficeArtProperty* fillBooleans = Find(kFillBooleans);
    const bool useRect = fillBooleans && (fillBooleans->Value & (1 << 17)) && (fillBooleans->Value & (1 << 1));
    if (!s.FillText.empty() && !useRect)
      out += s.FillText.starts_with(u"data:") ? u" background: url('" + s.FillText + u"');"
                                              : u" background: " + s.FillText + u";";
    out += ShadowCSS();
    out += BorderCSS(s);
  }
  const TOfficeArtProperty* anchorText = Find(kAnchorText);
  // Sorts the anchor values into three groups: 1 centres the content vertically, 2 sets it at the
  // bottom, 0 leaves it at the top without an extra wrapper.
  const int anchoring = !anchorText ? 0
                        : anchorText->Value == 1 || anchorText->Value == 4 ? 1
                        : anchorText->Value == 2 || anchorText->Value == 5 || anchorText->Value == 7 ||
                                  anchorText->Value == 9
                            ? 2
                            : 0;
  // A shape with neither geometry nor width fills its parent.
  out += s.Geometry || s.R.Right > s.R.Left ? u" " + BoxCSS(s.R, s.Rotation) + u"\">"
                                            : String(u" left: 0px; top: 0px; width: 100%; height: 100%; \">");
  // The div's position is already written here, so a change of s.R by PicturesHTML affects only
  // what is drawn inside it.
  out += PicturesHTML(s);
  if (OLEObjectId != 0 && Owner) out += Owner->GetObjectHTML(Int(OLEObjectId));
  if (anchoring == 1)
    out += u"<div style=\"position: absolute; top: 50%; width:100%; transform: translatey(-50%);\">";
  else if (anchoring == 2)
    out += u"<div style=\"position: absolute; bottom: 0;\">";
  if (s.Bullets) out += u"<ul>";
  if (Find(kOAVertices)) {
    out += CustomGeometrySVG(s, PatternCounter);
    s.Content = true;
  }
  out += TextHTML();
  // The depth limit ends the recursion in deeply nested groups; children beyond it are left out.
  // Children get no rectangle and so use their own anchors.
  if (Depth < kMaxGroupDepth)
    for (const auto& child : Children) out += child->RenderHTML(PatternCounter, std::nullopt, u"position: absolute;", Depth + 1);
  if (!Children.empty()) s.Content = true;
  // The closing tags mirror the order in which the list, the anchoring wrapper and the shape's div
  // were opened.
  if (s.Bullets) out += u"</ul>";
  if (anchoring != 0) out += u"</div>";
  out += u"</div>";
  // A shape with neither content nor fill gives an empty string, so invisible shapes leave no
  // empty div behind.
  return s.Content || !s.FillText.empty() ? out : String();
}

}  // namespace html
