#include "platform/draw/drMetaCanvas.h"

#include "platform/draw/drPrintSink.h"

namespace html {

namespace {

// A recording canvas of the class TMeta over a new measuring canvas like the recorder's.
template <class TMeta, class TRef>
std::unique_ptr<THtCanvas> RecorderLike(const THtMetaCanvas& recorder)
{
  std::unique_ptr<THtCanvas> ref = recorder.RefCanvas().CreateCanvas();
  return std::make_unique<TMeta>(std::shared_ptr<TRef>(static_cast<TRef*>(ref.release())));
}

}  // namespace

TBytes MetaFileBytes(const THtMetaList& drawing)
{
  qvx::TMemoryStream stream;
  drawing.SavetoStream(stream);
  const qvx::RawByteString& bytes = stream.Data();
  return TBytes(bytes.begin(), bytes.end());
}

QImage PaintRecordedPage(const THtPageMeta& page, THtCanvas& canvas, int dpi)
{
  THtBitmapGP bitmap(MMToPixels(page.WidthMM, dpi), MMToPixels(page.HeightMM, dpi));
  bitmap.Image().fill(Qt::white);
  THtCanvasScene scene;
  scene.Init({0, 0, bitmap.GetWidth(), bitmap.GetHeight()}, &bitmap);
  scene.Scale = static_cast<float>(dpi) / static_cast<float>(page.DPI > 0 ? page.DPI : 96);
  canvas.BeginScene(scene);
  page.Meta->Play(canvas, 1);
  canvas.EndScene();
  return bitmap.Image();
}

const THtBitmapGP& THtPagePicture::AsBitmap() const
{
  if (!FBitmap) {
    const auto canvas = PictureCanvas();
    FBitmap = std::make_unique<THtBitmapGP>(WidthPx, HeightPx);
    FBitmap->Image() = PaintRecordedPage(*this, *canvas, DPI);
  }
  return *FBitmap;
}

std::unique_ptr<THtGPFontCollection> THtMetaCanvasGP::PrintFontCollection(const THtMetaCanvas& source)
{
  const THtFontCollection* fonts = nullptr;
  if (const auto* gp = dynamic_cast<const THtCanvasGP*>(&source.RefCanvas()))
    fonts = gp->Fonts();
  else if (const auto* dx = dynamic_cast<const THtCanvasDX*>(&source.RefCanvas()))
    fonts = dx->Fonts();
  if (!fonts) return nullptr;
  auto res = std::make_unique<THtGPFontCollection>();
  res->AddFontsFrom(*fonts);
  return res;
}

bool THtMetaCanvasGP::PrintMeta(const THtPrintSettings* settings, THtMetaCanvas& source, const String& title)
{
  std::vector<const THtPage*> pages;
  if (source.PrintOrder.empty()) {
    for (int i = 0; i < source.GetPageCount(); ++i) pages.push_back(&source.GetPage(i));
  } else {
    for (const int index : source.PrintOrder)
      if (index >= 0 && index < source.GetPageCount()) pages.push_back(&source.GetPage(index));
  }
  const std::unique_ptr<THtGPFontCollection> fonts = PrintFontCollection(source);
  THtCanvasGP canvas(fonts.get());
  canvas.Printing = true;
  return PrintPages(
      pages, [&canvas](const THtPage& page) {
        return PaintRecordedPage(static_cast<const THtPageMeta&>(page), canvas, kPrintDPI);
      },
      settings, title);
}

std::unique_ptr<THtCanvas> THtMetaCanvasGP::CreateCanvas() const
{
  return RecorderLike<THtMetaCanvasGP, THtCanvasGP>(*this);
}

std::unique_ptr<THtCanvas> THtMetaCanvasGDI::CreateCanvas() const
{
  return RecorderLike<THtMetaCanvasGDI, THtCanvasGDI>(*this);
}

std::unique_ptr<THtCanvas> THtMetaCanvasDX::CreateCanvas() const
{
  return RecorderLike<THtMetaCanvasDX, THtCanvasDX>(*this);
}

std::unique_ptr<THtPage> THtMetaCanvasGDI::CreatePage(float widthMM, float heightMM, int number, int dpi) const
{
  return std::make_unique<THtPageGDI>(widthMM, heightMM, number, dpi);
}

std::unique_ptr<THtPage> THtMetaCanvasDX::CreatePage(float widthMM, float heightMM, int number, int dpi) const
{
  return std::make_unique<THtPageDX>(widthMM, heightMM, number, dpi);
}

bool THtMetaCanvasGDI::Print(const THtPrintSettings* settings, const String& title)
{
  std::vector<const THtPage*> pages;
  for (int i = 0; i < GetPageCount(); ++i) pages.push_back(&GetPage(i));
  return PrintPages(
      pages, [](const THtPage& page) {
        THtCanvasGDI canvas;
        canvas.AllowGDIP = false;
        return PaintRecordedPage(static_cast<const THtPageMeta&>(page), canvas, kPrintDPI);
      },
      settings, title);
}

}  // namespace html
