#pragma once
// Recorded pages of the anti-aliased, the plain and the screen back-end and
// their printing: the recording canvases measure with their back-end's canvas,
// and print by painting each recorded page into the printer's PDF.
#include <memory>

#include "html/canvas/htMetaCanvas.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasGDI.h"
#include "platform/draw/drCanvasGP.h"

namespace html {

// A recorded page whose picture is painted once, on first request, by its
// back-end's canvas and kept.
class THtPagePicture : public THtPageMeta {
public:
  using THtPageMeta::THtPageMeta;
  const THtBitmapGP& AsBitmap() const;
  // A canvas of the back-end that recorded the page, to replay it on.
  virtual std::unique_ptr<THtCanvas> PictureCanvas() const = 0;

private:
  mutable std::unique_ptr<THtBitmapGP> FBitmap;
};

// There is no enhanced-metafile format on Linux: the metafile form of the
// back-ends' pages (AsMetaFileBytes) is their drawing in the recorded-page
// format of htMetaList, which THtMetaList::LoadfromStream reads back.
TBytes MetaFileBytes(const THtMetaList& drawing);

// A recorded page of the plain back-end.
class THtPageGDI : public THtPagePicture {
public:
  using THtPagePicture::THtPagePicture;
  // The page's records (MetaFileBytes).
  TBytes AsMetaFileBytes() const override { return Meta ? MetaFileBytes(*Meta) : TBytes{}; }
  String ClassName() const override { return u"THtPageGDI"; }
  std::unique_ptr<THtCanvas> PictureCanvas() const override { return std::make_unique<THtCanvasGDI>(); }
};

// A recorded page of the screen back-end.
class THtPageDX : public THtPagePicture {
public:
  using THtPagePicture::THtPagePicture;
  String ClassName() const override { return u"THtPageDX"; }
  std::unique_ptr<THtCanvas> PictureCanvas() const override { return std::make_unique<THtCanvasDX>(); }
};

// The recording canvas measured by the anti-aliased canvas.
class THtMetaCanvasGP : public THtMetaCanvas {
public:
  explicit THtMetaCanvasGP(std::shared_ptr<THtCanvasGP> refCanvas = std::make_shared<THtCanvasGP>())
      : THtMetaCanvas(std::move(refCanvas))
  {
  }
  std::unique_ptr<THtCanvas> CreateCanvas() const override;
  bool Print(const THtPrintSettings* settings, const String& title) override
  {
    return PrintMeta(settings, *this, title);
  }
  // Prints the source's pages (in its print order when it has one) through
  // an anti-aliased canvas that is printing, with PrintFontCollection.
  static bool PrintMeta(const THtPrintSettings* settings, THtMetaCanvas& source, const String& title);
  // A new collection, not shared, holding copies of the document fonts of the
  // source's measuring canvas (an anti-aliased or a screen canvas); none when
  // that canvas has no document fonts.
  static std::unique_ptr<THtGPFontCollection> PrintFontCollection(const THtMetaCanvas& source);
};

// The recording canvas measured by the plain canvas; its pages are THtPageGDI.
class THtMetaCanvasGDI : public THtMetaCanvas {
public:
  explicit THtMetaCanvasGDI(std::shared_ptr<THtCanvasGDI> refCanvas = std::make_shared<THtCanvasGDI>())
      : THtMetaCanvas(std::move(refCanvas))
  {
  }
  std::unique_ptr<THtCanvas> CreateCanvas() const override;
  std::unique_ptr<THtPage> CreatePage(float widthMM, float heightMM, int number, int dpi) const override;
  // Prints the pages in page order through plain canvases without the
  // anti-aliased route.
  bool Print(const THtPrintSettings* settings, const String& title) override;
};

// The recording canvas measured by the screen canvas; its pages are THtPageDX
// and it prints through the anti-aliased route.
class THtMetaCanvasDX : public THtMetaCanvas {
public:
  explicit THtMetaCanvasDX(std::shared_ptr<THtCanvasDX> refCanvas = std::make_shared<THtCanvasDX>())
      : THtMetaCanvas(std::move(refCanvas))
  {
  }
  std::unique_ptr<THtCanvas> CreateCanvas() const override;
  std::unique_ptr<THtPage> CreatePage(float widthMM, float heightMM, int number, int dpi) const override;
  bool Print(const THtPrintSettings* settings, const String& title) override
  {
    return THtMetaCanvasGP::PrintMeta(settings, *this, title);
  }
};

// The page's records painted by the canvas into an image of the page's size
// at the resolution, white where nothing is drawn.
QImage PaintRecordedPage(const THtPageMeta& page, THtCanvas& canvas, int dpi);

}  // namespace html
