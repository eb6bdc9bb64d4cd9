// Building a flow's chain and its intrinsic widths, on the fixed-metrics
// canvas (8 px a character).
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLineBlock.h"
#include "support/FlowFixture.h"

namespace html {
namespace {

using qvx::testing::TFlowDocument;

struct TWidthCase {
  const char16_t* Html;
  float MinWidth;
  float MaxContentWidth;
};

class FlowWidths : public ::testing::TestWithParam<TWidthCase> {};

TEST_P(FlowWidths, MinAndMaxContent)
{
  TFlowDocument D(GetParam().Html);
  TFlow& Flow = D.Build(D.Find(u"p"));
  EXPECT_FLOAT_EQ(Flow.MinWidth, GetParam().MinWidth);
  EXPECT_FLOAT_EQ(Flow.MaxContentWidth, GetParam().MaxContentWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlowWidths,
    ::testing::Values(
        // The wider word, and the whole line.
        TWidthCase{u"<p>aa bbbb</p>", 32, 56},
        TWidthCase{u"<p style='white-space:nowrap'>aa bbbb</p>", 56, 56},
        // A trailing space counts in neither.
        TWidthCase{u"<p>aa bbbb </p>", 32, 56},
        // Text that can break anywhere adds nothing to the min-content width.
        TWidthCase{u"<p style='word-break:break-all'>aaaaaaaaaa</p>", 0, 80},
        // A forced break ends a source line.
        TWidthCase{u"<p style='white-space:pre'>aaaaa\nbb</p>", 40, 40},
        TWidthCase{u"<p style='text-indent:10px'>aa</p>", 26, 26}));

TEST(FlowBuild, LeadingSpaceIsCollapsedAndNotLinked)
{
  TFlowDocument D(u"<p> aa</p>");
  TFlow& Flow = D.Build(D.Find(u"p"));
  ASSERT_NE(Flow.FirstBlock, nullptr);
  EXPECT_EQ(Flow.FirstBlock->DisplayText(), u"aa");
  EXPECT_EQ(Flow.FirstBlock, Flow.LastBlock);
}

TEST(FlowBuild, SpacesBeforeABlockAreUnlinked)
{
  TFlowDocument D(u"<div>aa <span style='display:block'></span></div>");
  TFlow& Flow = D.Build(D.Find(u"div"));
  TElement& Block = D.Find(u"span");
  ASSERT_NE(Flow.FirstBlock, nullptr);
  EXPECT_EQ(Flow.FirstBlock->NextBlock(), Block.LineBlocks->First());
  EXPECT_EQ(Flow.LastBlock, Block.LineBlocks->First());
  EXPECT_FLOAT_EQ(Flow.MaxContentWidth, 16);
}

// Block children sit side by side in a row flex container and above each
// other in a column one.
TEST(FlowBuild, FlexChildrenAddUpInARow)
{
  for (const auto& [Direction, Expected] : {std::pair{u"row", 70.0f}, std::pair{u"column", 40.0f}}) {
    TFlowDocument D(String(u"<div style='display:flex;flex-direction:") + Direction +
                    u"'><span style='display:block'></span><span style='display:block'></span></div>");
    TElement& P = D.Find(u"div");
    static_cast<TElement*>(P.GetNode(0))->ContentWidth = 30;
    static_cast<TElement*>(P.GetNode(1))->ContentWidth = 40;
    EXPECT_FLOAT_EQ(D.Build(P).MaxContentWidth, Expected) << qvx::StringToUtf8(Direction);
  }
}

}  // namespace
}  // namespace html
