#pragma once
// THtPDFExport: the paged exporter over the engine's own PDF writing path: a
// writing PDF document, one PDF canvas per page and the token writer. The PDF
// library's exporter is registered under "PDF" after it and replaces it, so
// conversions do not use this one; it is reached through its class.
#include <memory>

#include "html/canvas/htPagedExporter.h"

namespace html {

class TPDFDocument;
class TPDFPage;

class THtPDFExport : public THtPagedExporter {
public:
  // Families referenced by name only when the face drawing them is that family.
  static constexpr char16_t kNotEmbeddedFonts[] =
      u"Arial\r\nCourier New\r\nGeorgia\r\nImpact\r\nLucida Console\r\nRoman\r\nSymbol\r\nSegoe UI\r\nTahoma\r\n"
      u"Times New Roman\r\nTrebuchet\r\nVerdana\r\nWingDings";

  THtPDFExport();
  ~THtPDFExport() override;

  String FileFormat() const override { return u"PDF"; }
  void BeginDocument() override {}
  void EndDocument() override {}
  // Adds a page of the size (pixels at 96 per inch) and replays the records on its canvas.
  bool RenderPage(const THtMetaList& meta, int pageWidthPixels, int pageHeightPixels) override;
  void SavetoStream(qvx::TStream& stream) override;

  TPDFDocument& Document() { return *FDocument; }

private:
  std::unique_ptr<TPDFDocument> FDocument;
  TPDFPage* FPage = nullptr;
};

}  // namespace html
