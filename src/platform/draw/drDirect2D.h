#pragma once
// The device layer of the screen canvas (THtCanvasDX): one process-wide
// object that makes the drawing targets the canvas, its shadow tiles and its
// image caches paint into. Targets are plain memory, so cached pictures
// serve every target and every scene.
//
// The targets are 32-bit premultiplied images in memory (the raster layer).
// Memory is never lost the way a graphics device is, so there is no
// lost-device path anywhere in this canvas: no target is ever rebuilt after
// a failed frame, and drawing never has to be repeated.
#include <mutex>

#include <QImage>

namespace qvx::draw {

class THtD2DHelper {
public:
  // Made on first use, kept until the process ends.
  static THtD2DHelper& Instance();

  // A transparent target of the size; a null image when it cannot be made
  // (no side, or more memory than an image may take). Serialised, as the
  // canvas and its shadow tiles may ask from several painting threads.
  QImage CreateTarget(int width, int height);
  // Whether painting and glyph drawing work in this process: a Qt GUI
  // application exists and a pixel painted into a target reads back.
  bool CanPaint();

private:
  THtD2DHelper() = default;

  std::mutex FLock;
};

}  // namespace qvx::draw
