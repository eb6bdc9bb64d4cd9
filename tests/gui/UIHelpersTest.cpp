/*
 * Checks that toolbar items take their caption, name, shortcut and handler and join their parent
 * in call order, and that images are looked up by name without regard to case.
 */
#include <gtest/gtest.h>

#include <QToolBar>

#include "gui/UIHelpers.h"

using namespace qvx;
using namespace qvx::gui;

TEST(UIHelpersTest, NewToolbarItemIsCaptionedNamedAndAppendedToItsParent)
{
  QToolBar toolbar;
  int clicks = 0;
  QAction* item = NewToolbarItem(&toolbar, u"Print", u"miPrint", QKeySequence(Qt::CTRL | Qt::Key_P), [&] { ++clicks; });
  QAction* separator = AddToolbarSeparator(toolbar);
  QAction* unnamed = NewToolbarItem(&toolbar, u"Help", String(), QKeySequence(), nullptr);
  EXPECT_EQ(toolbar.actions(), (QList<QAction*>{item, separator, unnamed}));
  EXPECT_EQ(item->text(), QStringLiteral("Print"));
  EXPECT_EQ(item->objectName(), QStringLiteral("miPrint"));
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_TRUE(separator->isSeparator());
  EXPECT_TRUE(unnamed->objectName().isEmpty());
  item->trigger();
  // An item with a null handler can be triggered without effect, so clicks stays at 1.
  unnamed->trigger();
  EXPECT_EQ(clicks, 1);
  // Without a parent nothing else owns the action, so the caller must delete it.
  std::unique_ptr<QAction> loose(NewToolbarItem(nullptr, u"Loose", String(), QKeySequence(), nullptr));
  EXPECT_EQ(loose->parent(), nullptr);
}

TEST(UIHelpersTest, PngImagesAreFoundByNameIgnoringCaseFirstMatchWins)
{
  // Move and MOVE both match the name move; the lower index, 1, wins.
  const TPngImageCollection images{{u"copy", {}}, {u"Move", {}}, {u"MOVE", {}}};
  const struct {
    String Name;
    int Index;
  } cases[] = {{u"copy", 0}, {u"COPY", 0}, {u"move", 1}, {u"delete", -1}, {u"", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(IndexOfPngImage(images, c.Name), c.Index);
    EXPECT_EQ(FindPngImageByName(images, c.Name), c.Index < 0 ? nullptr : &images[c.Index]);
  }
}
