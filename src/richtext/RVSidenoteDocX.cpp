// Side notes and text boxes in DOCX: a floating DrawingML word-processing
// shape holding a text box, wrapped in markup compatibility so that readers
// without it take the VML text box instead.
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXWriter.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVSidenote.h"

namespace richtext {

namespace {

// The z-order Word gives a shape in front of the text; behind it, the negative.
constexpr const char* kZOrder = "251659264";

// Indexed by the anchors, width types and height types; their absolute kinds come first.
constexpr const char* kDrawingHAnchors[] = {"character", "page", "margin", "leftMargin", "rightMargin", "insideMargin",
                                            "outsideMargin"};
// Pairs entry by entry with the DrawingML table above: index 3 is leftMargin there and
// left-margin-area here. Both are indexed by the same anchor value, so the two must keep the same
// order and length.
constexpr const char* kVmlHAnchors[] = {"char", "page", "margin", "left-margin-area", "right-margin-area",
                                        "inner-margin-area", "outer-margin-area"};
// Line and paragraph stand before the page-like anchors; PageLikeV() relies on that order when it
// compares with rvvanPage.
constexpr const char* kDrawingVAnchors[] = {"line", "paragraph", "page", "margin", "topMargin", "bottomMargin"};
constexpr const char* kVmlVAnchors[] = {"line", "text", "page", "margin", "top-margin-area", "bottom-margin-area"};
// The empty first entry stands for an absolute width. It is not looked up, because the relative
// width is written only when the type is not absolute.
constexpr const char* kDrawingWidthFrom[] = {"", "page", "margin", "leftMargin", "rightMargin", "insideMargin",
                                             "outsideMargin"};
constexpr const char* kVmlWidthFrom[] = {"", "page", "margin", "left-margin-area", "right-margin-area",
                                         "inner-margin-area", "outer-margin-area"};
// The empty entries keep the indexes aligned for the absolute and automatic heights, which
// RelativeHeight() rules out before either height table is read.
constexpr const char* kDrawingHeightFrom[] = {"", "page", "margin", "topMargin", "bottomMargin", ""};
constexpr const char* kVmlHeightFrom[] = {"", "page", "margin", "top-margin-area", "bottom-margin-area", ""};
constexpr const char* kHAlignments[] = {"left", "center", "right"};
constexpr const char* kVAlignments[] = {"top", "center", "bottom"};
// Indexed by the border style; none has no line.
constexpr const char* kCompounds[] = {"", "sng", "dbl", "tri", "thinThick", "thickThin"};
// The first two entries are empty because a v:stroke element is written only for a visible border
// that is not single; a double border gives thinThin here and dbl in DrawingML.
constexpr const char* kVmlLineStyles[] = {"", "", "thinThin", "thickBetweenThin", "thinThick", "thickThin"};

std::string Num(long long Value) { return std::to_string(Value); }
// Turns thousandths of a percent, the measure DrawingML takes unchanged, into the tenths of a
// percent that VML uses: 50000, which is 50%, becomes "500".
std::string Percent(int Value) { return Num(RVRoundNearest(Value / 100.0)); }

// Any one of no style, no width or no colour means no line. Both forms ask this first, so the
// empty entry for rvbNone is not written as a compound kind.
bool HasLine(const TRVBorder& Border) { return Border.Style != rvbNone && Border.Width > 0 && Border.Color != clNone; }

// The shape's geometry and looks as both forms write them.
struct TBoxShape {
  // Only references are kept, so the item's box records and the style sheet must outlive the
  // shape. Default is worked out once, in the style sheet's own units, so Emu() and Points() can
  // convert it like a stored length.
  TBoxShape(const TRVBoxProperties& Box, const TRVBoxPosition& Pos, const TRVStyle& Style)
    : Box(Box), Pos(Pos), Style(Style), Default(Style.StandardPixelsToUnits(100))
  {
  }
  // Relative and automatic sizes count as 100 standard pixels.
  TRVStyleLength Width() const { return Box.WidthType == rvbwtAbsolute ? Box.Width : Default; }
  TRVStyleLength Height() const { return Box.HeightType == rvbhtAbsolute ? Box.Height : Default; }
  // Automatic height is neither absolute nor relative: it takes the default height here, and each
  // form adds its own mark that lets the box fit its text.
  bool RelativeHeight() const { return Box.HeightType != rvbhtAbsolute && Box.HeightType != rvbhtAuto; }
  bool Behind() const { return Pos.PositionInText == rvpitBelowText; }
  // A percent position the wp14 form holds, with a zero offset for readers without it.
  bool PercentH() const { return Pos.HorizontalPositionKind == rvfpkPercentPosition; }
  bool PercentV() const { return Pos.VerticalPositionKind == rvfpkPercentPosition; }
  // A line or a paragraph gives no height to take a percent of, so a vertical percent position is
  // honoured only from the page anchor on.
  bool PageLikeV() const { return Pos.VerticalAnchor >= rvvanPage; }
  // The paragraph anchor counts as the line for an aligned box.
  int VAnchor() const
  {
    // Both forms go through this method, so they name the same anchor. A box placed by offset
    // keeps the paragraph; only an aligned one moves to the line.
    return Pos.VerticalAnchor == rvvanParagraph && Pos.VerticalPositionKind == rvfpkAlignment ? rvvanLine
                                                                                               : Pos.VerticalAnchor;
  }
  // DrawingML lengths are written in EMU and VML lengths in points, both converted from the same
  // stored values so that the two forms agree.
  std::string Emu(TRVStyleLength v) const { return Num(Style.GetAsEMU(v)); }
  std::string Points(TRVStyleLength v) const { return Style.GetCSSSizeInPoints(v); }

  const TRVBoxProperties& Box;
  const TRVBoxPosition& Pos;
  const TRVStyle& Style;
  TRVStyleLength Default;
};

// Content goes in as ready XML without escaping, so callers pass only markup built from numbers
// and the fixed tables.
std::string Position(const char* Element, const std::string& From, const std::string& Content)
{
  return std::string("<wp:") + Element + " relativeFrom=\"" + From + "\">" + Content + "</wp:" + Element + ">";
}

// A percent position for readers of the wp14 extension, a zero offset for the rest.
std::string PercentPosition(const char* Element, const std::string& From, const std::string& Content)
{
  // The same element and anchor are written in both branches; only the content differs, so a
  // reader takes exactly one position for the axis.
  return "<mc:AlternateContent><mc:Choice Requires=\"wp14\">" + Position(Element, From, Content) +
         "</mc:Choice><mc:Fallback>" + Position(Element, From, "<wp:posOffset>0</wp:posOffset>") +
         "</mc:Fallback></mc:AlternateContent>";
}

// Each axis yields one position: an alignment, an offset, or a percent. The horizontal one must
// come first and both must stand between wp:simplePos and wp:extent, as the schema fixes the order
// of the children of wp:anchor.
std::string DrawingPositions(const TBoxShape& S)
{
  const TRVBoxPosition& pos = S.Pos;
  const std::string hFrom = kDrawingHAnchors[pos.HorizontalAnchor];
  std::string out;
  if (pos.HorizontalPositionKind == rvfpkAlignment)
    out = Position("positionH", hFrom, std::string("<wp:align>") + kHAlignments[pos.HorizontalAlignment] + "</wp:align>");
  else if (!S.PercentH())
    out = Position("positionH", hFrom, "<wp:posOffset>" + S.Emu(pos.HorizontalOffset) + "</wp:posOffset>");
  else if (pos.HorizontalAnchor == rvhanCharacter)
    // The character has no width to take a percent of; the schema wants an offset.
    out = Position("positionH", hFrom, "<wp:posOffset>0</wp:posOffset>");
  else
    out = PercentPosition("positionH", hFrom,
                          "<wp14:pctPosHOffset>" + Num(pos.HorizontalOffset) + "</wp14:pctPosHOffset>");
  // Taken from VAnchor() and not from the field, so that an aligned box anchored to its paragraph
  // is written relative to the line.
  const std::string vFrom = kDrawingVAnchors[S.VAnchor()];
  if (pos.VerticalPositionKind == rvfpkAlignment)
    out += Position("positionV", vFrom, std::string("<wp:align>") + kVAlignments[pos.VerticalAlignment] + "</wp:align>");
  else if (!S.PercentV())
    out += Position("positionV", vFrom, "<wp:posOffset>" + S.Emu(pos.VerticalOffset) + "</wp:posOffset>");
  else if (!S.PageLikeV())
    out += Position("positionV", vFrom, "<wp:posOffset>0</wp:posOffset>");
  else
    out += PercentPosition("positionV", vFrom,
                           "<wp14:pctPosVOffset>" + Num(pos.VerticalOffset) + "</wp14:pctPosVOffset>");
  // Percent offsets go out unconverted: a vertical offset of 25000 from the page becomes
  // wp14:pctPosVOffset 25000, a quarter of the page height.
  return out;
}

// Returns the fill followed by the line, the order that wps:spPr requires after the geometry.
std::string DrawingFillAndLine(const TBoxShape& S)
{
  const TRVBackgroundRect& back = S.Box.Background;
  std::string out = "<a:noFill/>";
  if (back.Color != clNone) {
    out = "<a:solidFill><a:srgbClr val=\"" + ColorToHexOrAuto(back.Color, false) + "\"";
    // The colour element is still open here. A fully opaque fill closes it at once, while an
    // opacity of 50000 puts an a:alpha child of 50000 inside it first.
    out += back.Opacity == 100000 ? "/>" : "><a:alpha val=\"" + Num(back.Opacity) + "\"/></a:srgbClr>";
    out += "</a:solidFill>";
  }
  const TRVBorder& border = S.Box.Border;
  // The absence of a line is stated outright, with an a:ln that has no fill, instead of leaving
  // the element out.
  if (!HasLine(border)) return out + "<a:ln><a:noFill/></a:ln>";
  // The width is the border's total, since cmpd divides one line width among the strokes of a
  // double or triple border.
  return out + "<a:ln w=\"" + S.Emu(border.GetTotalWidth()) + "\" cmpd=\"" + kCompounds[border.Style] +
         "\"><a:solidFill><a:srgbClr val=\"" + ColorToHexOrAuto(border.Color, false) +
         "\"/></a:solidFill><a:miter lim=\"800000\"/><a:headEnd/><a:tailEnd/></a:ln>";
}

// The DrawingML shape up to its text, and after it.
std::string DrawingStart(const TBoxShape& S, int Drawing)
{
  // The size is needed twice, in wp:extent and in a:ext, and the two must agree. For a relative
  // width or height it is only the default that readers without wp14 fall back on.
  const std::string d = Num(Drawing), cx = S.Emu(S.Width()), cy = S.Emu(S.Height());
  // Leaves w:txbxContent open for the paragraphs; DrawingEnd() closes it. The a prefix is declared
  // here, but w, wp, wps, wp14 and mc must be declared by the enclosing document part. Being
  // behind the text is told by behindDoc, so relativeHeight stays positive, unlike the z-index in
  // VML.
  return std::string("<w:drawing><wp:anchor distT=\"45720\" distB=\"45720\" distL=\"114300\" distR=\"114300\" "
                     "simplePos=\"0\" relativeHeight=\"251659264\" behindDoc=\"") +
         (S.Behind() ? "1" : "0") + "\" locked=\"0\" layoutInCell=\"" + (S.Pos.RelativeToCell ? "1" : "0") +
         "\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>" + DrawingPositions(S) + "<wp:extent cx=\"" + cx +
         "\" cy=\"" + cy + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"" + d +
         "\" name=\"TextBox " + d +
         "\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
         "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr "
         "txBox=\"1\"><a:spLocks noChangeArrowheads=\"1\"/></wps:cNvSpPr><wps:spPr bwMode=\"auto\"><a:xfrm><a:off "
         "x=\"0\" y=\"0\"/><a:ext cx=\"" +
         cx + "\" cy=\"" + cy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" +
         DrawingFillAndLine(S) + "</wps:spPr><wps:txbx><w:txbxContent>";
}

// Closes in reverse what DrawingStart() opened, so the two must change together. The background's
// border offsets serve as the inner margins between the box edge and its text.
std::string DrawingEnd(const TBoxShape& S)
{
  const TRVRect& insets = S.Box.Background.BorderOffsets;
  const TRVBoxVAlign valign = S.Box.VAlign;
  std::string out = "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"horz\" wrap=\"square\" lIns=\"" +
                    S.Emu(insets.Left) + "\" tIns=\"" + S.Emu(insets.Top) + "\" rIns=\"" + S.Emu(insets.Right) +
                    "\" bIns=\"" + S.Emu(insets.Bottom) + "\" anchor=\"" +
                    (valign == rvbvaCenter ? "ctr" : valign == rvbvaBottom ? "b" : "t") + "\" anchorCtr=\"0\">" +
                    (S.Box.HeightType == rvbhtAuto ? "<a:spAutoFit/>" : "") +
                    "</wps:bodyPr></wps:wsp></a:graphicData></a:graphic>";
  // The relative sizes must follow a:graphic, width before height. A width of 50000 with type
  // index 1 is written as pctWidth 50000 relative to the page, and overrides the default extent in
  // readers that know wp14.
  if (S.Box.WidthType != rvbwtAbsolute)
    out += std::string("<wp14:sizeRelH relativeFrom=\"") + kDrawingWidthFrom[S.Box.WidthType] + "\"><wp14:pctWidth>" +
           Num(S.Box.Width) + "</wp14:pctWidth></wp14:sizeRelH>";
  if (S.RelativeHeight())
    out += std::string("<wp14:sizeRelV relativeFrom=\"") + kDrawingHeightFrom[S.Box.HeightType] +
           "\"><wp14:pctHeight>" + Num(S.Box.Height) + "</wp14:pctHeight></wp14:sizeRelV>";
  return out + "</wp:anchor></w:drawing>";
}

// Builds the CSS-like style attribute of the VML shape, making the same choices as
// DrawingPositions() so that a reader of the fallback finds the box in the same place.
std::string VmlStyle(const TBoxShape& S)
{
  const TRVBoxPosition& pos = S.Pos;
  const TRVBoxProperties& box = S.Box;
  // The margins carry only absolute offsets. For an aligned or percent position they stay 0, and
  // the mso-position or mso-percent properties further on place the box.
  std::string out = "position:absolute;margin-left:" +
                    (pos.HorizontalPositionKind == rvfpkAbsPosition ? S.Points(pos.HorizontalOffset) : "0") +
                    ";margin-top:" + (pos.VerticalPositionKind == rvfpkAbsPosition ? S.Points(pos.VerticalOffset) : "0") +
                    ";width:" + S.Points(S.Width()) + ";height:" + S.Points(S.Height()) + ";z-index:" +
                    (S.Behind() ? "-" : "") + kZOrder +
                    ";visibility:visible;mso-wrap-style:square;mso-width-percent:" +
                    (box.WidthType != rvbwtAbsolute ? Percent(box.Width) : "0") +
                    ";mso-height-percent:" + (S.RelativeHeight() ? Percent(box.Height) : "0") + ";";
  // Written only for relative sizes, as the tables have an empty name for the absolute ones.
  if (box.WidthType != rvbwtAbsolute) out += std::string("mso-width-relative:") + kVmlWidthFrom[box.WidthType] + ";";
  if (S.RelativeHeight()) out += std::string("mso-height-relative:") + kVmlHeightFrom[box.HeightType] + ";";
  out += "mso-wrap-distance-left:9pt;mso-wrap-distance-top:3.75pt;mso-wrap-distance-right:9pt;"
         "mso-wrap-distance-bottom:3.75pt;";
  // A percent of a character's width has no meaning, so that case becomes an absolute position,
  // with the margin of 0 written above. Otherwise an offset of 25000 gives mso-left-percent:250.
  if (pos.HorizontalPositionKind == rvfpkAlignment)
    out += std::string("mso-position-horizontal:") + kHAlignments[pos.HorizontalAlignment] + ";";
  else if (!S.PercentH() || pos.HorizontalAnchor == rvhanCharacter)
    out += "mso-position-horizontal:absolute;";
  else
    out += "mso-left-percent:" + Percent(pos.HorizontalOffset) + ";";
  out += std::string("mso-position-horizontal-relative:") + kVmlHAnchors[pos.HorizontalAnchor] + ";";
  // Works like the horizontal part; a percent position anchored to a line or paragraph falls back
  // to absolute with a zero margin.
  if (pos.VerticalPositionKind == rvfpkAlignment)
    out += std::string("mso-position-vertical:") + kVAlignments[pos.VerticalAlignment] + ";";
  else if (!S.PercentV() || !S.PageLikeV())
    out += "mso-position-vertical:absolute;";
  else
    out += "mso-top-percent:" + Percent(pos.VerticalOffset) + ";";
  out += std::string("mso-position-vertical-relative:") + kVmlVAnchors[S.VAnchor()] + ";v-text-anchor:";
  return out + (box.VAlign == rvbvaCenter ? "middle" : box.VAlign == rvbvaBottom ? "bottom" : "top");
}

std::string VmlStart(const TBoxShape& S, int Drawing)
{
  const TRVBorder& border = S.Box.Border;
  const TColor fill = S.Box.Background.Color;
  // The shape type is written along with each shape, which refers to it by id, so every fallback
  // stands on its own. The fill and stroke colours are joined without quotes, so ColorToHtmlAttr()
  // has to supply them.
  std::string out = "<w:pict><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
                    "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
                    "o:connecttype=\"rect\"/></v:shapetype><v:shape id=\"TextBox " +
                    Num(Drawing) + "\" type=\"#_x0000_t202\" style=\"" + VmlStyle(S) + "\"" +
                    (S.Pos.RelativeToCell ? "" : " o:allowincell=\"f\"") + " " +
                    (fill == clNone ? "filled=\"f\"" : "fillcolor=" + ColorToHtmlAttr(fill, true)) + " " +
                    (HasLine(border) ? "strokecolor=" + ColorToHtmlAttr(border.Color, true) + " strokeweight=\"" +
                                           S.Points(border.GetTotalWidth()) + "\""
                                     : "stroked=\"f\"") +
                    ">";
  // A single line is the default look of a stroke, so only the compound styles need the extra
  // element.
  if (HasLine(border) && border.Style != rvbSingle)
    out += std::string("<v:stroke linestyle=\"") + kVmlLineStyles[border.Style] + "\"/>";
  const TRVRect& insets = S.Box.Background.BorderOffsets;
  // The inset lists left, top, right and bottom in that order. The fit-shape-to-text style is the
  // counterpart of a:spAutoFit in DrawingEnd().
  return out + "<v:textbox " + (S.Box.HeightType == rvbhtAuto ? "style=\"mso-fit-shape-to-text:t\" " : "") +
         "inset=\"" + S.Points(insets.Left) + "," + S.Points(insets.Top) + "," + S.Points(insets.Right) + "," +
         S.Points(insets.Bottom) + "\"><w:txbxContent>";
}

constexpr const char* kVmlEnd = "</w:txbxContent></v:textbox></v:shape></w:pict>";

// All three save steps ask this same question, so a note's number, bookmark and box are written
// together or left out together.
bool WritesHere(const TRVDocXSavingData& SavingData)
{
  return !SavingData.CurInTextBox && SavingData.InBodyOrHeaderFooter();
}

}  // namespace

// First of three steps around the item's run. For a side note it opens the bookmark and the number
// field, which SaveOOXMLAfterRun() closes; a text box has no number and writes nothing here.
void TRVSidenoteItemInfo::SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo,
                                             TRVDocXSavingData& SavingData, bool HiddenParent)
{
  if (GetNoteType() != rvntSidenote || !WritesHere(SavingData)) return;
  // One list per document of the save (the body, each header and footer):
  // collecting it per note would be quadratic.
  if (!SavingData.NoteSeqList || GetIndexInList(SavingData.NoteSeqList.get()) < 0) {
    // A negative index means that the cached list came from another document of the save, so a new
    // one is collected and replaces it for the notes that follow.
    auto list = std::make_shared<TRVSeqList>();
    list->Collect(*RVData.GetAbsoluteRootData());
    SavingData.NoteSeqList = std::move(list);
  }
  // The number is kept because the closing tag must repeat it, while the counter moves on: at 4,
  // this note takes 4 and the next bookmark gets 5.
  SavingData.NoteBookmarkIndex = SavingData.BookmarkIndex++;
  Stream.WriteBytes("<w:bookmarkStart w:id=\"" + Num(SavingData.NoteBookmarkIndex) + "\" w:name=\"" +
                    HTMLAnchorName(RVData, SavingData.NoteSeqList.get()) + "\"/>");
  TRVSeqItemInfo::SaveOOXMLBeforeRun(Stream, RVData, ItemNo, SavingData, HiddenParent);
}

void TRVSidenoteItemInfo::SaveOOXML(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo,
                                    TRVDocXSavingData& SavingData, bool HiddenParent)
{
  if (WritesHere(SavingData)) TCustomRVNoteItemInfo::SaveOOXML(Stream, RVData, ItemNo, SavingData, HiddenParent);
}

void TRVSidenoteItemInfo::SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo,
                                            TRVDocXSavingData& SavingData, bool HiddenParent)
{
  // This must use the same test as the step before the run, or a bookmark could be opened and not
  // closed.
  if (!WritesHere(SavingData)) return;
  if (GetNoteType() == rvntSidenote) {
    // Ends in the reverse order of the opening, the field first and then the bookmark, so the
    // field stays inside it. Both end before the box is written, which keeps the box's text out of
    // the bookmark.
    TRVSeqItemInfo::SaveOOXMLAfterRun(Stream, RVData, ItemNo, SavingData, HiddenParent);
    Stream.WriteBytes("<w:bookmarkEnd w:id=\"" + Num(SavingData.NoteBookmarkIndex) + "\"/>");
  }
  // One number serves both forms, as a reader takes only one of them. Counting up first gives the
  // first box 1 when the counter starts at 0.
  const int drawing = ++SavingData.DrawingIndex;
  const TBoxShape shape(BoxProperties, BoxPosition, *RVData.GetRVStyle());
  // The hidden state is applied to the run that carries the drawing and is also passed on to the
  // text inside the box.
  const bool hidden = IsHiddenIn(RVData, ItemNo, HiddenParent);
  Stream.WriteBytes(std::string("<w:r>") + (hidden ? "<w:rPr><w:vanish/></w:rPr>" : "") +
                    "<mc:AlternateContent><mc:Choice Requires=\"wps\">" + DrawingStart(shape, drawing));
  // Notes and boxes inside the box are dropped while it is written.
  SavingData.CurInTextBox = true;
  // The flag has to be cleared on failure too; left set, it would make WritesHere() refuse each
  // later note saved with the same data.
  try {
    SaveOOXMLBoxText(Stream, SavingData, hidden);
    Stream.WriteBytes(DrawingEnd(shape) + "</mc:Choice><mc:Fallback>" + VmlStart(shape, drawing));
    // The text is saved a second time, since the shape and its fallback each need a full copy of
    // the paragraphs.
    SaveOOXMLBoxText(Stream, SavingData, hidden);
  } catch (...) {
    SavingData.CurInTextBox = false;
    throw;
  }
  SavingData.CurInTextBox = false;
  Stream.WriteBytes(std::string(kVmlEnd) + "</mc:Fallback></mc:AlternateContent></w:r>");
}

void TRVSidenoteItemInfo::SaveOOXMLBoxText(qvx::TStream& Stream, TRVDocXSavingData& SavingData, bool Hidden)
{
  // w:txbxContent must hold a paragraph: an empty box gets one, a box ending with a table another after it.
  if (Document().ItemCount() == 0) Stream.WriteBytes("<w:p/>");
  else SaveOOXMLDocumentToStream(Document(), Stream, u"", false, true, Hidden, clNone, SavingData);
}

}  // namespace richtext
