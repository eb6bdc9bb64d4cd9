#pragma once
// THtPDFCanvas: a back-end of the engine's canvas that records what is drawn
// on one page as a PDF content stream. Besides the content it collects what
// the page's resources need: the gradient brushes painted (shadings "B" + n),
// the link rectangles, and, shared with the document, the pictures ("Im" + n)
// and the font faces ("F" + n).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/xStreams.h"
#include "html/canvas/htCanvas.h"
#include "import/pdf/htPDFWriter.h"

namespace html {

class TOTFFont;

// A link of a page: its rectangle in PDF page units and its address.
struct THtPDFAnnotaion {
  TRectF R;
  String Destination;
};

// One face the document's pages use. CIDMin 0: nothing drawn yet.
struct TPDFFontData {
  std::uint32_t CIDMin = 0, CIDMax = 0;  // character codes drawn
  std::uint32_t GIDMin = 0, GIDMax = 0;  // glyph indexes drawn
  TOTFFont* OTFFont = nullptr;           // none when no installed font was found
  String Family;
  String FaceFamily;  // the family of the installed face that stands for it
  THtFontStyles Style;
  String ResourceName;  // "F" + the face's index
};

// The font objects of PDF canvases.
class THtFontPDF : public THtFont {
public:
  using THtFont::THtFont;
  TPDFFontData* Data = nullptr;
};

// The document's faces, font objects and font files.
class THtPDFFontCollection {
public:
  THtPDFFontCollection();
  ~THtPDFFontCollection();
  THtPDFFontCollection(const THtPDFFontCollection&) = delete;
  THtPDFFontCollection& operator=(const THtPDFFontCollection&) = delete;

  // The font object of the family, style and size (pixels); underline and
  // strike-out share the object of their face and size.
  const THtFontPDF& GetFont(const String& Family, THtFontStyles Style, float Size);
  // In the order their resource names count.
  const std::vector<std::unique_ptr<TPDFFontData>>& Faces() const { return FFaces; }

private:
  TPDFFontData& Face(const String& Family, THtFontStyles Style);

  std::unordered_map<String, std::unique_ptr<THtFontPDF>> FFonts;
  std::unordered_map<String, TPDFFontData*> FFaceByKey;
  std::vector<std::unique_ptr<TPDFFontData>> FFaces;
  std::vector<std::unique_ptr<TOTFFont>> FFiles;
};

// A picture prepared for embedding: JPEG bytes (GIF and PNG re-encoded) and,
// for a PNG with transparency, its alpha as 8-bit grey rows.
class THtImagePDF : public THtImage {
public:
  // The kind and size from the header; valid for JPEG, GIF and PNG.
  void LoadFromBytes(const TBytes& Bytes) override;
  // The stream (and mask) to embed: JPEG as it is, GIF and PNG re-encoded;
  // false for a picture that cannot be carried, which is not drawn.
  bool Prepare();
  const TBytes& GetStream() const { return FStream; }
  const TBytes& AlphaMask() const { return FAlpha; }

private:
  TBytes FStream;
  TBytes FAlpha;
};

// The document's pictures, each once, in drawing order (the index names it).
class THtPDFImageList {
public:
  // The picture's index, prepared and added on first use; -1 for a picture
  // that cannot be embedded.
  int IndexOf(const THtImage& Image);
  int Count() const { return static_cast<int>(FImages.size()); }
  const THtImagePDF& operator[](int Index) const { return *FImages.at(static_cast<std::size_t>(Index)); }

private:
  std::vector<std::unique_ptr<THtImagePDF>> FImages;
  // By the picture's shared bytes, kept alive so an address is never reused.
  std::unordered_map<const TBytes*, int> FIndex;
  std::vector<std::shared_ptr<const TBytes>> FKeys;
};

class THtPDFCanvas : public THtCanvas {
public:
  // The collections stay the document's.
  THtPDFCanvas(THtPDFFontCollection& Fonts, THtPDFImageList& Images);
  ~THtPDFCanvas() override;

  // The content stream's bytes.
  const qvx::RawByteString& Data() const { return FStream.Data(); }

  // Raises "PDF canvas should be not used for UI".
  THtFontNameSet& AllFonts() override;
  std::unique_ptr<THtFont> CreateFont(const String& family, float height, THtFontStyles style) const override;
  std::unique_ptr<THtImage> CreateImage() const override { return std::make_unique<THtImagePDF>(); }
  std::unique_ptr<THtPath> CreatePath(bool forClip) const override;
  float MeasureString(StringView s, THtFont& font, const THtTextStyle& style, float scale, int firstChar,
                      int length) override;

  // The page's pixels at 96 per inch, y down, onto PDF points, y up.
  void BeginScene(THtCanvasScene& scene) override;
  void EndScene() override;
  void SaveState() override;
  void RestoreState() override;
  void MatrixTransform(const THtMatrixData& m, bool add) override;
  void IntersectClip(const THtPath& clipPath) override;
  using THtCanvas::IntersectClip;
  void DrawPath(THtPen& pen, const THtPath& path) override;
  void FillPath(THtBrush& brush, const THtPath& path) override;
  void DrawLine(THtPen& pen, float x1, float y1, float x2, float y2) override;
  void FillEllipse(THtBrush& brush, float x, float y, float w, float h) override;
  void DrawEllipse(THtPen& pen, float x, float y, float w, float h) override;
  void FillRectangle(THtBrush& brush, float x, float y, float w, float h) override;
  void DrawRectangle(THtPen& pen, float x, float y, float w, float h) override;
  using THtCanvas::DrawRectangle;
  using THtCanvas::FillRectangle;
  // Strings on one line in one font share a text object.
  void DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                  int length) override;
  // Links (not anchors) become annotations; nothing is written.
  void DrawLink(const TRectF& r, const String& href, bool isAnchor) override;
  void DrawShadow(const THtPath* path, const THtShadowProps& props) override { (void)path, (void)props; }
  void DrawImage(const THtImage& image, const TRectF& r, float opacity) override;

  // Copies of the gradient brushes painted: brush i is the shading "B" + i.
  std::vector<std::unique_ptr<THtBrush>> Brushes;
  std::vector<THtPDFAnnotaion> Annotations;

private:
  void EndText();
  void WritePath(const THtPath& path);
  void Fill(const THtBrush& brush);
  void Stroke(const THtPen& pen);
  // The page matrix of the scene: pixels to points.
  THtMatrixData PageMatrix() const;

  qvx::TMemoryStream FStream;
  THtPDFWriter FOut{FStream};
  THtPDFFontCollection& FFonts;
  THtPDFImageList& FImages;
  // The open text object: set exactly while one is open.
  const TPDFFontData* FLastFont = nullptr;
  float FLastFontSize = 0, FLastFontX = 0, FLastFontY = 0;
  std::uint32_t FLastFontColor = 0;
};

}  // namespace html
