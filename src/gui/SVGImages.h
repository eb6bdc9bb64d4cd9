#pragma once
// An image list of SVG pictures loaded by name from the program's resources
// (Prefix + upper-case name + Postfix), drawn at one size scaled to the screen.
#include <QByteArray>
#include <QPixmap>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::gui {

class TSVGImages {
public:
  TSVGImages(int InitialSize, const String& Prefix, const String& Postfix);

  // Appends the named picture and answers its index (every call appends, even
  // for a name loaded before); -1 when no resource has that name.
  int ImageIndex(const String& Name);
  int Count() const { return static_cast<int>(FImages.size()); }
  int ImageSize() const { return FSize; }
  QPixmap Pixmap(int Index) const;

private:
  String FPrefix;
  String FPostfix;
  int FSize;
  std::vector<QByteArray> FImages;
};

}  // namespace qvx::gui
