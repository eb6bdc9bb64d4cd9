#pragma once
// The engine's PDF exporter: recorded pages (THtMetaList) become the pages of
// one PDF document of our writer. Record coordinates are pixels at 96 dpi,
// y down; they go into the content stream unchanged under one page matrix
// that scales by 0.75 and flips the y axis. InitPdfUnits registers the class
// as "PDF", so THtMetaCanvas::SavetoPDFStream exports through it.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/canvas/htMatrix.h"
#include "html/canvas/htPagedExporter.h"
#include "pdf/pdfTypes.h"

namespace html {
class THtBrush;
class THtPen;
class THtMetaList;
class THtMetaImageRec;
class THtMetaFillImageRec;
struct THtImageFillLayout;
class THtMetaLinkRec;
class THtMetaPathRec;
class THtMetaRectRec;
class THtMetaTextRec;
class THtMetaTextExRec;
}  // namespace html

namespace pdf {

class TPdfDocument;
class TPdfPage;

class THtNativePDFExport : public html::THtPagedExporter {
public:
  THtNativePDFExport();
  ~THtNativePDFExport() override;

  String FileFormat() const override { return u"PDF"; }
  // A new document: outlines, embedded fonts (but for the families every
  // reader has), 96 dpi, the outline pane open, deflated streams, shaping on.
  void BeginDocument() override;
  void EndDocument() override;
  bool RenderPage(const html::THtMetaList& meta, int pageWidthPixels, int pageHeightPixels) override;
  // Raises "PDF Document not created" before BeginDocument.
  void SavetoStream(qvx::TStream& stream) override;

  TPdfDocument* PDF() const { return FPDF.get(); }
  // The product of the transformations written since the page start (not
  // counting the page matrix); none is the identity.
  const std::optional<html::THtMatrixData>& CurrentMatrix() const { return FCurrentMatrix; }

protected:
  // Fill, then stroke settings: a translucent fill gets a graphics state of
  // its opacity, an opaque one "GS0"; strokes are opaque.
  virtual void SetOpacity(const html::THtBrush* brush, std::uint32_t brushColor, const html::THtPen* pen,
                          std::uint32_t penColor, float penWidth);
  virtual void ExportPath(const html::THtMetaPathRec& rec);
  // Vector images replay their page; pictures are written once per document.
  virtual void ExportImage(const html::THtMetaImageRec& rec);
  virtual void ExportText(const html::THtMetaTextRec& rec);
  // Anchors become named destinations, links annotations.
  virtual void ExportLink(const html::THtMetaLinkRec& rec);
  // Placed as the screen places it (LayoutImageFill): drawn once, or its
  // tiles over their span of the box, pictures as one tiling pattern.
  virtual void ExportFillImage(const html::THtMetaFillImageRec& rec);
  void ExportRecords(const html::THtMetaList& meta);
  void ExportTextEx(const html::THtMetaTextExRec& rec);

  std::unique_ptr<TPdfDocument> FPDF;
  TPdfPage* FPage = nullptr;
  int FImgCounter = 0;

private:
  void ExportRect(const html::THtMetaRectRec& rec);
  void WriteText(const html::THtMetaTextRec& rec, std::uint32_t fillColor);
  // The record's image drawn into R.
  void DrawImageIn(const html::THtMetaImageRec& rec, const html::TRectF& r);
  void ExportVectorImage(const html::THtMetaImageRec& rec, const html::THtMetaList& drawing, const html::TRectF& r);
  void ExportVectorTiles(const html::THtMetaImageRec& rec, const html::THtMetaList& drawing,
                         const html::THtImageFillLayout& layout, const html::TRectF& span);
  void ExportPicture(const html::THtMetaImageRec& rec, const html::TRectF& r);
  // The picture's XObject, written on first use; empty when the writer cannot take it.
  const std::string& PictureName(const html::THtMetaImageRec& rec);
  // Writes the matrix and applies it before the tracked one.
  void Concat(const html::THtMatrixData& m);
  // A matrix that replaces the current one: the tracked matrix undone, then M.
  void ReplaceMatrix(const html::THtMatrixData& m);
  void SaveState();
  // "Q" for a matching save.
  void RestoreState();
  // Restores the states saved beyond the depth, so the stream stays balanced.
  void CloseStatesTo(std::size_t depth);
  void SetFillAlpha(std::uint32_t argb);

  std::vector<std::optional<html::THtMatrixData>> FMatrixStack;
  std::optional<html::THtMatrixData> FCurrentMatrix;
  // Pictures already written, by their shared byte buffer (kept alive here,
  // so an address is never reused for another picture): the XObject name.
  std::unordered_map<const TBytes*, std::pair<std::shared_ptr<const TBytes>, std::string>> FImageDictionary;
  // Vector images inside vector images: how deep the replay is.
  int FImageDepth = 0;
  // The saves of the page or vector image being written start here.
  std::size_t FStackFloor = 0;
  // The current page's height in points: the page matrix's flip.
  double FPageHeightPoints = 0;
  // The number of the next graphics-state name; "GS0" is the opaque one of every page.
  int gindex = 0;
  // The graphics state of each fill opacity on the current page, by alpha.
  std::unordered_map<std::uint32_t, std::string> FPageAlphaStates;
};

}  // namespace pdf
