#pragma once
// Windows metafiles (EMF with its EMF+ comments, WMF with or without the
// placeable header) played into one inline SVG element: the renderer of the
// metafile pictures inside Word, RTF and Office documents and of OLE previews.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "html/base/htGraphics.h"
#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htMatrix.h"
#include "html/canvas/htSVGWriter.h"
#include "import/base/htImportHelpers.h"
#include "import/metafile/htMetaReader.h"

namespace html {

class THtBitmapData;

// The drawing state SAVEDC and RESTOREDC copy whole; the colour fields are
// those the colour resolution of the importer base reads.
struct TEMFState : TEMFColorState {
  THtPenStyle PenStyle = hpsSolid;
  TPoint WindowExt, WindowOrg, ViewportExt, ViewportOrg;
  TRect ClipRect;  // kept, not drawn
  String FontFamily;
  float FontHeight = 16;
  std::uint16_t FontCharset = 0;
  std::uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  bool RightToLeft = false;
  bool Winding = false;  // false: even-odd
  TPoint BrushOrg;
  THtMatrixData World;
  float TextAngle = 0;            // degrees
  int VAlign = 1;                 // 0 baseline, 1 top, 2 bottom
  int HAlign = 0;                 // 3 left, 4 right, 5 centre; 0 none
  std::int32_t ArcDirection = 0;  // 2: clockwise
};

// One entry of the object table.
struct TEMFObject {
  enum TKind : std::uint8_t { okEmpty = 0, okPen = 1, okBrush = 2, okFont = 6 };
  TKind Kind = okEmpty;
  std::uint32_t BrushColor = 0, PenColor = 0;
  std::int32_t BrushHatch = -1, PenHatch = -1;
  float PenWidth = 0;  // logical units
  THtPenStyle PenStyle = hpsSolid;
  String FontFamily;
  std::uint16_t FontCharset = 0;
  float FontHeight = 0;
  std::uint8_t FontStyle = 0;
  float TextAngle = 0;
  bool Used = false;  // WMF slot allocation
};

// One entry of the EMF+ object table: the object's bytes, or the SVG a
// nested metafile image was played into.
struct TEmfPlusObject {
  TBytes Bytes;
  std::optional<String> SVG;
};

class THtEMFImage {
public:
  // Metafiles inside metafiles (EMF+ images, "GDIC" comments) play this deep at most.
  static constexpr int kMaxNesting = 8;
  static constexpr std::size_t kMaxSavedStates = 10000;
  static constexpr std::size_t kMaxObjects = 65535;

  // Reads the headers; Depth counts the metafiles this one is nested in.
  explicit THtEMFImage(std::string_view Data, int Depth = 0);

  bool TextOnly = false;

  // The metafile as an svg element drawn into Rect (its header's size when
  // Rect is empty), Style as its style attribute. Empty when an EMF or WMF
  // record is broken.
  String GetHTML(const TRect& Rect, StringView Style);
  // The rectangle (px) the last GetHTML that played drew the picture into.
  const TRect& RenderedBounds() const { return FRendered; }

  // The metafile bytes as an svg element (see GetHTML).
  static String Render(std::string_view Data, const TRect& Rect, StringView Style, bool TextOnly, int Depth = 0);

private:
  struct TMask {
    std::string_view Record;  // the held-back source-paint STRETCHDIBITS record
    std::int32_t Width = 0, Height = 0;
  };
  // A STRETCHDIBITS record's fields.
  struct TStretchDIB;

  void Play();
  void PlayEMF(TMetaReader& R, std::size_t End);
  void PlayWMF(TMetaReader& R, std::size_t End);
  bool DoEMFRecord(std::uint32_t Type, TMetaReader& R);
  bool DoEMFStateRecord(std::uint32_t Type, TMetaReader& R);
  bool DoEMFPathRecord(std::uint32_t Type, TMetaReader& R);
  bool DoWMFRecord(std::uint16_t Function, TMetaReader& R);
  bool DoWMFStateRecord(std::uint16_t Function, TMetaReader& R);
  void PlayComment(TMetaReader& R);
  void PlayEmbeddedWMF(TMetaReader& R);
  void EndBounds(TRect& Header, TRect& Output, const TRect& Rect) const;

  // Coordinates.
  TPoint TransformPoint(double X, double Y) const;
  TPoint MapPoint(double X, double Y) const;
  double ScaleLength(double Length) const;
  // The selected pen's width (logical units) through the world transform and
  // the window-to-viewport mapping, as its points go: one device pixel at least.
  float PenPixels() const;
  TPoint ReadPoint32(TMetaReader& R) const;
  TPoint ReadPoint16(TMetaReader& R) const;
  TPoint ReadWMFPoint(TMetaReader& R) const;  // y first

  // State and objects.
  void ResetState();
  void SaveState();
  void RestoreState();
  void SetTextAlign(std::uint32_t Value, bool Horizontal);
  void IntersectClip(const TRect& Rect);
  void SetWorld(const THtMatrixData& M, std::int32_t Mode);
  TEMFObject* ObjectAt(std::uint32_t Index);
  TEMFObject* NewWMFObject();
  void DeleteWMFObject(std::size_t Index);
  void SelectObject(std::int64_t Index);
  void SelectStock(std::uint32_t Index);
  void CreatePen(TMetaReader& R);
  void ExtCreatePen(TMetaReader& R);
  void CreateBrush(TMetaReader& R);
  void CreateFont(TMetaReader& R);
  void CreateWMFPen(TMetaReader& R);
  void CreateWMFBrush(TMetaReader& R);
  void CreateWMFFont(TMetaReader& R);

  // The pending path.
  THtSVGWriter& Path();
  void MoveTo(TPoint P);
  void LineTo(TPoint P);
  void Flush(bool Stroke, bool Fill);
  String FillText() const;
  String StrokeText() const;
  String ShapeStrokeText() const;
  String ShapeFillText() const;

  // Paths and shapes.
  void PlayPoly(std::uint32_t Type, TMetaReader& R);
  void PlayPolyPoly(std::uint32_t Type, TMetaReader& R);
  void PlayPolyBezier(std::uint32_t Type, TMetaReader& R);
  void PlayPoly16(bool Polygon, TMetaReader& R);
  void PlayPolyPolygon16(TMetaReader& R);
  void PlayRectangle(bool Round, TMetaReader& R);
  void PlayRectangle16(TMetaReader& R);
  void PlayEllipse(TMetaReader& R);
  void PlayEllipse16(TMetaReader& R);
  void WriteEllipse(TPoint A, TPoint B);
  void PlayArc(TMetaReader& R);
  void PlayChordPie(bool Pie, TMetaReader& R);
  void AddArc(TPoint Start, TPoint End, const TRect& Box);

  // Text.
  void PlayExtTextOut(bool Wide, TMetaReader& R);
  void PlaySmallTextOut(TMetaReader& R);
  void PlayTextOut16(bool Ext, TMetaReader& R);
  void WriteText(TPoint P, StringView Text, StringView Offset, int Size);
  String RotationText(TPoint P) const;

  // Pictures and gradients.
  void PlayStretchDIBits(TMetaReader& R);
  void DrawStretchDIB(std::string_view Record, const TMask* Mask);
  void FlushMask();
  void PlayBitBlt(TMetaReader& R);
  void PlayDIBBitBlt16(TMetaReader& R);
  void PlayDIBStretch16(std::size_t Params, TMetaReader& R);
  void PlayGradientFill(TMetaReader& R);
  // A JPEG or PNG the header names (compression 4 or 5) written as it is.
  bool WriteEmbeddedPicture(std::string_view Info, std::string_view Bits);
  void DIBToImage(TPoint P1, TPoint P2, const THtBitmapData& Bitmap);
  void WriteImage(StringView Attributes, StringView Type, const TBytes& Bytes);

  // EMF+.
  void PlayEmfPlus(std::string_view Data);
  void DoEmfPlusRecord(std::uint16_t Type, std::uint16_t Flags, TMetaReader& R);
  void EmfPlusObject(std::uint16_t Flags, TMetaReader& R);
  std::uint32_t EmfPlusBrush(std::uint16_t Flags, std::uint32_t Brush) const;
  const TEmfPlusObject* EmfPlusEntry(std::uint16_t Flags) const;
  TPointF EmfPlusPoint(TMetaReader& R, bool Compressed) const;
  TRectF EmfPlusRect(TMetaReader& R, bool Compressed) const;
  void EmfPlusRects(std::uint16_t Flags, bool Fill, TMetaReader& R);
  void EmfPlusPolygon(std::uint16_t Flags, TMetaReader& R);
  void EmfPlusEllipse(std::uint16_t Flags, TMetaReader& R);
  void EmfPlusPath(std::uint16_t Flags, TMetaReader& R);
  void EmfPlusString(std::uint16_t Flags, TMetaReader& R);
  void EmfPlusImage(std::uint16_t Flags, TMetaReader& R);
  void EmfPlusImagePoints(std::uint16_t Flags, TMetaReader& R);
  void EmfPlusTransform(std::uint16_t Type, std::uint16_t Flags, TMetaReader& R);
  // Takes Count units of the output the picture's size allows; false when spent.
  bool TakeOutput(std::size_t Count);

  std::string_view FData;
  int FDepth = 0;
  bool FWMF = false;
  std::size_t FStart = 0, FEnd = 0;
  TRect FHeaderBounds;
  TRect FOutputBounds;
  TRect FRendered;
  std::size_t FObjectLimit = 0;

  TEMFState FState;
  std::vector<TEMFState> FSaved;
  std::vector<TEMFObject> FObjects;
  // WMF entries marked unused by DELETEOBJECT: the lowest is filled first.
  std::set<std::size_t> FFreeWMFObjects;
  std::vector<TEmfPlusObject> FPlusObjects;
  THtMatrixData FPlusWorld;
  bool FPlusDual = false;  // the EMF+ header marked the file dual

  std::unique_ptr<TFastString> FBody;
  String FDefs;
  std::unique_ptr<THtSVGWriter> FPath;   // the pending path; none when nothing is pending
  std::unique_ptr<THtSVGWriter> FSpare;  // a flushed path's writer, kept for the next one
  TPoint FLast;                          // where the pending path's last segment ended
  bool FSmooth = false;
  bool FBracket = false;
  TPoint FWMFPos, FWMFMoveTo;
  int FGradients = 0;
  std::optional<TMask> FMask;
  std::size_t FOutputLeft = 0;
};

// The metafile's bytes as an svg element drawn into Rect (px; the header's
// size when empty) with Style as its style attribute; TextOnly plays only the
// text. Empty when the metafile cannot be played.
String MetafileToHTML(const RawByteString& Data, const TRect& Rect, StringView Style, bool TextOnly);

// The Windows code page of a font charset; 0 (the system's) for unknown ones.
int CharsetToCodePage(int Charset);

}  // namespace html
