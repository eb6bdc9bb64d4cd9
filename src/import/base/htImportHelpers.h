#pragma once
// Small routines the importers share: colour packing, text decoders, the
// colour arithmetic of the metafile renderer, the EMF+ brush and font object
// readers, the OfficeArt shape lookup, DOC field decoders, and the escape of
// document values written into CSS.
#include <cstdint>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;
using qvx::TBytes;

// Colour references: red in the low byte.
std::uint32_t MakeRGB(std::uint8_t R, std::uint8_t G, std::uint8_t B);
std::uint32_t MakeRGBA(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A);

// Up to Count bytes from the stream (fewer when it ends first), decoded with
// CodePage, or the fallback code page when it is 0.
String ReadEncodedString(qvx::TStream& AStream, std::size_t Count, int CodePage);
// Count bytes from Index as ASCII, cut to the bytes present.
String BytesToASCII(const TBytes& Bytes, std::size_t Index, std::size_t Count);

// The colours of the metafile renderer's drawing state that the colour
// resolution reads; the renderer's state carries one.
struct TEMFColorState {
  std::uint32_t TextColor = 0;        // colour reference: the "second colour"
  std::uint32_t BrushColor = 0;       // ARGB, 0: none
  std::uint32_t PenColor = 0;         // ARGB, 0: none
  std::uint32_t BackgroundColor = 0;  // colour reference
  std::int32_t BrushHatch = -1;       // the fill kind; -1: no hatch
  std::int32_t PenHatch = -1;         // the pen kind
  float PenWidth = 0;
  std::int32_t MapMode = 1;
  std::int32_t BkMode = 2;  // 1 transparent, 2 opaque
};

// X in the state's mapping mode as px at 96 per inch.
float LogicalToPixels(const TEMFColorState& State, double X);
std::uint8_t BlendChannel(double A, double B, double X);
// BlendChannel on each of the four bytes.
std::uint32_t BlendColor(std::uint32_t C1, std::uint32_t C2, double X);
std::uint32_t ResolveBrushColor(const TEMFColorState& State);
std::uint32_t ResolvePenColor(const TEMFColorState& State);

// Readers of EMF+ object records; short objects give the stated defaults.
std::uint32_t EmfPlusBrushColor(const TBytes& Object);
String EmfPlusFontFamily(const TBytes& Object);
float EmfPlusFontEmSize(const TBytes& Object);
std::uint32_t EmfPlusFontStyle(const TBytes& Object);

// What the shape lookup needs of an OfficeArt shape.
class IOfficeArtShapeNode {
public:
  virtual ~IOfficeArtShapeNode() = default;
  virtual std::int32_t ShapeId() const = 0;
  // A group's children; none for other shapes.
  virtual std::size_t ChildCount() const = 0;
  virtual IOfficeArtShapeNode* Child(std::size_t Index) const = 0;
};
using TOfficeArtShapeList = std::vector<IOfficeArtShapeNode*>;

// The list, then the direct children of its groups; none when not found.
IOfficeArtShapeNode* FindOfficeArtShape(const TOfficeArtShapeList& List, std::int32_t ShapeId);
// Each shape, then its group's children at any depth, in list order. Walks
// with an explicit stack: nesting read from a file sets no recursion depth.
IOfficeArtShapeNode* FindOfficeArtShapeDeep(const TOfficeArtShapeList& List, std::int32_t ShapeId);

// The flags of a DOC file information block (the 16-bit word at offset 10)
// and its first 16-bit field.
bool IsEncrypted(std::uint16_t Flags);
bool IsFarEast(std::uint16_t Flags);
int TableStreamIndex(std::uint16_t Flags);
bool IsOldIdent(std::uint16_t Ident);
// The wrapping of a DOC shape anchor (its 16-bit flags at offset 20).
int WrapType(std::uint16_t Flags);
int WrapSide(std::uint16_t Flags);

// Text from a document written into CSS: quotes, backslash, line breaks and
// "<" become CSS escapes, so the value cannot end its string or the style block.
String CSSEscape(StringView Value);
// CSSEscape inside double quotes: a font family or marker content.
String CSSQuoted(StringView Value);

}  // namespace html
