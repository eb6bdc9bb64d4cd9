/*
 * Replays recorded pages onto the canvases of a new PDF document and saves it. The constructor
 * prepares the document, each RenderPage call appends a page and plays the meta list on its
 * canvas, and SavetoStream comes last, since it writes what the pages gathered.
 */
#include "import/pdf/htPDFExport.h"

#include "html/canvas/htMetaList.h"
#include "import/pdf/htPDFCanvas.h"
#include "import/pdf/htPDFDocument.h"

namespace html {

namespace {

// At 96 pixels an inch, 960 pixels are 254 mm, which AddPage makes 720 points.
constexpr float kMillimetresPerPixel = 25.4f / 96;

}  // namespace

THtPDFExport::THtPDFExport() : FDocument(std::make_unique<TPDFDocument>())
{
  FDocument->CreateNew();
  FDocument->NotEmbeddedFonts = kNotEmbeddedFonts;
}

THtPDFExport::~THtPDFExport() = default;

bool THtPDFExport::RenderPage(const THtMetaList& meta, int pageWidthPixels, int pageHeightPixels)
{
  const bool result = THtPagedExporter::RenderPage(meta, pageWidthPixels, pageHeightPixels);
  FPage = &FDocument->AddPage(pageWidthPixels * kMillimetresPerPixel, pageHeightPixels * kMillimetresPerPixel);
  THtCanvasScene scene;
  scene.Init(TRect{0, 0, pageWidthPixels, pageHeightPixels}, nullptr);
  THtPDFCanvas& canvas = *FPage->Canvas;
  canvas.BeginScene(scene);
  meta.Play(canvas, 1);
  canvas.EndScene();
  return result;
}

void THtPDFExport::SavetoStream(qvx::TStream& stream)
{
  FDocument->SavePDFToStream(stream);
}

}  // namespace html
