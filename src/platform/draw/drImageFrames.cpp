#include "platform/draw/drImageFrames.h"

#include <algorithm>

namespace html {

void TImageFrames::Open(const TBytes& bytes)
{
  FData = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  FFrame = QImage();
  Restart();
}

void TImageFrames::Restart()
{
  FReader.reset();
  FStream = std::make_unique<QBuffer>(&FData);
  FStream->open(QIODevice::ReadOnly);
  FReader = std::make_unique<QImageReader>(FStream.get());
  FIndex = -1;
}

bool TImageFrames::ReadTo(int index)
{
  if (index < FIndex) Restart();
  while (FIndex < index) {
    QImage next;
    if (!FReader->read(&next)) return false;
    ++FIndex;
    FDelay = std::max(FReader->nextImageDelay(), 0);
    FFrame = std::move(next);
  }
  return true;
}

}  // namespace html
