// Drawings over XLSX sheets: each two-cell anchor becomes the overlay of its
// top-left cell, spanning the anchor's columns and rows.
#include <algorithm>
#include <exception>

#include "Common/xSysUtils.h"
#include "html/base/htEncoding.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOOConversions.h"
#include "import/drawings/htMSOShape.h"
#include "import/sheets/htXLSXDocument.h"

namespace html {

namespace {

// A DrawingML shape of a drawing part; pictures in shapes draw nothing.
class TXLSXShape : public TMSOShape {
public:
  explicit TXLSXShape(TXLSXDocument& ADocument, THtXMLNode* ANode) : TMSOShape(ANode), FDocument(ADocument) {}

  // The tags of a drawing part carry this prefix, the same one ReadDrawing and ReadGroupShapes
  // match by name.
  String Prefix() const override { return u"xdr:"; }
  TOODocument& Document() const override { return FDocument; }

private:
  TXLSXDocument& FDocument;
};

// A missing node and text that is no integer both give 0, so an anchor without "xdr:from" lands on
// the first row and column with no offset.
int IntegerText(const THtXMLNode* Node)
{
  return Node ? qvx::StrToIntDef(Node->TextContent(), 0) : 0;
}

double PixelText(const THtXMLNode* Node)
{
  return static_cast<double>(EMUToPixels(IntegerText(Node)));
}

// Anchored shapes draw with their own text; the offsets place them.
String ShapeHTML(TXLSXDocument& Document, THtXMLNode& Node, const TOORelations* Relations, double X, double Y,
                 bool Rebase)
{
  TXLSXShape shape(Document, &Node);
  TFastString out(1024);
  shape.RenderHTML(true, Relations, out, X, Y, Rebase);
  return out.AsString();
}

}  // namespace

// Relationships sit in a "_rels" folder beside the sheet part: "xl/worksheets/sheet1.xml" gives
// the folder "xl/worksheets/" and the part "xl/worksheets/_rels/sheet1.xml.rels". FSheetPath must
// already name the sheet being read; ReadSheetPart sets it before the events start.
void TXLSXDocument::ReadSheetDrawing(StringView RelId)
{
  const std::size_t slash = FSheetPath.rfind(u'/');
  const String folder = slash == String::npos ? String() : FSheetPath.substr(0, slash + 1);
  const auto relations =
      ParsePart<TOORelations>(folder + u"_rels/" + FSheetPath.substr(slash == String::npos ? 0 : slash + 1) + u".rels");
  // Targets such as "../drawings/drawing1.xml" are relative to the sheet's folder, so the base is
  // set before RelativetoAbsolute is called.
  relations->BasePath = folder;
  const THtXMLNode* relation = relations->NodebyAttr(u"Id", RelId);
  if (!relation) return;
  const String path = relations->RelativetoAbsolute(relation->GetAttribute(u"Target"));
  const auto drawing = ParsePart(path);
  ReadDrawing(*drawing, LastPathSegment(path));
}

// Works on CurrentSheet, since GetCell does, so it has to run while that sheet is being read. Only
// direct "xdr:twoCellAnchor" children count; other anchor kinds are passed over.
void TXLSXDocument::ReadDrawing(const THtXMLNode& Drawing, StringView DrawingFileName)
{
  const auto relations = ParsePart<TOORelations>(u"xl/drawings/_rels/" + String(DrawingFileName) + u".rels");
  relations->BasePath = u"xl/drawings/";
  for (int i = 0; i < Drawing.GetCount(); ++i) {
    THtXMLNode& anchor = *Drawing.GetNode(i);
    if (anchor.Tag() != u"xdr:twoCellAnchor") continue;
    const THtXMLNode* from = anchor.NodebyName(u"xdr:from");
    const THtXMLNode* to = anchor.NodebyName(u"xdr:to");
    // Anchor columns and rows are 0-based in the file, so they go to GetCell without the
    // subtraction that ParseCellRef makes for "A1" references.
    const int col = IntegerText(from ? from->NodebyName(u"xdr:col") : nullptr);
    const int row = IntegerText(from ? from->NodebyName(u"xdr:row") : nullptr);
    const double colOff = PixelText(from ? from->NodebyName(u"xdr:colOff") : nullptr);
    const double rowOff = PixelText(from ? from->NodebyName(u"xdr:rowOff") : nullptr);
    const int col2 = IntegerText(to ? to->NodebyName(u"xdr:col") : nullptr);
    const int row2 = IntegerText(to ? to->NodebyName(u"xdr:row") : nullptr);
    if (row < 0 || row >= std::min(RowLimit, kExcelMaxRows)) continue;
    TExcelCell* cell = GetCell(row, col);
    if (!cell) continue;
    // Spans stay within the sheet's limits and the overlay fields.
    cell->OverlayColSpan = static_cast<std::uint16_t>(std::clamp(col2 - col + 1, 1, kExcelMaxCols));
    // Both ends are included: rows 2 to 5 give 5 - 2 + 1 = 4. A missing or earlier "xdr:to" would
    // give zero or less and is raised to 1, and 65535 is the most the 16-bit field holds.
    cell->OverlayRowSpan = static_cast<std::uint16_t>(std::clamp(row2 - row + 1, 1, 65535));
    try {
      THtXMLNode* shape = anchor.NodebyName(u"xdr:sp");
      if (!shape) shape = anchor.NodebyName(u"xdr:cxnSp");
      if (shape) {
        // The overlay is appended to, because several anchors may start in the same cell.
        cell->Overlay += ShapeHTML(*this, *shape, relations.get(), colOff, rowOff, true);
        continue;
      }
      if (const THtXMLNode* group = anchor.NodebyName(u"xdr:grpSp")) {
        const THtXMLNode* offset = group->NodebyName(u"xdr:grpSpPr/a:xfrm/a:chOff");
        const double childX = offset ? static_cast<double>(EMUToPixels(offset->GetAttrI(u"x", 0))) : 0;
        const double childY = offset ? static_cast<double>(EMUToPixels(offset->GetAttrI(u"y", 0))) : 0;
        // The child offsets go in as Y then X, the reverse of the left and top pair before them;
        // swapping them would compile without a warning.
        ReadGroupShapes(*group, *cell, colOff, rowOff, childY, childX, relations.get());
      }
      if (const THtXMLNode* chart = anchor.NodebyName(u"xdr:graphicFrame/a:graphic/a:graphicData/c:chart")) {
        // The overlay's box is the anchor's cells, so the chart fills it.
        const String part = relations->GetFileName(chart->GetAttribute(u"r:id"));
        if (!part.empty()) cell->Overlay += ChartHTML(part, 0, 0);
      } else if (const THtXMLNode* blip = anchor.NodebyName(u"xdr:pic/xdr:blipFill/a:blip")) {
        const THtXMLNode* relation = relations->NodebyAttr(u"Id", blip->GetAttribute(u"r:embed"));
        if (!relation) continue;
        const String target = relation->GetAttribute(u"Target");
        String source;
        if (EmbedImages) {
          const String path = relations->RelativetoAbsolute(target);
          // A picture whose entry is absent from the package gives an empty payload, and the img
          // element is still written.
          const RawByteString bytes = Package->HasEntry(path) ? Package->ReadEntry(path) : RawByteString();
          source = u"data:image/bitmap;base64," + BytesToBase64(TBytes(bytes.begin(), bytes.end()));
        } else {
          // Only the file name is kept, so "../media/image1.png" becomes ImagePrefix followed by
          // "image1.png". It is escaped because it goes inside a quoted attribute.
          source = EscapeXMLChars(ImagePrefix + LastPathSegment(target));
        }
        cell->Overlay += u"<img style=\"width:100%; max-height:100%\"" +
                         String(EmbedImages ? u"" : u" loading=\"lazy\"") + u" src=\"" + source + u"\"/>";
      }
    } catch (const std::exception&) {
      // An anchor whose content cannot be read is left out.
    }
  }
}

// Walks the group depth first, so overlays follow document order. Nested groups get the same
// offsets as the outer one: with a left offset of 10 and a child offset of 100, each shape in the
// tree is rendered at -90. Children other than shapes, connectors and groups add nothing, and
// Depth bounds the recursion, so groups nested past the limit are left out.
void TXLSXDocument::ReadGroupShapes(const THtXMLNode& Group, TExcelCell& Cell, double LeftOffset, double TopOffset,
                                    double ChildOffsetY, double ChildOffsetX, const TOORelations* DrawingRelations,
                                    int Depth)
{
  for (int i = 0; i < Group.GetCount(); ++i) {
    THtXMLNode& child = *Group.GetNode(i);
    const String& tag = child.Tag();
    if (tag == u"xdr:sp" || tag == u"xdr:cxnSp")
      Cell.Overlay +=
          ShapeHTML(*this, child, DrawingRelations, LeftOffset - ChildOffsetX, TopOffset - ChildOffsetY, false);
    else if (tag == u"xdr:grpSp" && Depth < TMSOShape::kMaxRenderDepth)
      ReadGroupShapes(child, Cell, LeftOffset, TopOffset, ChildOffsetY, ChildOffsetX, DrawingRelations, Depth + 1);
  }
}

}  // namespace html
