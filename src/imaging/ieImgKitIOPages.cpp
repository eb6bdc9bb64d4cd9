// The load/save object's multi-page formats: TIFF pages read, written,
// inserted and replaced; GIF frames composed into the logical screen; DCX
// pages appended.
#include <algorithm>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieGIF.h"
#include "imaging/ieGIFEdit.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieLimits.h"
#include "imaging/ieMask.h"
#include "imaging/iePCX.h"
#include "imaging/ieSettings.h"
#include "imaging/ieStreams.h"
#include "imaging/ieTIFFPages.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieTIFFWrite.h"

namespace imaging {

namespace {

constexpr int kTIFFReadBufferSize = 8192;

// A little-endian classic TIFF, the only kind a page can be inserted into.
bool IsInsertableTIFF(qvx::TStream& Stream)
{
  std::uint8_t header[4] = {};
  Stream.SetPosition(0);
  return Stream.Read(header, 4) == 4 && header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0;
}

// ---------------------------------------------------------------- GIF composition

// The part of the rectangle inside the buffer.
struct TSpan {
  int x1, y1, x2, y2;  // x2, y2 exclusive
};

TSpan Clip(const TIEBitmap& Bitmap, int X, int Y, int Width, int Height)
{
  return {std::max(X, 0), std::max(Y, 0), std::min(X + Width, Bitmap.Width()), std::min(Y + Height, Bitmap.Height())};
}

void FillArea(TIEBitmap& Composite, const TSpan& Area, TRGB Color, std::uint8_t Alpha)
{
  for (int y = Area.y1; y < Area.y2; ++y) {
    auto* row = reinterpret_cast<TRGB*>(Composite.ScanLine(y));
    std::fill(row + Area.x1, row + Area.x2, Color);
    std::uint8_t* alpha = Composite.AlphaChannel().ScanLine(y);
    std::fill(alpha + Area.x1, alpha + Area.x2, Alpha);
  }
}

// A composite of Width x Height in the background colour; the old picture,
// when there is one, kept at its place with the new area opaque.
void SizeComposite(TIEBitmap& Composite, int Width, int Height, TRGB Background)
{
  const bool fresh = Composite.IsEmpty();
  if (!fresh && Composite.Width() >= Width && Composite.Height() >= Height) return;
  TIEBitmap grown(std::max(Width, Composite.Width()), std::max(Height, Composite.Height()), ie24RGB);
  FillArea(grown, {0, 0, grown.Width(), grown.Height()}, Background, fresh ? 0 : 255);
  if (!fresh) Composite.CopyRectTo(grown, 0, 0, 0, 0, Composite.Width(), Composite.Height(), true);
  Composite.Assign(grown);
}

// Draws the frame's visible pixels at X, Y; the alphas merge by maximum.
void DrawFrame(TIEBitmap& Composite, TIEBitmap& Frame, int X, int Y)
{
  const TSpan area = Clip(Composite, X, Y, Frame.Width(), Frame.Height());
  const bool hasAlpha = Frame.HasAlphaChannel();
  for (int y = area.y1; y < area.y2; ++y) {
    const auto* source = reinterpret_cast<const TRGB*>(Frame.ScanLine(y - Y));
    const std::uint8_t* sourceAlpha = hasAlpha ? Frame.AlphaChannel().ScanLine(y - Y) : nullptr;
    auto* row = reinterpret_cast<TRGB*>(Composite.ScanLine(y));
    std::uint8_t* alpha = Composite.AlphaChannel().ScanLine(y);
    for (int x = area.x1; x < area.x2; ++x) {
      const std::uint8_t a = sourceAlpha ? sourceAlpha[x - X] : 255;
      if (a == 0) continue;
      row[x] = source[x - X];
      alpha[x] = std::max(alpha[x], a);
    }
  }
}

struct TFrameRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

}  // namespace

// ---------------------------------------------------------------- TIFF

int TImgKitIO::LoadFromStreamTIFF(qvx::TStream& Stream)
{
  int pages = 0;
  LoadStream(
      Stream,
      [&pages](qvx::TStream& s, TIEBitmap& b, TIOParams& p, TProgressRec& r) {
        TIEBufferedReadStream buffered(s, kTIFFReadBufferSize, IEGlobalSettings().UseRelativeStreams);
        std::unique_ptr<TIEMask> mask;
        TIFFReadStream(&b, buffered, pages, p, r, false, mask, true, false, false, false);
        if (mask && !*r.Aborting) CopyMaskToAlphaChannel(*mask, b);
      },
      ioTIFF);
  return fAborting ? -1 : pages;
}

int TImgKitIO::LoadFromFileTIFF(const qvx::String& FileName)
{
  int pages = -1;
  LoadFile(FileName, [&](qvx::TStream& Stream) { pages = LoadFromStreamTIFF(Stream); });
  return pages;
}

int TImgKitIO::InsertTIFF(qvx::TStream& Stream)
{
  TIEBitmap& bitmap = CheckedBitmap();
  fAborting = false;
  TProgressRec progress = MakeProgressRec();
  const int pages = TIFFWriteStream(Stream, true, &bitmap, progress, OwnParams());
  DoFinishWork();
  return pages;
}

int TImgKitIO::InsertToFileTIFF(const qvx::String& FileName)
{
  CheckedBitmap();
  fAborting = true;
  qvx::TFileStream file(FileName, qvx::fmOpenReadWrite);
  return InsertTIFF(file);
}

int TImgKitIO::InsertToStreamTIFF(qvx::TStream& Stream)
{
  CheckedBitmap();
  Stream.SetPosition(0);
  return InsertTIFF(Stream);
}

int TImgKitIO::ReplaceStreamTIFF(qvx::TStream& Stream)
{
  CheckedBitmap();
  // Nothing is removed from a file the page cannot go back into.
  if (!IsInsertableTIFF(Stream)) {
    fAborting = true;
    DoFinishWork();
    return 0;
  }
  TIFFDeletePage(Stream, OwnParams().TIFF_ImageIndex());
  return InsertToStreamTIFF(Stream);
}

int TImgKitIO::ReplaceFileTIFF(const qvx::String& FileName)
{
  CheckedBitmap();
  fAborting = true;
  qvx::TFileStream file(FileName, qvx::fmOpenReadWrite);
  return ReplaceStreamTIFF(file);
}

// ---------------------------------------------------------------- GIF

bool TImgKitIO::ReadGIFFrame(qvx::TStream& Stream, std::int64_t Start, int Index, TIEBitmap& Frame, int& Count)
{
  TIOParams& p = OwnParams();
  // The codec's own percentages reach the caller only when the first frame
  // is the one asked for; composing reports per frame instead.
  TProgressRec progress;
  if (p.GIF_ImageIndex() == 0)
    progress = MakeProgressRec();
  else
    InitProgressRec(fAborting, false, progress);
  Stream.SetPosition(Start);
  p.SetImageIndex(Index);
  std::unique_ptr<TIEMask> mask;
  GIFReadStream(Stream, Frame, Count, p, progress, false, mask, false);
  if (fAborting) return false;
  if (mask) CopyMaskToAlphaChannel(*mask, Frame);
  return true;
}

int TImgKitIO::ReadGIF(qvx::TStream& Stream)
{
  int count = 0;
  LoadStream(
      Stream,
      [this, &count](qvx::TStream& s, TIEBitmap& b, TIOParams& p, TProgressRec&) {
        const int wanted = p.GIF_ImageIndex();
        const std::int64_t start = s.Position();
        if (p.GIF_RAWLoad) {
          ReadGIFFrame(s, start, wanted, b, count);
          p.SetImageIndex(wanted);
          return;
        }
        TIEBitmap composite;
        std::unique_ptr<TIEBitmap> saved;
        TFrameRect previous;
        int previousAction = ioGIF_None;
        for (int i = 0; i <= wanted; ++i) {
          TIEBitmap frame;
          p.SetImageIndex(wanted);
          if (!ReadGIFFrame(s, start, i, frame, count)) break;
          if (count < 2) {
            b.Assign(frame);
            break;
          }
          // The previous frame's disposal first, then the copy a
          // restore-previous frame returns to: so two such frames in a row
          // each leave the screen as it was before them.
          if (previousAction == ioGIF_RestorePrev && saved)
            composite.Assign(*saved);
          else if (previousAction == ioGIF_DrawBackground && !composite.IsEmpty())
            FillArea(composite, Clip(composite, previous.X, previous.Y, previous.Width, previous.Height),
                     p.GIF_Background, 0);
          if (p.GIF_Action == ioGIF_RestorePrev) saved = std::make_unique<TIEBitmap>(composite);
          const int width = std::max(p.GIF_WinWidth, frame.Width());
          const int height = std::max(p.GIF_WinHeight, frame.Height());
          // The screen passes the picture guard too (its frames were charged when read).
          if (!FitsDataLimit(width, height, static_cast<std::uint64_t>(std::max<std::int64_t>(s.Size() - start, 0)))) {
            fAborting = true;
            break;
          }
          SizeComposite(composite, width, height, p.GIF_Background);
          if (frame.PixelFormat() != ie24RGB) frame.SetPixelFormat(ie24RGB);
          DrawFrame(composite, frame, p.GIF_XPos, p.GIF_YPos);
          previous = {p.GIF_XPos, p.GIF_YPos, frame.Width(), frame.Height()};
          previousAction = p.GIF_Action;
          DoProgress(i * 100 / count);
          if (i == wanted || i + 1 >= count) {
            // Composed frames stay in 24-bit RGB: a frame's own palette or
            // two colours cannot hold what the frames before it left.
            b.Assign(composite);
            p.GIF_Action = ioGIF_DrawBackground;
            p.GIF_XPos = p.GIF_YPos = 0;
            break;
          }
        }
        p.SetImageIndex(wanted);
      },
      ioGIF);
  const TIOParams& p = OwnParams();
  fBackground = RGBToColor(p.GIF_FlagTranspColor ? p.GIF_TranspColor : p.GIF_Background);
  return count;
}

int TImgKitIO::LoadFromStreamGIF(qvx::TStream& Stream)
{
  const int count = ReadGIF(Stream);
  return fAborting ? -1 : count;
}

int TImgKitIO::LoadFromFileGIF(const qvx::String& FileName)
{
  int count = 0;
  LoadFile(FileName, [&](qvx::TStream& Stream) { count = ReadGIF(Stream); });
  return count;
}

int TImgKitIO::InsertToFileGIF(const qvx::String& FileName)
{
  return EditGIF(FileName, false);
}

int TImgKitIO::ReplaceFileGIF(const qvx::String& FileName)
{
  return EditGIF(FileName, true);
}

int TImgKitIO::EditGIF(const qvx::String& FileName, bool Replace)
{
  TIEBitmap& bitmap = CheckedBitmap();
  fAborting = false;
  TProgressRec progress = MakeProgressRec();
  TIOParams& p = OwnParams();
  p.GIF_WinWidth = std::max(p.GIF_WinWidth, bitmap.Width() + p.GIF_XPos);
  p.GIF_WinHeight = std::max(p.GIF_WinHeight, bitmap.Height() + p.GIF_YPos);
  const int count = GIFInsertToFile(FileName, bitmap, p, progress, Replace);
  if (!fAborting && !GIFMakeAnimated(FileName, p.GIF_WinWidth, p.GIF_WinHeight, 0)) fAborting = true;
  DoFinishWork();
  return fAborting ? 0 : count;
}

// ---------------------------------------------------------------- DCX

int TImgKitIO::InsertToFileDCX(const qvx::String& FileName)
{
  TIEBitmap& bitmap = CheckedBitmap();
  fAborting = true;
  qvx::TFileStream file(FileName, qvx::fmOpenReadWrite);
  fAborting = false;
  TProgressRec progress = MakeProgressRec();
  const int pages = DCXInsertStream(file, bitmap, OwnParams(), progress);
  DoFinishWork();
  return pages;
}

}  // namespace imaging
