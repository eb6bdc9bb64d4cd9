// Office math as MathML: each OMML element's MathML element around its
// children in order, runs as identifiers with their style.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "support/DOCXPackage.h"

namespace {

using qvx::String;
using qvx::testing::DOCXBodyHTML;

// The MathML of a paragraph holding that equation.
String MathML(const std::string& Equation)
{
  const String html = DOCXBodyHTML("<w:p><m:oMath>" + Equation + "</m:oMath></w:p>");
  const auto start = html.find(u"<math>");
  const auto end = html.find(u"</math>");
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void. A
  // missing equation is reported with the whole HTML, and the caller then compares an empty
  // string.
  EXPECT_NE(start, String::npos) << qvx::StringToUtf8(html);
  // The 7 is the length of the closing tag, so the result includes both tags: with start 10 and
  // end 30 it takes 27 characters, 10 to 36.
  return start == String::npos ? String() : html.substr(start, end + 7 - start);
}

// Text is inserted as raw XML, so callers must escape it themselves. Props goes before the text
// element.
std::string MathRun(const std::string& Text, const std::string& Props = "")
{
  return "<m:r>" + Props + "<m:t>" + Text + "</m:t></m:r>";
}

TEST(DOCXMath, ElementsNestInOrder)
{
  const struct {
    std::string Equation;
    const char16_t* MathML;
  } cases[] = {
      {"<m:f><m:num>" + MathRun("a") + "</m:num><m:den>" + MathRun("b") + "</m:den></m:f>",
       u"<math><mfrac><mrow><mi>a</mi></mrow><mrow><mi>b</mi></mrow></mfrac></math>"},
      {"<m:sSub><m:e>" + MathRun("x") + "</m:e><m:sub>" + MathRun("i") + "</m:sub></m:sSub>",
       u"<math><msub><mrow><mi>x</mi></mrow><mrow><mi>i</mi></mrow></msub></math>"},
      {"<m:sSup><m:e>" + MathRun("e") + "</m:e><m:sup>" + MathRun("2") + MathRun("n") + "</m:sup></m:sSup>" + MathRun("&lt;"),
       u"<math><msup><mrow><mi>e</mi></mrow><mrow><mi>2</mi><mi>n</mi></mrow></msup><mi>&lt;</mi></math>"},
  };
  // The third case puts two runs into one superscript row and leaves the last run outside it.
  // Digits become identifiers too, and the less-than sign is escaped again on output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Equation);
    EXPECT_EQ(MathML(c.Equation), c.MathML);
  }
}

TEST(DOCXMath, RunsKeepTheirStyleWithCambriaForCambriaMath)
{
  EXPECT_EQ(MathML(MathRun("x", "<w:rPr><w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/></w:rPr>")),
            u"<math><mi style=\"font-family:Cambria;\">x</mi></math>");
  EXPECT_EQ(MathML(MathRun("y", "<w:rPr><w:b/></w:rPr>")), u"<math><mi style=\"font-weight:bold;\">y</mi></math>");
}

}  // namespace
