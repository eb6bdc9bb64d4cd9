/*
 * Gives a frame a tree class, lets it create the tree, and looks for the caption colour in a
 * picture of the header.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QStandardItemModel>

#include "Common/xException.h"
#include "gui/frVirtualTree.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

class TCsvTree final : public QTreeView {};

// Counts exact matches, so pixels blended at the edge of a letter do not count.
int CountPixels(const QImage& Image, const QColor& Colour)
{
  int count = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) count += Image.pixelColor(x, y) == Colour;
  return count;
}

}  // namespace

TEST(VirtualTreeFrameTest, HostsOneTreeOfTheGivenClassAndDrawsItsHeaderCaptions)
{
  TVirtualTreeFrame frame;
  EXPECT_EQ(frame.GetTreeClass(), nullptr);
  const TVirtualTreeClass& csv = ClassReference<TCsvTree, QTreeView>(u"TCsvTree");
  frame.SetTreeClass(csv);
  EXPECT_EQ(frame.GetTreeClass(), &csv);
  ASSERT_NE(dynamic_cast<TCsvTree*>(frame.Tree()), nullptr);
  EXPECT_EQ(frame.Tree()->parentWidget(), &frame);
  // The class can be set once: with a tree in place a second call throws, even for the same class.
  EXPECT_THROW(frame.SetTreeClass(csv), EAssertionFailed);

  QStandardItemModel model(1, 1);
  model.setHorizontalHeaderLabels({QStringLiteral("WWWW")});
  frame.Tree()->setModel(&model);
  frame.resize(200, 100);
  frame.show();
  const QImage header = frame.Tree()->header()->grab().toImage();
  EXPECT_GT(CountPixels(header, QColor(0x2F, 0x4F, 0x4F)), 0);
  // The model is declared after the frame and dies before it, so the tree lets go of it here.
  frame.Tree()->setModel(nullptr);
}
