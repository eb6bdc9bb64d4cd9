#pragma once
// Text crossing between the program (UTF-16 String) and Qt (QString, also UTF-16).
#include <QString>

#include "Common/xTypes.h"

namespace qvx {

QString ToQString(StringView Text);
String FromQString(const QString& Text);

}  // namespace qvx
