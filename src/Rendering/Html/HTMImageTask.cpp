#include "Rendering/Html/HTMImageTask.h"

#include <algorithm>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "emf/emfExport.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/layout/htDocument.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieUnits.h"
#include "platform/draw/drPageRaster.h"

namespace qvx {

namespace {

// Value x Numerator / Denominator rounded half away from zero (positive values).
std::int64_t MulDivRounded(std::int64_t Value, std::int64_t Numerator, std::int64_t Denominator)
{
  return (Value * Numerator + Denominator / 2) / Denominator;
}

constexpr double MMPerPixel = 25.4 / 96;

template <class TTask>
const TTaskClass& HtmlTaskClass(const char16_t* Name)
{
  static const TTaskClass cls(Name, [](TCustomProperties& Properties) -> std::unique_ptr<TCustomTask> {
    return std::make_unique<TTask>(static_cast<THTMLConvertProperties&>(Properties));
  });
  return cls;
}

}  // namespace

TSize PagePictureSize(int Width, int Height, int Scale, int DPI)
{
  const int scale = std::max(Scale, 1);
  std::int64_t w = std::max(Width, 0) / scale, h = std::max(Height, 0) / scale;
  if (DPI > 0) {
    w = MulDivRounded(w, DPI, 96);
    h = MulDivRounded(h, DPI, 96);
  }
  if (w > kMaxPagePictureSide || h > kMaxPagePictureSide) {
    if (w > h) {
      h = h * kMaxPagePictureSide / w;
      w = kMaxPagePictureSide;
    } else {
      w = w * kMaxPagePictureSide / h;
      h = kMaxPagePictureSide;
    }
  }
  return {static_cast<int>(std::max<std::int64_t>(w, 1)), static_cast<int>(std::max<std::int64_t>(h, 1))};
}

// ---------------------------------------------------------------- ThclHTMLImageTask

void ThclHTMLImageTask::RenderPageBitmap(int Page, imaging::TIEBitmap& Bitmap)
{
  const IhclMetaFile meta = GetPageMetafile(Page);
  const TSize size = PagePictureSize(meta.Width(), meta.Height(), meta.Scale(), GetDPI());
  if (!draw::RenderPageBitmap(meta.Page(), size.cx, size.cy, Bitmap))
    throw Exception(u"Can not draw page " + IntToStr(Page + 1));
}

void ThclHTMLImageTask::LayOutOneLongPage()
{
  HTDoc->CalcSize(0, 0);
  const int limit = ImageFormat().OnePageWidth;
  if (limit > 0 && HTDoc->DocumentWidth > limit) HTDoc->CalcSize(limit, 0);
  const html::TElement& body = *HTDoc->BodyElement;
  TPaperProperties& paper = HTMLProperties().Paper();
  const double width = HTDoc->DocumentWidth + body.MarginLeft + body.MarginRight + paper.GetMargin(pmLeft, puPixels) +
                       paper.GetMargin(pmRight, puPixels);
  const double height = HTDoc->DocumentHeight + body.MarginTop + body.MarginBottom +
                        paper.GetMargin(pmTop, puPixels) + paper.GetMargin(pmBottom, puPixels);
  HTDoc->GeneratePagesForPrint(static_cast<float>(width * MMPerPixel), static_cast<float>(height * MMPerPixel),
                               true, 0);
}

TConvertResult ThclHTMLImageTask::SaveFile(const String& FileName)
{
  FProperties.AddLog(liDebug, FileName, u"ThclHTMLImageTask.SaveFile begin");
  imaging::EnsureImagingUnits();
  const bool byPages = ImageFormat().ImageOptions() == iffBreakByPages;
  if (byPages)
    PreparePages();
  else
    LayOutOneLongPage();
  ForceFolder(ExtractFilePathAny(FileName));
  imaging::TIEBitmap bitmap;
  const std::unique_ptr<imaging::TImgKitIO> io = imaging::TImgKitIO::CreateFromBitmap(&bitmap);
  const int pages = byPages ? PageCount() : std::min(PageCount(), 1);
  TConvertResult result = crSkip;
  for (int page = 0; page < pages; ++page) {
    RenderPageBitmap(page, bitmap);
    PrepareIO(*io, bitmap);
    result = SaveImage(*io, bitmap, page, FileName);
    if (result != crOK) break;
  }
  return result;
}

// ---------------------------------------------------------------- ThclHTMTIFFTask

int ThclHTMTIFFTask::GetDPI()
{
  return HTMLProperties().TIFF().DPI();
}

void ThclHTMTIFFTask::PrepareIO(imaging::TImgKitIO& IO, imaging::TIEBitmap& Bitmap)
{
  if (Bitmap.HasAlphaChannel()) Bitmap.RemoveAlphaChannel(!Bitmap.AlphaChannel().Full(), 0xFFFFFF);
  const TTIFFileProperties& tiff = HTMLProperties().TIFF();
  tiff.PrepareIO(IO);
  if (tiff.DPI() > 0) IO.Params().SetDpi(tiff.DPI());
}

TConvertResult ThclHTMTIFFTask::SaveImage(imaging::TImgKitIO& IO, imaging::TIEBitmap&, int PageIndex,
                                          const String& FileName)
{
  FProperties.AddLog(liDebug, FileName, u"ThclHTMTIFFTask.SaveImage begin");
  String target = FileName;
  if (!HTMLProperties().TIFF().Multipage()) {
    target = GetPageFileName(FileName, PageIndex + 1);
    IO.SaveToFileTIFF(target);
  } else if (PageIndex == 0) {
    IO.SaveToFileTIFF(target);
  } else {
    IO.Params().SetImageIndex(PageIndex);
    IO.InsertToFileTIFF(target);
  }
  // The component reports a page it could not write by its flag alone.
  if (IO.Aborting()) throw Exception(u"Can not write page " + IntToStr(PageIndex + 1) + u" to " + target);
  return crOK;
}

// ---------------------------------------------------------------- metafiles

TConvertResult ThclHTMLEMFTask::SaveFile(const String& FileName)
{
  FProperties.AddLog(liDebug, FileName, u"ThclHTMLEMFTask.SaveFile begin");
  PreparePages();
  auto& pages = dynamic_cast<html::THtMetaCanvas&>(*HTDoc->Surface);
  emf::THtEMFExport exporter;
  exporter.MeasuringCanvas = &pages;
  pages.ExportTo(exporter);
  if (exporter.PageCount() == 0) return crSkip;
  if (TStream* stream = OnSaveStream ? OnSaveStream(*this) : nullptr) {
    exporter.SavetoStream(*stream);
    return crOK;
  }
  ForceFolder(ExtractFilePathAny(FileName));
  for (int page = 0; page < exporter.PageCount(); ++page) {
    const TBytes& bytes = exporter.PageBytes(page);
    TFileStream file(GetPageFileName(FileName, page + 1), fmCreate);
    file.WriteBuffer(bytes.data(), bytes.size());
  }
  return crOK;
}

const TTaskClass& HTMTIFFTaskClass()
{
  return HtmlTaskClass<ThclHTMTIFFTask>(u"ThclHTMTIFFTask");
}

const TTaskClass& MailEMFTaskClass()
{
  return HtmlTaskClass<TMailEMFTask>(u"TMailEMFTask");
}

void RegisterHtmlImageTasks()
{
  emf::InitEmfUnits();
  ConverterManager().SetTask(1000 + htTIFF, HTMTIFFTaskClass());
  ConverterManager().SetTask(1000 + htEMF, HtmlTaskClass<ThclHTMLEMFTask>(u"ThclHTMLEMFTask"));
}

}  // namespace qvx
