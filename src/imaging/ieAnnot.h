#pragma once
// Annotations kept beside an image: TIEImagingAnnot holds the marks of the
// document-imaging annotation block (TIFF tag 32932), reads and writes it
// field by field and draws the marks onto an image; TIEImgKitAnnot carries the
// viewer components' annotation block, unread, from a loaded file to a saved one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imaging {

class TIEBitmap;

struct TIERGBQuad {
  std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

struct TIELogFontA {
  std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
  std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0,
               lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};

// One mark's attributes, stored in the block exactly as here (little-endian).
struct OIAN_MARK_ATTRIBUTES {
  std::uint32_t uType = 0;
  std::int32_t lrBounds[4] = {};  // left, top, right, bottom in image pixels
  TIERGBQuad rgbColor1, rgbColor2;
  std::int32_t bHighlighting = 0, bTransparent = 0;
  std::uint32_t uLineSize = 0, uReserved1 = 0, uReserved2 = 0;
  TIELogFontA lfFont;
  std::uint32_t bReserved3 = 0, Time = 0;
  std::int32_t bVisible = 0;
  std::uint32_t dwReserved4 = 0;
  std::int32_t lReserved[10] = {};
};
static_assert(sizeof(TIELogFontA) == 60 && sizeof(OIAN_MARK_ATTRIBUTES) == 164);

enum : std::uint32_t {
  ieMarkImageEmbedded = 1, ieMarkImageReference, ieMarkStraightLine, ieMarkFreehandLine, ieMarkHollowRect,
  ieMarkFilledRect, ieMarkTypedText, ieMarkTextFromFile, ieMarkTextStamp, ieMarkAttachANote
};

struct TIEImagingObject {
  OIAN_MARK_ATTRIBUTES attrib;
  // Line and freehand points, relative to the bounds' top-left corner.
  std::vector<std::int32_t> points;  // x0, y0, x1, y1, ...
  // The stored bytes of a text mark: UTF-8 or ANSI by UTF8EncodeImagingAnnot.
  std::string text;
};

class TIEImagingAnnot {
public:
  void Clear() { fObjects.clear(); }
  void Assign(const TIEImagingAnnot& Source);
  // Appends the marks of a tag-32932 block; every read stays inside it, and a
  // size or count running past it ends the load with the marks read so far.
  void LoadFromStandardBuffer(const void* buffer, std::size_t buflen);
  // Empty when there are no objects.
  std::string SaveToStandardBuffer() const;
  int ObjectsCount() const { return static_cast<int>(fObjects.size()); }
  TIEImagingObject& GetObject(int idx) { return fObjects.at(static_cast<std::size_t>(idx)); }
  void AddObject(TIEImagingObject Object) { fObjects.push_back(std::move(Object)); }
  // Draws every mark over the image through the canvas factory; False (and
  // nothing drawn) without a factory or for a buffer no canvas covers.
  bool DrawToBitmap(TIEBitmap& target, bool Antialias);
  bool UserChanged() const { return fUserChanged; }
  void SetUserChanged(bool Value) { fUserChanged = Value; }

private:
  std::vector<TIEImagingObject> fObjects;
  bool fUserChanged = false;
};

// The viewer annotation block: a 12-byte signature, then data carried unread.
class TIEImgKitAnnot {
public:
  void Clear() { fData.clear(); }
  bool IsEmpty() const { return fData.empty(); }
  void Assign(const TIEImgKitAnnot& Source);
  static bool BufferContainsImgKitAnnot(const void* buffer, std::size_t buflen, bool& IsIEVectObjects);
  void LoadFromBuffer(const void* buffer, std::size_t buflen);
  // Empty for empty data.
  std::string SaveToBuffer() const;
  bool IEVectObjects() const { return fIEVectObjects; }
  const std::string& Data() const { return fData; }

private:
  std::string fData;
  bool fIEVectObjects = true;
};

}  // namespace imaging
