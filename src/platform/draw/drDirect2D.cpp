#include "platform/draw/drDirect2D.h"

#include <QPainter>

#include "platform/draw/drApplication.h"

namespace qvx::draw {

THtD2DHelper& THtD2DHelper::Instance()
{
  static THtD2DHelper helper;
  return helper;
}

QImage THtD2DHelper::CreateTarget(int width, int height)
{
  if (width <= 0 || height <= 0) return {};
  const std::lock_guard guard(FLock);
  QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
  if (!target.isNull()) target.fill(Qt::transparent);
  return target;
}

bool THtD2DHelper::CanPaint()
{
  // Glyph runs need the GUI application's font machinery (made when the first
  // glyph is drawn); filling an image does not.
  if (!GuiApplicationAvailable()) return false;
  QImage probe = CreateTarget(1, 1);
  if (probe.isNull()) return false;
  QPainter painter(&probe);
  painter.fillRect(QRectF(0, 0, 1, 1), QColor(0, 0, 255));
  painter.end();
  return probe.pixel(0, 0) == qRgb(0, 0, 255);
}

}  // namespace qvx::draw
