#pragma once
// Macintosh QuickDraw pictures (PICT version 2) drawn as one inline SVG
// element: the importer of .pict attachments and the renderer of PICT
// previews inside Office files.
#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/htGraphics.h"
#include "html/canvas/htSVGWriter.h"
#include "import/base/htOfficeDocument.h"
#include "import/metafile/htPictReader.h"

namespace html {

struct TPictPixMapKind;

class TPictImage : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"TPictImage";
  String ClassName() const override { return kClassName; }

  // The size of the header a PICT file carries before the picture.
  static constexpr std::size_t kFileHeaderSize = 512;

  // Set by PictToHTML: the size the picture is drawn at (no width and height
  // when its width is 0) and extra style text for the svg element.
  TRectF TargetRect;
  String StyleText;

  // Skips the file header, then reads the picture.
  void LoadFromFile(const String& AFileName) override;
  // Reads the picture from the stream's position; a stream that still starts
  // with the file header is recognised by where the version opcode stands.
  bool OpenContainer() override;

private:
  enum TVerb { vFrame, vPaint, vErase, vInvert, vFill };

  void Interpret(TPictReader& R);
  // False once the picture has ended.
  bool DoOpcode(TPictReader& R, std::uint16_t Op);
  bool DoReservedOpcode(TPictReader& R, std::uint16_t Op);
  bool DoShapeOpcode(TPictReader& R, std::uint16_t Op);
  void Finish();

  // True when it opened a new path element; an open one is extended.
  bool BeginPath(bool Fill, bool Stroke);
  void ClosePath();
  void LineTo(float X, float Y);

  void DrawRect(const TPictRect& Rect, TVerb Verb, bool Rounded);
  void DrawOval(const TPictRect& Rect, TVerb Verb);
  void DrawArc(const TPictRect& Rect, std::int16_t Start, std::int16_t Angle, TVerb Verb);
  void ReadPolygon(TPictReader& R);
  void DrawPolygon(TVerb Verb);
  void AddClip(StringView PathData);
  void ClipToRect(const TPictRect& Rect);

  void ReadText(TPictReader& R);
  void SetFontNumber(std::int16_t Number);
  void ReadFontName(TPictReader& R);
  // False when the data ran out.
  bool DoPixMap(TPictReader& R, const TPictPixMapKind& Kind);
  bool DoPixPattern(TPictReader& R);

  // The fill and stroke colours of a verb; 0 for none.
  std::uint32_t FillOf(TVerb Verb) const;
  std::uint32_t StrokeOf(TVerb Verb) const;

  // Drawing state; kept members are read so the data stays in step.
  std::int16_t FFontNumber = 0;
  String FFontName = u"Arial";
  std::int16_t FTextSize = 12;
  TPictPoint FPenSize{1, 1};
  TPictPoint FOvalSize;
  TPictPoint FOrigin;
  float FPenX = 0, FPenY = 0;    // where the last line ended
  float FTextX = 0, FTextY = 0;  // where the text opcodes draw
  std::uint32_t FForeColor = 0xFF000000u;
  std::uint32_t FBackColor = 0xFFFFFFFFu;
  TPictRect FCurrentRect;
  // Bounding box first, then the vertices.
  std::vector<TPictPoint> FPolygon;

  std::unique_ptr<THtSVGWriter> FSVG;
  bool FPathOpen = false;
  bool FClipOpen = false;
  String FClipDefs;
  std::int32_t FClipCount = 0;
  TPictRect FFrame;
  TPictRect FViewBox;
  // Polygon points still to be drawn (see DrawPolygon).
  std::size_t FPointBudget = 0;
};

using TPictConverterInt = TOfficeConverterInt<TPictImage>;

// The picture's bytes as an svg element drawn into Target (px; no size when
// its width is 0), with Style as its style attribute and pixel maps left out
// with NoPictures. Raises EHtOfficeException for an opcode it does not know.
void PictToHTML(const RawByteString& Data, const TRectF& Target, String& Html, bool NoPictures, StringView Style);

}  // namespace html
