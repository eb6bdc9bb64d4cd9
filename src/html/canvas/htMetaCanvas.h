#pragma once
// The recording canvas: a document printed or converted to paged output is
// laid out and painted on it, and every drawing call becomes a record of the
// current page (htMetaList). Measuring and the drawing objects come from a
// measuring canvas, so that layout here equals layout on that canvas. The
// pages then go, in print order, to a paged exporter.
#include <memory>
#include <vector>

#include "html/canvas/htCanvas.h"
#include "html/canvas/htMeasuredCanvas.h"
#include "html/canvas/htMetaList.h"
#include "html/canvas/htPagedExporter.h"

namespace html {

// The marker the layout writes where a style shows the page count;
// EndPaging puts the number of pages in its place.
inline constexpr StringView kPageCountMarker = u"$$|$#";

// A page of the recording canvas: its records.
class THtPageMeta : public THtPage {
public:
  THtPageMeta(float widthMM, float heightMM, int number, int dpi);

  // A vector image of the page's size at the resolution (96 when 0) that
  // replays the records; the width argument is not used.
  std::unique_ptr<THtImage> AsImage(int width, int dpi) const override;
  // Recorded pages have no metafile form: always empty.
  TBytes AsMetaFileBytes() const override { return {}; }
  String ClassName() const override { return u"THtPageMeta"; }

  std::shared_ptr<THtMetaList> Meta;  // Page = Number - 1
};

class THtMetaCanvas : public THtMeasuredCanvas {
public:
  // refCanvas measures text and makes the drawing objects; it must be given.
  explicit THtMetaCanvas(std::shared_ptr<THtCanvas> refCanvas);
  // The list that receives records: the current page's when paging, else the
  // canvas's own (made by the first BeginScene); none before either.
  THtMetaList* Meta() const { return FList.get(); }
  // Hands the canvas's own list over, unified, as a drawing to replay (a
  // vector image's); the next scene starts a new list. Nil without one.
  std::shared_ptr<const IHtRecordedDrawing> TakeDrawing();
  THtPageMeta& GetMetaPage(int index) { return static_cast<THtPageMeta&>(GetPage(index)); }

  // --- pages and flags of their own; the rest by the measuring canvas ---
  std::unique_ptr<THtPage> CreatePage(float widthMM, float heightMM, int number, int dpi) const override;
  THtCanvasFlags GetFlags() const override;
  // A recording canvas like this one over a new measuring canvas of its class.
  std::unique_ptr<THtCanvas> CreateCanvas() const override;

  // --- recorded calls ---
  void BeginScene(THtCanvasScene& scene) override;
  void SaveState() override;
  void RestoreState() override;
  void IntersectClip(const TRectF& r) override;
  void IntersectClip(const THtPath& clipPath) override;
  void DrawPath(THtPen& pen, const THtPath& path) override;
  void FillPath(THtBrush& brush, const THtPath& path) override;
  void DrawLine(THtPen& pen, float x1, float y1, float x2, float y2) override;
  void FillEllipse(THtBrush& brush, float x, float y, float w, float h) override;
  void DrawEllipse(THtPen& pen, float x, float y, float w, float h) override;
  void FillRectangle(THtBrush& brush, float x, float y, float w, float h) override;
  void DrawRectangle(THtPen& pen, float x, float y, float w, float h) override;
  void RoundRect(THtPen& pen, const TRectF& r, float radiusX, float radiusY) override;
  void FillRoundRect(THtBrush& brush, const TRectF& r, float radiusX, float radiusY) override;
  using THtCanvas::DrawRectangle;
  using THtCanvas::FillRectangle;
  // Only text with length, opacity and (for DrawString) a visible colour is recorded.
  void DrawString(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style, int firstChar,
                  int length) override;
  void DrawStringEx(StringView s, const TRectF& r, THtFont& font, const THtTextStyle& style,
                    std::span<const float> spacing, THtBrush* fill, THtPen* stroke, int firstChar,
                    int length) override;
  void DrawLink(const TRectF& r, const String& href, bool isAnchor) override;
  // Recorded with add or replace, and replayed as recorded.
  void MatrixTransform(const THtMatrixData& m, bool add) override;
  void DrawShadow(const THtPath* path, const THtShadowProps& props) override;
  void DrawImage(const THtImage& image, const TRectF& r, float opacity) override;
  void FillImage(const TRectF& r, const THtImage& image, float originDeltaX, float originDeltaY,
                 const THtBackgroundFill& background, float opacity, float radius) override;

  // The document's collection, kept so an export can embed its fonts.
  void UseFontCollection(THtFontCollection* fonts) override;

  // --- paging and output ---
  void NewPage(TCSSOrientation orientation) override;
  // Writes the page count into the plain text records that hold the marker.
  void EndPaging() override;
  // BeginDocument (with the document's fonts as DocumentFonts), the pages (or
  // sheets) until one is refused, EndDocument (also when rendering raises).
  void ExportTo(THtPagedExporter& exporter);
  // Moves the source's pages behind this canvas's pages, unified.
  void AddPages(THtMetaCanvas& source);
  // Through the exporter registered as "PDF".
  void SavetoPDFStream(qvx::TStream& stream) override;
  // The pages of the settings' range (in PrintOrder, when set) as one PDF
  // (SavetoPDFStream) to the settings' sink, with its copies; false without
  // a sink, since the base knows no printer, or when no page is in the range.
  bool Print(const THtPrintSettings* settings, const String& title) override;

  // Zero-based page indexes to export, in this order; empty: page order.
  std::vector<int> PrintOrder;
  // The sheets of the last export with several pages per sheet.
  const std::vector<std::unique_ptr<THtMetaList>>& Multipages() const { return FMultipages; }

private:
  THtMetaList& List();
  // Sheet size: the page size, landscape for coLandscape and portrait otherwise.
  void SheetSize(int& width, int& height) const;
  void BuildMultipages();

  std::shared_ptr<THtMetaList> FList;
  std::vector<std::unique_ptr<THtMetaList>> FMultipages;
  THtFontCollection* FFontCollection = nullptr;
};

}  // namespace html
