#include "gui/FileIcons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

#include "platform/ui/uiQtString.h"

namespace qvx::gui {

TFileIcons::TFileIcons(std::unique_ptr<QAbstractFileIconProvider> Provider)
    : FProvider(Provider ? std::move(Provider) : std::make_unique<QFileIconProvider>())
{
}

TFileIcons::~TFileIcons() = default;

QIcon TFileIcons::Get(const String& FileName, bool bFolder)
{
  QString path = ToQString(FileName);
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  const QFileInfo info(path);
  const QString ext = info.suffix();
  if (!bFolder) {
    const auto cached = FIconHash.constFind(ext);
    if (cached != FIconHash.constEnd()) return *cached;
  }
  if (FSize == 0) FSize = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
  const QIcon icon = FProvider->icon(info);
  if (bFolder) return icon;
  // A copy at the list's size, so later changes of the icon theme do not
  // change what one extension shows.
  const QIcon copy(icon.pixmap(FSize, FSize));
  FIconHash.insert(ext, copy);
  return copy;
}

QIcon TFileIcons::Get(const String& FileName)
{
  return Get(FileName, QFileInfo(ToQString(FileName)).isDir());
}

}  // namespace qvx::gui
