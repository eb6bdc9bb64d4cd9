#pragma once
// One OfficeArt shape of the binary Office formats: read from the records of
// a shape container (with the slide records a shape carries: client anchor,
// data and textbox) and written as absolutely positioned HTML with inline
// SVG for preset and custom geometry.
//
// The shape asks its owner (the slide or document that holds it) through
// TOfficeObject: GetItemText is the font name of a font index, GetItemValue
// the RGB value (red in the low byte) of a colour-scheme reference,
// GetPicture a picture-store entry, GetTextRuns an outline text, and
// GetObjectHTML the HTML of an embedded object whose id is given in decimal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "html/base/htGraphics.h"
#include "import/base/htImportHelpers.h"
#include "import/drawings/htOfficeArt.h"

namespace html {

enum class TShapeHPositionAnchor {
  haCharacter, haColumn, haInsideMargin, haLeftMargin, haMargin, haOutsizeMargin, haPage, haRightMargin
};
enum class TShapeVPositionAnchor {
  vaBottomMargin, vaInsideMargin, vaLine, vaMargin, vaOutsizeMargin, vaPage, vaParagraph, vaTopMargin
};

struct TOfficeArtPlaceholder {
  std::int32_t PlacementId = 0;
  std::uint8_t Type = 0;
  std::uint8_t Size = 0;
};

struct TOfficeArtIndentRun {
  std::int32_t Count = 0;
  std::int16_t Level = 0;
};

class TOfficeArtShape;
using TOfficeArtShapes = std::vector<std::unique_ptr<TOfficeArtShape>>;

// Reads the style text properties of a client textbox (paragraph runs, then
// character runs) with a budget of characters; the slide reader supplies it.
using TOfficeArtStyleTextReader =
    std::function<void(qvx::TStream& AStream, std::int64_t End, std::int32_t Budget, TOfficeTextRuns& ParagraphRuns,
                       TOfficeTextRuns& CharacterRuns)>;

class TOfficeArtShape : public IOfficeArtShapeNode {
public:
  // Group nesting that rendering and bounds follow; deeper shapes are left out.
  static constexpr int kMaxGroupDepth = 64;
  // Bounds are kept within ±2^28 px, so sums and differences of their sides fit.
  static constexpr int kMaxCoordinate = 1 << 28;

  TOfficeArtShape(TOfficeObject* AOwner, bool ADefaultBorder);
  TOfficeArtShape(const TOfficeArtShape&) = delete;
  TOfficeArtShape& operator=(const TOfficeArtShape&) = delete;

  // Reads the records of one shape container from the stream's position up
  // to EndPosition (cut to the stream).
  void LoadFromStream(qvx::TStream& AStream, std::int64_t EndPosition);
  // The shape as HTML; Rect replaces an empty anchor, ExtraStyle goes into the
  // shape's style attribute. Empty for a shape without content and fill.
  String AsHTML(std::int32_t& PatternCounter, const std::optional<TRect>& Rect = std::nullopt,
                StringView ExtraStyle = {});

  // The anchor, or the child anchor mapped through the parent groups (px),
  // each side within ±kMaxCoordinate.
  TRect GetBounds() const;
  // An OfficeArtCOLORREF as ARGB; 0: no colour.
  std::uint32_t ResolveColor(std::uint32_t Value) const;
  // Left, top, right, bottom insets of the text (px).
  TRect TextInsets() const;
  std::int32_t IndentLevelAt(std::int32_t Position) const;
  void LoadOutlineText(std::int32_t Index);

  TShapeVPositionAnchor VPositionAnchor() const;
  bool IsBackground() const { return ShapeFlags & 0x400; }
  bool IsHidden() const;
  bool IsUserDrawn() const;
  std::int32_t MasterShapeId() const;
  // A table group (it has table properties) keeps its cells as separate
  // boxes of fixed height, so a cell's second line would be painted over by
  // the row below. TableHTML writes the cells as one table instead: rows and
  // columns from the cells' edges, each row's height a minimum so that it
  // grows to its text, spans from the edges a cell covers. A cell is a member
  // with an area; the grid's lines stay shapes of their own.
  bool IsTable() const;
  bool IsTableCell() const;
  String TableHTML(const std::vector<TOfficeArtShape*>& Cells, StringView ExtraStyle) const;

  // IOfficeArtShapeNode
  std::int32_t ShapeId() const override { return Id; }
  std::size_t ChildCount() const override { return Children.size(); }
  IOfficeArtShapeNode* Child(std::size_t Index) const override { return Children[Index].get(); }

  std::int64_t GroupEnd = 0;
  std::int32_t Id = 0;
  std::uint32_t ShapeFlags = 0;  // fGroup bit 0, fFlipH bit 6, fFlipV bit 7, fBackground bit 10
  std::int32_t ShapeType = 0;
  TOfficeArtProperties Properties;
  TRect Anchor;
  TRect GroupRect;
  TRect ChildAnchor;
  std::uint8_t TextType = 0;
  std::int32_t OutlineTextIndex = 0;
  String Text;
  TOfficeTextRuns ParagraphRuns;
  TOfficeTextRuns CharacterRuns;
  TOfficeArtShapes Children;
  TOfficeArtShape* Parent = nullptr;
  TOfficeObject* Owner = nullptr;
  std::uint8_t FlagA = 0;  // record 0x0BDB, bit 0
  std::uint8_t FlagB = 0;  // record 0x0BDC, bit 2
  TOfficeArtPlaceholder Placeholder;
  bool DefaultBorder = false;
  TOfficeArtShape* MasterShape = nullptr;
  std::vector<TOfficeArtIndentRun> IndentRuns;
  TCSSStyleSet ParagraphBaseStyle;
  TCSSStyleSet CharacterBaseStyle;
  std::int32_t OLEObjectId = 0;
  // Reads style text properties; without it they are skipped.
  TOfficeArtStyleTextReader StyleTextReader;

private:
  struct TRenderState;

  void ReadClientData(qvx::TStream& AStream, std::int64_t End);
  void ReadClientTextbox(qvx::TStream& AStream, std::int64_t End);
  const TOfficeArtProperty* Find(std::uint16_t PropertyId) const { return FindOfficeArtProperty(Properties, PropertyId); }
  std::uint32_t ResolveColorStep(std::uint32_t Value, bool FollowProperties) const;
  std::uint32_t SchemeColor(std::uint32_t Value) const;
  String RenderHTML(std::int32_t& PatternCounter, const std::optional<TRect>& Rect, StringView ExtraStyle, int Depth);
  String PictureURL(const TOfficeArtPicture& Picture, int Index) const;
  String FillPictureHTML(TRenderState& State);
  std::uint32_t FillColor() const;
  bool FillSwitchedOff() const;
  void ResolveLine(TRenderState& State) const;
  String GradientText(const TRenderState& State) const;
  String PresetGeometry(TRenderState& State, std::int32_t& PatternCounter);
  String ShadowCSS() const;
  String BorderCSS(TRenderState& State) const;
  String PicturesHTML(TRenderState& State);
  String CustomGeometrySVG(const TRenderState& State, std::int32_t& PatternCounter) const;
  String TextHTML() const;
  String ParagraphsHTML(const TRect& Insets) const;
};

// The DrawingML preset name of a shape type; empty when it has none.
String PresetShapeName(std::int32_t ShapeType);
// The run's CSS, its scheme colour and its font (escaped) from the owner.
String CharRunCSS(const TOfficeTextRun& Run, TOfficeObject* Owner);
// Carriage returns and vertical tabs become "<br>", the rest is escaped; a
// leading blank becomes "&nbsp;".
String OfficeTextToHTML(StringView Text);
// An RGB value in Windows byte order (red in the low byte) as opaque ARGB.
std::uint32_t OfficeColorToARGB(std::uint32_t Value);
// The Windows default colour of a system colour index as ARGB; black outside the table.
std::uint32_t SystemColor(std::uint32_t Index);

}  // namespace html
