#pragma once
// The engine's EMF exporter: each recorded page (THtMetaList) becomes one
// Enhanced Metafile of our writer (emfWriter), kept until the next document.
// Record coordinates are pixels at 96 dpi; they are written in sixteenths of
// a pixel under a world transform that divides them back, so sub-pixel
// positions survive the format's integers. Pictures are device-independent
// bitmaps (alpha and opacity through ALPHABLEND), gradients and shadows
// pictures; links and tiled vector pictures are left out. InitEmfUnits registers the class as "EMF".
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "emf/emfWriter.h"
#include "html/canvas/htMatrix.h"
#include "html/canvas/htPagedExporter.h"

namespace html {
class THtBrush;
class THtCanvas;
class THtCustomPath;
class THtMetaList;
class THtMetaImageRec;
class THtMetaFillImageRec;
class THtMetaPathRec;
class THtMetaRectRec;
class THtMetaTextRec;
class THtPath;
class THtPen;
struct THtShadowProps;
struct TRectF;
}  // namespace html

namespace emf {

class THtEMFExport : public html::THtPagedExporter {
public:
  THtEMFExport();
  ~THtEMFExport() override;

  String FileFormat() const override { return u"EMF"; }
  // Forgets the pages and pictures of the previous document.
  void BeginDocument() override;
  void EndDocument() override;
  bool RenderPage(const html::THtMetaList& meta, int pageWidthPixels, int pageHeightPixels) override;
  // The first page's metafile; raises "No EMF page" without one.
  void SavetoStream(qvx::TStream& stream) override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  // Page index (from 0) as metafile bytes.
  const TBytes& PageBytes(int index) const { return FPages.at(static_cast<std::size_t>(index)); }

  // Measures the characters of plain text records for their advances (the
  // document's measuring canvas); without one a record's width is shared
  // evenly among its characters.
  html::THtCanvas* MeasuringCanvas = nullptr;

private:
  struct TPicture;
  struct TPaint;

  void ExportRecords(const html::THtMetaList& meta);
  void ApplyMatrix();
  void Concat(const html::THtMatrixData& m);
  void SaveState();
  void RestoreState();
  void CloseStatesTo(std::size_t depth);

  void WriteFigures(const html::THtCustomPath& path);
  // Fill, stroke or both of the path.
  void PaintPath(const TPaint& paint, const html::THtCustomPath& path, bool winding);
  // What draw() draws, clipped to the path.
  template <class F>
  void ClipToPath(const html::THtCustomPath& path, bool winding, F draw);
  void ExportPath(const html::THtMetaPathRec& rec);
  void ExportRect(const html::THtMetaRectRec& rec);
  // A linear or radial gradient as a picture over the bounds, clipped to the path.
  void FillGradient(const html::THtBrush& brush, const html::TRectF& bounds, const html::THtCustomPath& path,
                    bool winding);
  void FillRectF(const html::TRectF& r, std::uint32_t argb);

  void ExportText(const html::THtMetaTextRec& rec, std::uint32_t color, std::span<const float> advances);
  void ExportImage(const html::THtMetaImageRec& rec, const html::TRectF& r);
  void ExportFillImage(const html::THtMetaFillImageRec& rec);
  // A box's outer shadow as a picture: the box blurred by its radius, offset,
  // with the box itself cut out unless its background covers it.
  void ExportShadow(const html::THtShadowProps& shadow);
  void ExportVectorImage(const html::THtMetaImageRec& rec, const html::THtMetaList& drawing, const html::TRectF& r);
  // The decoded picture of the record's bytes, decoded once per document;
  // none for what cannot be read.
  const TPicture* Picture(const html::THtMetaImageRec& rec);
  // Draws the bitmap into r (record pixels) when the page's allowance of
  // picture pixels holds it.
  void DrawDib(const TEmfDib& dib, bool alpha, float opacity, const html::TRectF& r);

  std::vector<TBytes> FPages;
  std::unique_ptr<TEmfWriter> FWriter;
  std::optional<html::THtMatrixData> FMatrix;
  std::vector<std::optional<html::THtMatrixData>> FMatrixStack;
  std::size_t FStackFloor = 0;
  int FImageDepth = 0;
  // Picture pixels the current page may still write.
  double FPixelsLeft = 0;
  // Records the current page's vector images may still replay.
  double FReplaysLeft = 0;
  std::unordered_map<const TBytes*, std::pair<std::shared_ptr<const TBytes>, std::shared_ptr<TPicture>>> FPictures;
};

// Registers THtEMFExport as "EMF".
void InitEmfUnits();

}  // namespace emf
