#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QPixmap>

#include "gui/FileIcons.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

// Gives every lookup an icon of its own colour, so a cached icon can be told apart.
class TCountingProvider final : public QAbstractFileIconProvider {
public:
  explicit TCountingProvider(int& Calls) : FCalls(Calls) {}
  QIcon icon(const QFileInfo&) const override
  {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor::fromRgb(0x10 * ++FCalls, 0, 0));
    return QIcon(pixmap);
  }
  QIcon icon(IconType) const override { return {}; }

private:
  int& FCalls;
};

QRgb Colour(const QIcon& Icon) { return Icon.pixmap(16, 16).toImage().pixel(0, 0); }

}  // namespace

TEST(FileIconsTest, FilesShareTheFirstIconOfTheirExtensionFoldersAreAskedEachTime)
{
  const qvx::testing::TempFolder folder;
  int calls = 0;
  TFileIcons icons(std::make_unique<TCountingProvider>(calls));
  EXPECT_EQ(icons.Size(), 0);
  const QIcon first = icons.Get(folder / u"a.eml", false);
  EXPECT_GT(icons.Size(), 0);
  EXPECT_EQ(Colour(icons.Get(folder / u"b.eml", false)), Colour(first));
  EXPECT_NE(Colour(icons.Get(folder / u"c.msg", false)), Colour(first));
  EXPECT_EQ(calls, 2);
  const QRgb folderIcon = Colour(icons.Get(folder.Path()));
  EXPECT_NE(Colour(icons.Get(folder.Path())), folderIcon);
  EXPECT_EQ(calls, 4);
}
