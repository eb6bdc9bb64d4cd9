#include "gui/SVGImages.h"

#include <QPainter>
#include <QSvgRenderer>

#include "Common/xResources.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

TSVGImages::TSVGImages(int InitialSize, const String& Prefix, const String& Postfix)
    : FPrefix(Prefix), FPostfix(Postfix), FSize(ScaleByDPI(InitialSize))
{
}

int TSVGImages::ImageIndex(const String& Name)
{
  const std::optional<std::string_view> svg = FindResource(FPrefix + FromQString(ToQString(Name).toUpper()) + FPostfix);
  if (!svg) return -1;
  FImages.emplace_back(svg->data(), static_cast<qsizetype>(svg->size()));
  return Count() - 1;
}

QPixmap TSVGImages::Pixmap(int Index) const
{
  QPixmap pixmap(FSize, FSize);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(FImages.at(static_cast<std::size_t>(Index)));
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace qvx::gui
