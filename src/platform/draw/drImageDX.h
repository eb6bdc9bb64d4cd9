#pragma once
// Images and bitmaps of the screen canvas (THtCanvasDX). Images are decoded
// by Qt's readers; animated GIF images are decoded frame by frame as they
// play. Each image keeps one copy scaled down to the device size it was last
// drawn at, across scenes, so drawing it again only copies pixels; the copy
// is never larger than the frame.
#include <QImage>

#include "platform/draw/drImageFrames.h"
#include "platform/draw/drObjectsGP.h"

namespace html {

class THtImageDX : public THtImage {
public:
  using THtImage::THtImage;
  ~THtImageDX() override;
  // BMP images are read without their alpha channel; SVG images are not
  // decoded here (they are drawn as vector images).
  void LoadFromBytes(const TBytes& bytes) override;
  // Adds the time; true when another frame is to be shown. At the end of the
  // frames a positive loop count is used up, and the animation stops on its
  // last frame when it reaches 0; 0 loops for ever. Only the frame counter
  // moves: the frame is composed when it is next drawn, so a step never
  // changes pixels a painter is holding.
  bool AdvanceFrame(int elapsedMS) override;

  // The picture of the current frame at W x H, each side at most the frame's
  // own: a larger size is left to the painter, which scales only what shows.
  // The copy made earlier is kept while it is at least W - 2 wide or the
  // frame itself.
  const QImage* EnsureImageBitmap(int w, int h) const;
  // The current frame, composed first when the counter moved.
  const QImage& Frame() const;
  // The copy EnsureImageBitmap keeps (null before the first).
  const QImage& ScaledCopy() const { return FBitmap; }

  int Delay = 10;
  // Composing a damaged frame cuts the animation short there.
  mutable int FrameCount = 0;
  int LoopCount = 0;
  mutable int CurrentFrame = 0;
  int Elapsed = 0;

private:
  // Decodes frames up to CurrentFrame, at most the last (from the start when
  // it went back).
  void ComposeFrame() const;

  mutable TImageFrames FFrames;
  mutable QImage FFrame;
  mutable int FFrameDelay = 10;  // of the frame last composed
  mutable QImage FBitmap;
};

// The screen canvas's bitmap: a 32-bit premultiplied buffer it binds as its target.
class THtBitmapDX : public THtBitmapGP {
public:
  using THtBitmapGP::THtBitmapGP;
};

}  // namespace html
