#pragma once
// The frames of an encoded picture, read one by one with Qt's readers as a
// picture plays: only the frame read last is kept, each as the reader
// composes it, and going back reads again from the first frame.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <memory>

#include "html/canvas/htDrawObjects.h"

namespace html {

class TImageFrames {
public:
  // Keeps a copy of the bytes and starts before their first frame.
  void Open(const TBytes& bytes);
  // The reader before the next frame, for what the file says of itself.
  QImageReader& Reader() { return *FReader; }
  // Reads on until the frame at index is the one read last; false when a
  // frame could not be read (the one read before it stays).
  bool ReadTo(int index);
  // The index of the frame read last; -1 before the first.
  int Index() const { return FIndex; }
  const QImage& Frame() const { return FFrame; }
  // How long the frame read last shows, in milliseconds, as the file says
  // (0 when it says nothing).
  int Delay() const { return FDelay; }

private:
  void Restart();

  QByteArray FData;
  std::unique_ptr<QBuffer> FStream;
  std::unique_ptr<QImageReader> FReader;
  QImage FFrame;
  int FIndex = -1;
  int FDelay = 0;
};

}  // namespace html
