// The HTML label: word-wrapped to its width, as high as its laid-out text.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "html/layout/htDocument.h"
#include "platform/ui/uiHtLabel.h"

namespace qvx {
namespace {

// A label 200 px wide, first StartHeight high, showing Html.
int HeightOf(StringView Html, int StartHeight = 10)
{
  THtLabel Label;
  Label.resize(200, StartHeight);
  Label.show();
  Label.LoadFromString(String(Html));
  QCoreApplication::processEvents();
  EXPECT_EQ(Label.width(), 200);
  EXPECT_EQ(Label.Doc().ClientWidth, 200);
  return Label.height();
}

TEST(HtLabel, IsExactlyAsHighAsItsLines)
{
  const int One = HeightOf(u"<body style='margin:0;font:16px/20px sans-serif'>one line</body>");
  EXPECT_EQ(One, 20);
  // A label taller than its text shrinks to it.
  EXPECT_EQ(HeightOf(u"<body style='margin:0;font:16px/20px sans-serif'>one line</body>", 300), One);
  // Wrapped at the label's width into two lines.
  const int Two =
      HeightOf(u"<body style='margin:0;font:16px/20px sans-serif'>first words here and then the second line</body>");
  EXPECT_EQ(Two, 2 * One);
  const int Three = HeightOf(u"<body style='margin:0;font:16px/20px sans-serif'>one<br>two<br>three</body>");
  EXPECT_EQ(Three, 3 * One);
}

}  // namespace
}  // namespace qvx
