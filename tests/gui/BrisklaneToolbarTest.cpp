/*
 * Tests a toolbar that frames groups of its buttons and puts a caption badge on each frame. Items
 * are added as actions; a group found or created by caption and class takes some of them, and the
 * frame is then derived from where the layout has placed their buttons. The badge is derived from
 * that frame and the caption's measured text. Button and separator sizes are compared with those
 * of plain ones, so the checks don't depend on the style's own sizes.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "gui/BrisklaneToolbar.h"
#include "gui/ToolbarItems.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

// Adds nothing to its base: it exists so that one caption can be asked for with two classes.
class TOtherGroup final : public TBrisklaneGroup {
  using TBrisklaneGroup::TBrisklaneGroup;
};

class BrisklaneToolbarTest : public ::testing::Test {
protected:
  TBrisklaneItem& AddItem(const char* Caption)
  {
    auto* item = new TConverterItem(&FToolbar);
    item->setText(QString::fromLatin1(Caption));
    FToolbar.addAction(item);
    return *item;
  }
  QWidget& View(QAction& Item) { return *FToolbar.widgetForAction(&Item); }
  // The size a plain tool button would have for the item.
  QSize PlainSize(QAction& Item)
  {
    QToolButton plain;
    plain.setDefaultAction(&Item);
    plain.setToolButtonStyle(FToolbar.toolButtonStyle());
    plain.setIconSize(FToolbar.iconSize());
    return plain.sizeHint();
  }

  TBrisklaneToolbar FToolbar;
};

}  // namespace

TEST_F(BrisklaneToolbarTest, GroupsAreFoundByCaptionIgnoringCaseAndByExactClass)
{
  TBrisklaneGroups& groups = FToolbar.Groups();
  TBrisklaneGroup& pdf = groups.Get(u"PDF");
  EXPECT_EQ(&groups.Get(u"pdf"), &pdf);
  EXPECT_EQ(pdf.Caption(), u"PDF");
  // The caption matches the existing group but the class does not, so a second group is made. The
  // next lookup finds that one again, and the count stays at 2.
  TOtherGroup& other = groups.Get<TOtherGroup>(u"pdf");
  EXPECT_NE(static_cast<TBrisklaneGroup*>(&other), &pdf);
  EXPECT_EQ(&groups.Get<TOtherGroup>(u"Pdf"), &other);
  EXPECT_EQ(groups.Count(), 2);
  TBrisklaneItem& item = AddItem("Copy");
  EXPECT_FALSE(item.IsBrisklane);
  pdf.Add(item);
  EXPECT_TRUE(item.IsBrisklane);
  EXPECT_EQ(&pdf.GetItem(0), &item);
}

TEST_F(BrisklaneToolbarTest, ButtonsGrowBySevenWithoutGroupsAndByFifteenWithOne)
{
  TBrisklaneItem& item = AddItem("Copy");
  EXPECT_EQ(View(item).sizeHint(), PlainSize(item) + QSize(16, 7));
  // Asking for a group creates it. The item is not in it, yet its button goes from 7 to 15 extra
  // pixels of height: what matters is that the toolbar has a group, not membership.
  FToolbar.Groups().Get(u"Archive");
  EXPECT_EQ(View(item).sizeHint(), PlainSize(item) + QSize(16, 15));
}

TEST_F(BrisklaneToolbarTest, AGroupIsFramedFromItsFirstToItsLastItemWithItsBadgeCentredOnTop)
{
  const struct {
    const char* Caption;
    const char* Items[3];
  } cases[] = {
      {"PDF", {"Copy", "Move", "Delete"}},
      {"Print and archive everything", {"A", "B", "Archive these files now"}},
  };
  for (const auto& c : cases) {
    TBrisklaneToolbar toolbar;
    TBrisklaneGroup& group = toolbar.Groups().Get(String(c.Caption, c.Caption + strlen(c.Caption)));
    std::vector<TBrisklaneItem*> items;
    for (const char* caption : c.Items) {
      items.push_back(new TConverterItem(&toolbar));
      items.back()->setText(QString::fromLatin1(caption));
      toolbar.addAction(items.back());
    }
    // The middle item is not in the group, but lies inside its frame.
    group.Add(*items[0]);
    group.Add(*items[2]);
    // The 40 spare pixels keep the buttons out of the overflow menu, and show() lays them out;
    // geometry read before that would be stale.
    toolbar.resize(toolbar.sizeHint().width() + 40, toolbar.sizeHint().height());
    toolbar.show();
    const QRect first = toolbar.widgetForAction(items[0])->geometry();
    const QRect last = toolbar.widgetForAction(items[2])->geometry();
    ASSERT_EQ(group.Bounds(), QRect(first.topLeft(), last.bottomRight())) << c.Caption;
    const QRect frame = TBrisklaneToolbar::FrameRect(group.Bounds());
    // A group from (10, 0) to (109, 29), for example, is framed from (8, 6) to (111, 27).
    EXPECT_EQ(frame, QRect(QPoint(first.left() - 2, first.top() + 6), QPoint(last.right() + 2, last.bottom() - 2)));

    const QFontMetrics metrics(TBrisklaneToolbar::BadgeFont());
    const QSize text(metrics.horizontalAdvance(QString::fromLatin1(c.Caption)), metrics.height());
    const QRect badge = TBrisklaneToolbar::BadgeRect(frame, text);
    EXPECT_EQ(badge.size(), text + QSize(8, 4));
    // Centred over the frame, two pixels to the right (the badge is 4 wider than its centring allows).
    const int offset = (badge.left() + badge.right()) - (frame.left() + frame.right());
    EXPECT_TRUE(offset == 3 || offset == 4) << c.Caption << " " << offset;
    EXPECT_EQ(badge.top(), frame.top() - text.height() / 2 - 1);

    const QImage image = toolbar.grab().toImage();
    // Three pixels in from the left edge lies the badge's fill and not yet its text, so the colour
    // there is the plain orange.
    EXPECT_EQ(image.pixelColor(badge.left() + 3, badge.center().y()), QColor(0xFF, 0xA5, 0x00)) << c.Caption;
  }
}

TEST_F(BrisklaneToolbarTest, AWideSeparatorIsEightPixelsWiderThanThePlainOne)
{
  QAction* plain = FToolbar.addSeparator();
  auto* wide = new TWideSeparatorItem(&FToolbar);
  FToolbar.addAction(wide);
  EXPECT_EQ(View(*wide).sizeHint().width(), View(*plain).sizeHint().width() + 8);
}
