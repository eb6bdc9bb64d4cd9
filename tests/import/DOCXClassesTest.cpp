// The DOCX node classes register once for the whole test program, as the
// importers' start-up does, so every DOCX test parses into its own classes.
#include <gtest/gtest.h>

#include "import/htDOCXChart.h"
#include "import/htDOCXClasses.h"
#include "import/htDOCXNode.h"
#include "import/htDOCXParagraph.h"
#include "import/htDOCXVML.h"

namespace {

using namespace html;

class TDOCXClassesEnvironment : public ::testing::Environment {
public:
  void SetUp() override { RegisterDOCXElementClasses(); }
};

[[maybe_unused]] const ::testing::Environment* const kDOCXClasses =
    ::testing::AddGlobalTestEnvironment(new TDOCXClassesEnvironment);

TEST(DOCXClasses, RegistrationGivesTagsTheirClassesAndLeavesOthersPlainNodes)
{
  const TElementClasses& table = DOCXElementClasses();
  EXPECT_EQ(table.GetElementClass(u"W:P"), &CreateNodeOf<TDOCXPNode>);
  EXPECT_EQ(table.GetElementClass(u"w:body"), &CreateNodeOf<TDOCXRootNode>);
  EXPECT_EQ(table.GetElementClass(u"w:pict"), &CreateNodeOf<TDOCXPictNode>);
  EXPECT_EQ(table.GetElementClass(u"v:rect"), &CreateNodeOf<TDOCXRectNode>);
  EXPECT_EQ(table.GetElementClass(u"c:chart"), &CreateNodeOf<TDOCXChartNode>);
  EXPECT_EQ(table.GetElementClass(u"w:unknown"), &CreateNodeOf<TDOCXNode>);
  EXPECT_EQ(table.GetElementClass(u""), &CreateNodeOf<TDOCXNode>);
}

}  // namespace
