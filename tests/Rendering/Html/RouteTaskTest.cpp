/*
 * Converts small HTML pages to PDF through the fixture and reads page info and text back, then
 * drives a TMailHCLTask directly to see how it hands work to a child task. Setting a handler or
 * asking for the child is enough to create it, and later conversions reuse that same object. Types
 * that have no child therefore raise as soon as a handler is set.
 */
#include <gtest/gtest.h>

#include "Rendering/Html/HTMPDFTask.h"
#include "HTMPDFFixture.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

using RouteTask = HTMPDFTest;

TEST_F(RouteTask, ThreePageMessagePageBecomesThreeA4Pages)
{
  QVX_NEED_TOOL(HavePopplerTools(), "poppler-utils");
  const std::string path = Convert(
      "<html><body><div style=\"page-break-after: always\">Alpha first page</div>"
      "<div style=\"page-break-after: always\">Bravo second page</div><div>Charlie third page</div></body></html>");
  ExpectQpdfClean(path);
  const std::string info = Info(path);
  EXPECT_EQ(InfoValue(info, "Pages"), "3") << info;
  // Sixteen characters end just after the opening bracket and the A, so the rest of the paper name
  // is not compared.
  EXPECT_EQ(InfoValue(info, "Page size").substr(0, 16), "595 x 842 pts (A") << info;
  const std::string text = Text(path);
  const std::size_t alpha = text.find("Alpha first page"), bravo = text.find("Bravo second page"),
                    charlie = text.find("Charlie third page");
  // npos is the largest size_t, so without these stops a missing "Charlie" would still pass bravo
  // < charlie.
  ASSERT_NE(alpha, std::string::npos) << text;
  ASSERT_NE(bravo, std::string::npos) << text;
  ASSERT_NE(charlie, std::string::npos) << text;
  EXPECT_LT(alpha, bravo);
  EXPECT_LT(bravo, charlie);
}

TEST_F(RouteTask, ConversionsShareOneChildThatKeepsTheHandlers)
{
  TMailHCLTask route(Props);
  bool styled = false;
  route.SetOnCustomCSS([&](ThclHTMTask&, String& CSS) {
    styled = true;
    CSS = u"p {color: red}";
  });
  TCustomTask& child = route.GetRouteChildTask(String());
  ASSERT_NE(dynamic_cast<ThclMailPDFTask*>(&child), nullptr);
  ConvertWith(route, "<p>one</p>", "one.pdf");
  ConvertWith(route, "<p>two</p>", "two.pdf");
  // Compares addresses: a different source name must not produce a second child.
  EXPECT_EQ(&route.GetRouteChildTask(u"other source"), &child);
  EXPECT_TRUE(styled);
  EXPECT_TRUE(FileExists(Utf8ToString(PathOf("one.pdf"))));
  EXPECT_TRUE(FileExists(Utf8ToString(PathOf("two.pdf"))));
  // Read back from the child: the handler the last conversion set.
  const TGetStringsEvent handler = route.OnGetStrings();
  ASSERT_TRUE(handler);
  // The second conversion's HTML must have replaced that of the first.
  const auto lines = handler(String());
  ASSERT_TRUE(lines);
  EXPECT_EQ(StringToUtf8(lines->at(0)), "<p>two</p>");
}

TEST_F(RouteTask, TypesWithoutRenderingTaskRaiseAtTheFirstEvent)
{
  for (const THTMLConvertType type : {htDOC, htRTF, htJPG, htPNG, htXPS}) {
    Props.SetConvertType(type);
    TMailHCLTask route(Props);
    try {
      route.SetOnGetImage([](ThclHTMTask&, const String&) { return std::shared_ptr<TStream>(); });
      ADD_FAILURE() << "type " << type << " made a child";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Not implemented");
    }
    // A failed first attempt must not leave the route usable: Convert has to raise too.
    EXPECT_THROW(route.Convert(u"a.html", u"a.pdf", {}), Exception);
  }
}

}  // namespace
