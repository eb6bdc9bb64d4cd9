#include <gtest/gtest.h>

#include "Common/xException.h"
#include "html/dom/htTokenizer.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

TEST(DocumentCreate, WithoutCanvasClassRaises)
{
  SetDefaultCanvasClass(nullptr);
  try {
    THtDocument document(nullptr, false);
    FAIL() << "created without a canvas class";
  } catch (const qvx::Exception& e) {
    EXPECT_EQ(e.Message(), u"No canvas class provided to HTML document");
  }
}

TEST(DocumentParse, SecondParseRaises)
{
  THtDocument document(&TFixedMetricsCanvas::Class(), false);
  document.Parse(u"<p>a</p>", heUTF16, 0);
  try {
    document.Parse(u"<p>b</p>", heUTF16, 0);
    FAIL() << "parsed twice";
  } catch (const EHtmlParserException& e) {
    EXPECT_EQ(e.Message(), u"THtDOcument.Parse should be called only once");
  }
}

}  // namespace
}  // namespace html
