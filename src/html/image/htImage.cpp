#include "html/image/htImage.h"

#include <cmath>

#include "html/canvas/htDrawObjects.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/canvas/htSVGCanvas.h"
#include "html/dom/htSerialize.h"
#include "html/fonts/htBitmapData.h"
#include "html/image/htBMP.h"
#include "html/image/htGIF.h"
#include "html/image/htImageCodec.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"
#include "html/image/htTIFF.h"
#include "html/layout/htDocument.h"
#include "imaging/ieJ2K.h"
#include "imaging/ieLimits.h"

namespace html {

namespace {

constexpr int kDefaultJPEGQuality = 75;
// The page of HTMLtoPNG when the caller gives none, in pixels.
constexpr int kDefaultPageWidth = 794;
constexpr int kDefaultPageHeight = 1119;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// A JPEG, PNG or GIF picture decoded by its own signature.
bool DecodeBySignature(const TBytes& Data, THtBitmapData& Res)
{
  switch (THtImage::SniffImageType(Data)) {
    case itJPEG:
      return ReadJPEG(Data, Res);
    case itPNG:
      return ReadPNG(Data, Res);
    case itGIF:
      return ReadGIF(Data, Res);
    case itBMP:
      return ReadBMP(Data, Res);
    default:
      return false;
  }
}

// PNG colour types with an alpha channel: grey with alpha (4), RGBA (6).
bool HasAlphaChannel(const TBytes& png)
{
  constexpr std::size_t kColorTypeOffset = 25;  // signature 8, IHDR length and type 8, width, height, depth
  return png.size() > kColorTypeOffset && (png[kColorTypeOffset] & 4) != 0;
}

const THtCanvasClass* ClassOrDefault(const THtCanvasClass* canvasClass)
{
  return canvasClass ? canvasClass : DefaultCanvasClass();
}

// A document of the class that fetches its pictures through the event and
// paints no background of its own.
void PrepareDocument(THtDocument& document, const THtImageBytesEvent& onGetImage)
{
  document.OnGetImage = [onGetImage](THtDocument*, const String& url, TElement*) {
    return onGetImage ? onGetImage(url) : TBytes();
  };
  document.DoubleBuffered = false;
  document.DefaultBackgroundColor = 0;
}

// Halves to even, as the size rule of HTMLtoPNG rounds.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The size fitted into MaxWidth, then MaxHeight, where they are positive and smaller.
void FitSize(int maxWidth, int maxHeight, int& width, int& height)
{
  if (maxWidth > 0 && maxWidth < width) {
    height = RoundEven(static_cast<double>(maxWidth) * height / width);
    width = maxWidth;
  }
  if (maxHeight > 0 && maxHeight < height) {
    width = RoundEven(static_cast<double>(maxHeight) * width / height);
    height = maxHeight;
  }
}

// The bitmap's pixels as a PNG.
bool BitmapToPNG(const THtCanvasBitmap& bitmap, TBytes& png)
{
  TBytes argb;
  if (!bitmap.ReadPixels(argb)) return false;
  THtBitmapData pixels;
  pixels.SetData(std::move(argb), bitmap.GetWidth(), bitmap.GetHeight(), 32);
  return WritePNG(pixels, png);
}

// The first recorded page of the document played onto a bitmap of the class.
std::unique_ptr<THtCanvasBitmap> PlayFirstPage(THtDocument& document, const THtCanvasClass& canvasClass, int width,
                                               int height)
{
  auto* recorder = dynamic_cast<THtMetaCanvas*>(document.Surface.get());
  const std::unique_ptr<THtCanvas> canvas = canvasClass.CreateCanvas();
  if (!recorder || recorder->GetPageCount() == 0 || !canvas) return nullptr;
  std::unique_ptr<THtCanvasBitmap> bitmap = canvas->CreateBitmap(width, height);
  if (!bitmap) return nullptr;
  const THtPageMeta& page = recorder->GetMetaPage(0);
  THtCanvasScene scene;
  scene.Init({0, 0, width, height}, bitmap->GetCanvas());
  scene.Bitmap = bitmap.get();
  scene.Scale = static_cast<float>(width) / static_cast<float>(page.WidthPx);
  canvas->BeginScene(scene);
  canvas->Clear(kWhite);
  page.Meta->Play(*canvas, 1);
  canvas->EndScene();
  return bitmap;
}

// The style element of an SVG result: the caller's style, the rule that keeps
// the blanks of text runs, the canvas's text classes.
String SVGStyle(StringView style, const THtSVGCanvas& canvas)
{
  return u"<style>" + EscapeXMLCharsNumeric(String(style) + u" text {white-space:pre}\r\n" + canvas.Style()) +
         u"</style>";
}

}  // namespace

void THtImageConverter::MakeTransparent(TBytes& Data, String& Ext, std::uint32_t TransparentColor)
{
  if (TransparentColor == 0) return;
  const THtImageType type = THtImage::SniffImageType(Data);
  if ((type != itJPEG && type != itPNG) || (type == itPNG && HasAlphaChannel(Data))) return;
  THtBitmapData bitmap;
  if (!DecodeBySignature(Data, bitmap)) return;
  bitmap.Convertto32();
  const std::uint32_t key = TransparentColor & 0xFFFFFF;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if ((bitmap.GetPixel(x, y) & 0xFFFFFF) == key) bitmap.SetPixel(x, y, key);
  TBytes png;
  if (!WritePNG(bitmap, png)) return;
  Data = std::move(png);
  if (type == itJPEG) Ext = u"PNG";
}

bool THtImageConverter::DecodeJPEG(const TBytes& Data, THtBitmapData& Res) { return ReadJPEG(Data, Res); }

bool THtImageConverter::DecodeJPEG2000(TBytes& Data)
{
  const THtImageDecodeProc decoder = THtDocumentConverter::GetDecoder(u"JPX");
  if (!decoder) return false;
  TBytes decoded;
  if (!decoder(Data, decoded)) return false;
  Data = std::move(decoded);
  return true;
}

bool THtImageConverter::DecodePNG(const TBytes& Data, THtBitmapData& Res) { return ReadPNG(Data, Res); }

bool THtImageConverter::DecodeGIF(const TBytes& Data, THtBitmapData& Res) { return ReadGIF(Data, Res); }

bool THtImageConverter::DecodeTiff(qvx::TStream& Data, std::vector<TBytes>& Res, std::size_t MaxPages)
{
  return ReadTIFFPages(Data, Res, MaxPages);
}
bool THtImageConverter::DecodeBMP(const TBytes& Data, THtBitmapData& Res) { return ReadBMP(Data, Res); }

bool THtImageConverter::EncodePNG(const THtBitmapData& ABitmap, TBytes& Res) { return WritePNG(ABitmap, Res); }

bool THtImageConverter::EncodeJPEG(const THtBitmapData& ABitmap, TBytes& Res)
{
  return WriteJPEG(ABitmap, kDefaultJPEGQuality, Res);
}

bool THtImageConverter::CropToPNG(const TBytes& Data, const TRect& CropRect, TBytes& Res)
{
  THtBitmapData bitmap;
  if (!DecodeBySignature(Data, bitmap)) return false;
  bitmap.Crop(CropRect);
  return bitmap.Width() > 0 && bitmap.Height() > 0 && WritePNG(bitmap, Res);
}

bool THtImageConverter::HTMLtoPNG(StringView HTML, int MaxWidth, int MaxHeight, int PageWidth, int PageHeight,
                                  const THtImageBytesEvent& OnGetImage, TBytes& Res, bool PagedMedia)
{
  Res.clear();
  if (PageWidth == 0) PageWidth = kDefaultPageWidth;
  if (PageHeight == 0) PageHeight = kDefaultPageHeight;
  const std::lock_guard lock(FSection);
  const THtCanvasClass* canvasClass = ClassOrDefault(CanvasClass);
  if (!canvasClass) return false;
  // Threaded documents: each call has fonts of its own, whatever thread it runs on.
  THtDocument document(PagedMedia ? canvasClass : &canvasClass->PrintCanvasClass(), true);
  PrepareDocument(document, OnGetImage);
  document.OnNewPage = [](THtDocument*, int page) { return page < 1; };
  document.Parse(HTML, heDefault, 0);
  int width = PageWidth, height = PageHeight;
  if (!PagedMedia) {
    document.GeneratePagesForPrint(0, 0, false, 0);
    if (document.Surface->GetPageCount() == 0) return false;
    width = document.Surface->GetPage(0).WidthPx;
    height = document.Surface->GetPage(0).HeightPx;
  }
  FitSize(MaxWidth, MaxHeight, width, height);
  // Sides the caller or a page rule gives cannot size more than the pixel cap.
  if (!imaging::FitsDecodeLimit(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0))))
    return false;
  const std::unique_ptr<THtCanvasBitmap> bitmap =
      PagedMedia ? document.AsBitmap({0, 0, width, height}, {0, 0, width, height},
                                     static_cast<float>(width) / static_cast<float>(PageWidth))
                 : PlayFirstPage(document, *canvasClass, width, height);
  return bitmap && BitmapToPNG(*bitmap, Res);
}

String THtImageConverter::HTMLtoSVG(StringView HTML, StringView Style, int Width, int Height, bool Paged)
{
  const THtCanvasClass* measuring = ClassOrDefault(CanvasClass);
  if (!measuring) return {};
  const THtCanvasClass svgClass([measuring] { return std::make_unique<THtSVGCanvas>(measuring->CreateCanvas()); });
  if (!Paged) {
    THtDocument document(&svgClass, true);
    PrepareDocument(document, {});
    document.Parse(HTML, heDefault, 0);
    THtDrawTarget target;  // the SVG canvas writes markup, not onto a target
    document.Draw(&target, TRect{0, 0, Width, Height});
    const auto& canvas = static_cast<const THtSVGCanvas&>(*document.Surface);
    return SVGElement(Width, Height, SVGStyle(Style, canvas) + canvas.Markup());
  }
  THtDocument document(&measuring->PrintCanvasClass(), true);
  PrepareDocument(document, {});
  document.Parse(HTML, heDefault, 0);
  document.GeneratePagesForPrint(0, 0, false, 0);
  auto* recorder = dynamic_cast<THtMetaCanvas*>(document.Surface.get());
  if (!recorder) return {};
  THtSVGCanvas canvas(measuring->CreateCanvas());
  String pages;
  for (int i = 0; i < recorder->GetPageCount(); ++i) {
    const THtPageMeta& page = recorder->GetMetaPage(i);
    THtCanvasScene scene;
    scene.Init({0, 0, page.WidthPx, page.HeightPx}, nullptr);
    canvas.BeginScene(scene);
    page.Meta->Play(canvas, 1);
    canvas.EndScene();
    pages += u"<div class=\"part\">" + SVGElement(page.WidthPx, page.HeightPx, canvas.Markup()) + u"</div>";
  }
  return SVGStyle(Style, canvas) + u"<body>" + pages + u"</body>";
}

bool DecodeJPX(const TBytes& Data, TBytes& Res)
{
  std::string samples;
  int width = 0, height = 0, components = 0;
  if (!imaging::DecodeJPEG2000Samples(std::string(Data.begin(), Data.end()), samples, width, height, components))
    return false;
  Res.assign(samples.begin(), samples.end());
  return true;
}

void InitImageUnits()
{
  THtDocumentConverter::RegisterImageConverter(std::make_shared<THtImageConverter>());
  THtDocumentConverter::RegisterDecoder(u"JPX", DecodeJPX);
}

}  // namespace html
