// The three RTF readers (message bodies, RTF attachments, the text of
// Outlook's RTF) stop at the same bounds and read ordinary RTF alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Common/xRTFLimits.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/msg/OutlookRTF.h"
#include "html/image/htImage.h"
#include "import/htRTFDocument.h"
#include "richtext/RVRtfBody.h"

namespace qvx {
namespace {

// The characters outside markup, in the body when there is one.
String TextOf(const String& Html)
{
  const std::size_t body = Html.find(u"<body");
  String text;
  bool inTag = false;
  for (const char16_t c : StringView(Html).substr(body == String::npos ? 0 : body)) {
    if (c == u'<') inTag = true;
    if (!inTag) text.push_back(c);
    if (c == u'>') inTag = false;
  }
  return text;
}

struct TReader {
  const char* Name;
  std::function<String(const std::string&)> Read;  // HTML or text
};

const TReader kReaders[] = {
    {"body", [](const std::string& Rtf) { return richtext::RtfBodyToHtml(Rtf); }},
    {"attachment",
     [](const std::string& Rtf) {
       html::TRTFDocument doc;
       TMemoryStream stream{Rtf};
       doc.LoadFromStream(stream);
       return doc.HTML->ToString();
     }},
    {"outlook", [](const std::string& Rtf) { return ExtractTextFromRtf(String(Rtf.begin(), Rtf.end())); }},
};

std::size_t Count(StringView Text, StringView What)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(What); at != String::npos; at = Text.find(What, at + What.size())) ++n;
  return n;
}

// The "What"s in runs of no style of their own ("<span>...</span>").
std::size_t CountInPlainRuns(const String& Html, StringView What)
{
  std::size_t n = 0;
  for (std::size_t at = Html.find(u"<span>"); at != String::npos; at = Html.find(u"<span>", at + 6)) {
    const std::size_t end = Html.find(u"</span>", at);
    n += Count(StringView(Html).substr(at, end - at), What);
  }
  return n;
}

class RtfReadersLimits : public ::testing::Test {
protected:
  static void SetUpTestSuite() { html::InitImageUnits(); }
};

TEST_F(RtfReadersLimits, OrdinaryTextReadsAlike)
{
  const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b world}, caf\\'e9\\par}";
  for (const TReader& r : kReaders) EXPECT_NE(TextOf(r.Read(rtf)).find(u"Hello world, caf\u00e9"), String::npos) << r.Name;
}

TEST_F(RtfReadersLimits, HostileNestingEndsAtTheSharedLimits)
{
  // 100,000 groups, each with an "x"; the innermost turns bold on, and a "y"
  // follows each "}". The body and Outlook readers skip groups past the limit
  // whole; the attachment reader reads them on in the deepest kept group's
  // state, so its "}"s past the limit restore nothing and their "y"s are bold:
  // a plain "y" follows each kept group.
  constexpr int kDeep = 100000;
  const int limit = kMaxRTFGroupDepth;
  std::string groups = "{\\rtf1 ";
  for (int i = 0; i < kDeep; ++i) groups += "{\\b0 x";
  groups += "\\b ";
  for (int i = 0; i < kDeep; ++i) groups += "}y";
  groups += "}";
  struct TExpected {
    std::size_t X, Y;
  };
  const TExpected expected[] = {{std::size_t(limit - 1), std::size_t(limit)},
                                {std::size_t(kDeep), std::size_t(limit - 1)},
                                {std::size_t(limit - 1), std::size_t(limit)}};
  // A paragraph 1,000 tables deep, each in a cell of the one before: it is
  // read as deep as the limit, and the tables kept are closed.
  std::string nested = "{\\rtf1\\pard\\intbl";
  for (int d = 1; d <= 1000; ++d) nested += "\\itap" + std::to_string(d);
  nested += " inner\\par";
  for (int d = kMaxRTFTableNesting; d >= 2; --d)
    nested += "\\pard\\intbl\\itap" + std::to_string(d) + " \\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}";
  nested += "\\pard\\intbl\\itap1 outer\\cell\\trowd\\cellx2000\\row}";
  // A \bin that claims 2 GB takes the data to its end, nothing more.
  const std::string bin = "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\bin2147483647 zz}}b}";
  for (std::size_t i = 0; i < std::size(kReaders); ++i) {
    const TReader& r = kReaders[i];
    const String deepHtml = r.Read(groups);
    const String deep = TextOf(deepHtml);
    EXPECT_EQ(Count(deep, u"x"), expected[i].X) << r.Name;
    EXPECT_EQ(i == 1 ? CountInPlainRuns(deepHtml, u"y") : Count(deep, u"y"), expected[i].Y) << r.Name;
    const String tables = r.Read(nested);
    if (i < 2) {
      EXPECT_EQ(Count(tables, u"<table"), std::size_t(kMaxRTFTableNesting)) << r.Name;
    }
    const String cells = TextOf(tables);
    EXPECT_EQ(Count(cells, u"inner") + Count(cells, u"outer"), 2u) << r.Name;
    const String binary = TextOf(r.Read(bin));
    EXPECT_EQ(Count(binary, u"a"), 1u) << r.Name;
    EXPECT_EQ(Count(binary, u"z") + Count(binary, u"b"), 0u) << r.Name;
  }
}

}  // namespace
}  // namespace qvx
