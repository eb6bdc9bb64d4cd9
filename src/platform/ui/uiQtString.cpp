/*
 * Copies UTF-16 text between String and QString, passing lengths explicitly going into Qt.
 */
#include "platform/ui/uiQtString.h"

namespace qvx {

QString ToQString(StringView Text)
{
  return QString(reinterpret_cast<const QChar*>(Text.data()), static_cast<qsizetype>(Text.size()));
}

String FromQString(const QString& Text)
{
  return Text.toStdU16String();
}

}  // namespace qvx
