#pragma once
// The page-image rendering tasks: the laid-out pages (or the whole document
// as one long page) are drawn into 24-bit pictures and saved, as TIFF by
// ThclHTMTIFFTask; the metafile tasks write each page as an Enhanced
// Metafile through the EMF exporter (src/emf).
#include <functional>

#include "Rendering/Html/HTMTask.h"

namespace imaging {
class TIEBitmap;
class TImgKitIO;
}  // namespace imaging

namespace qvx {

// A page picture is at most this many pixels a side, whatever the page and
// the resolution.
constexpr int kMaxPagePictureSide = 10000;

// The picture of a page whose drawing measures Width x Height units, Scale
// of them a pixel: at DPI (none at 0 or below; multiply, then divide with
// rounding), then scaled down into kMaxPagePictureSide by its longer side.
TSize PagePictureSize(int Width, int Height, int Scale, int DPI);

class ThclHTMLImageTask : public ThclHTMTask {
public:
  using ThclHTMTask::ThclHTMTask;

  // The resolution of the saved pictures.
  virtual int GetDPI() { return 96; }
  // Makes one page picture ready for saving.
  virtual void PrepareIO(imaging::TImgKitIO& IO, imaging::TIEBitmap& Bitmap) { (void)IO, (void)Bitmap; }
  virtual TConvertResult SaveImage(imaging::TImgKitIO& IO, imaging::TIEBitmap& Bitmap, int PageIndex,
                                   const String& FileName) = 0;
  // Page Page (from 0) drawn into Bitmap at PagePictureSize.
  void RenderPageBitmap(int Page, imaging::TIEBitmap& Bitmap);

protected:
  // By pages (iffBreakByPages), else as one long page; crSkip without pages.
  TConvertResult SaveFile(const String& FileName) override;

private:
  // The document laid out without a width limit (or at OnePageWidth when it
  // is wider) and paged as one page of its whole size.
  void LayOutOneLongPage();
};

class ThclHTMTIFFTask : public ThclHTMLImageTask {
public:
  using ThclHTMLImageTask::ThclHTMLImageTask;
  int GetDPI() override;
  // Alpha merged onto white, then the TIFF options and the resolution.
  void PrepareIO(imaging::TImgKitIO& IO, imaging::TIEBitmap& Bitmap) override;
  // A file a page (GetPageFileName) without Multipage; else page 0 makes the
  // file and later pages are inserted. A page the component refuses raises.
  TConvertResult SaveImage(imaging::TImgKitIO& IO, imaging::TIEBitmap& Bitmap, int PageIndex,
                           const String& FileName) override;
};

// Each page becomes an Enhanced Metafile: the destination for a one-page
// document, else a file a page (GetPageFileName). With OnSaveStream set and
// answering a stream, page 1 goes to that stream and no file is written.
class ThclHTMLEMFTask : public ThclHTMTask {
public:
  using ThclHTMTask::ThclHTMTask;
  std::function<TStream*(ThclHTMLEMFTask& Sender)> OnSaveStream;

protected:
  TConvertResult SaveFile(const String& FileName) override;
};

// The mail route's metafile task.
class TMailEMFTask : public ThclHTMLEMFTask {
public:
  using ThclHTMLEMFTask::ThclHTMLEMFTask;
};

// The classes the mail route makes for htTIFF and htEMF.
const TTaskClass& HTMTIFFTaskClass();
const TTaskClass& MailEMFTaskClass();

// Registers the TIFF task as convert type 1004 and the EMF task as 1010.
void RegisterHtmlImageTasks();

}  // namespace qvx
