#include "platform/draw/drImageDX.h"

#include <algorithm>

#include "html/canvas/htImageHeader.h"

namespace html {

THtImageDX::~THtImageDX() = default;

void THtImageDX::LoadFromBytes(const TBytes& bytes)
{
  THtImage::LoadFromBytes(bytes);
  FValid = false;
  FFrame = QImage();
  FBitmap = QImage();
  if (ImageType == itSVG || bytes.empty()) return;
  FFrames.Open(bytes);
  if (!FFrames.Reader().canRead()) return;
  if (ImageType == itGIF) {
    // Qt answers -1 for endless loops and 0 when the file names no loops: it plays once.
    const int loops = FFrames.Reader().loopCount();
    LoopCount = loops < 0 ? 0 : std::max(loops, 1);
  }
  FrameCount = std::max(FFrames.Reader().imageCount(), 1);
  CurrentFrame = 0;
  // Layout needs only the size: a still picture is decoded when first drawn.
  if (FrameCount < 2 && ReadPictureSize(bytes, Width, Height)) {
    Delay = 10;
    Animated = false;
    FValid = true;
    return;
  }
  ComposeFrame();
  if (FFrame.isNull()) return;
  Width = FFrame.width();
  Height = FFrame.height();
  Delay = FrameCount < 2 ? 10 : FFrameDelay;
  Animated = FrameCount > 1;
  FValid = true;
}

void THtImageDX::ComposeFrame() const
{
  const int shown = std::min(CurrentFrame, FrameCount - 1);
  if (shown == FFrames.Index()) return;
  if (!FFrames.ReadTo(shown)) {
    // A damaged frame ends the animation where it is.
    FrameCount = std::max(FFrames.Index() + 1, 1);
    CurrentFrame = std::min(CurrentFrame, FrameCount - 1);
    if (FFrames.Index() < 0) return;
  }
  FFrameDelay = std::max(FFrames.Delay(), 10);
  const QImage& read = FFrames.Frame();
  FFrame = (ImageType == itBMP ? read.convertToFormat(QImage::Format_RGB32) : read)
               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  FBitmap = QImage();
}

bool THtImageDX::AdvanceFrame(int elapsedMS)
{
  if (CurrentFrame >= FrameCount) return false;
  Elapsed += elapsedMS;
  if (Elapsed < FFrameDelay) return false;
  Elapsed = 0;
  ++CurrentFrame;
  if (CurrentFrame >= FrameCount) {
    // Stopped: CurrentFrame stays past the end, the last frame stays shown.
    if (LoopCount > 0 && --LoopCount == 0) return false;
    CurrentFrame = 0;
  }
  return true;
}

const QImage& THtImageDX::Frame() const
{
  ComposeFrame();
  return FFrame;
}

const QImage* THtImageDX::EnsureImageBitmap(int w, int h) const
{
  ComposeFrame();
  if (FFrame.isNull() || w <= 0 || h <= 0) return nullptr;
  w = std::min(w, FFrame.width());
  h = std::min(h, FFrame.height());
  if (!FBitmap.isNull() && (FBitmap.width() >= w - 2 || FBitmap.width() == FFrame.width())) return &FBitmap;
  FBitmap = w == FFrame.width() ? FFrame : FFrame.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return FBitmap.isNull() ? nullptr : &FBitmap;
}

}  // namespace html
