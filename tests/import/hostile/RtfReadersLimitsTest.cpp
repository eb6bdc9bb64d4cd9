// The three RTF readers (message bodies, RTF attachments, the text of
// Outlook's RTF) stop at the same bounds and read ordinary RTF alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

// Each reader decodes a run's bytes whole in the run's code page: iconv's
// letter held for a mark is not lost at the run's end, a Vietnamese mark after
// a plain letter joins it, and a double-byte character keeps a plain or "\\"
// second byte. Link is the href the readers that write HTML give.
TEST_F(RtfReadersLimits, OrdinaryTextReadsAlike)
{
  const std::string hebrew = "{\\rtf1\\ansi\\ansicpg1255\\deff0{\\fonttbl{\\f0\\fcharset177 DejaVu Sans;}}\\pard\\rtlpar\\qr\\f0 ";
  const std::string vietnamese = "{\\rtf1\\ansi\\ansicpg1258\\deff0{\\fonttbl{\\f0\\fcharset163 DejaVu Sans;}}\\f0 ";
  const std::string japanese = "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 ";
  const struct {
    std::string Rtf;
    std::vector<String> Texts;
    String Link;
  } cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b world}, caf\\'e9\\par}", {u"Hello world, caf\u00e9"}, u""},
      {hebrew + "\\'f9\\'ec\\'e5\\'ed {\\b \\'f2\\'e5\\'ec\\'ed}\\par \\'e6\\'e4 \\'ee\\'e1\\'e7\\'ef\\par}",
       {u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", u"\u05D6\u05D4 \u05DE\u05D1\u05D7\u05DF"}, u""},
      {vietnamese + "Xin ch\\'e0o {\\b Vi\\'eat} Nam\\par}", {u"Xin ch\u00E0o Vi\u00EAt Nam"}, u""},
      {vietnamese + "\\'d0a\\'f2i {\\b Vi\\'ea\\'f2t}\\par}", {u"\u0110\u1EA1i Vi\u1EC7t"}, u""},
      {japanese + "{\\field{\\*\\fldinst HYPERLINK \"http://example.jp/\\'95\\'5c\\'8e\\'a6\"}{\\fldrslt link}}\\par}",
       {u"link"}, u"href=\"http://example.jp/\u8868\u793A\""},
      {japanese + "{\\field{\\*\\fldinst HYPERLINK \"http://example.jp/\\'95\\\\\\'8e\\'a6\"}"
                  "{\\fldrslt \\'83e\\'83X\\'83g}}\\par}",
       {u"\u30C6\u30B9\u30C8"}, u"href=\"http://example.jp/\u8868\u793A\""},
      {japanese + "\\'95\\\\\\'8e\\'a6 x\\'95\\\\y\\par}", {u"\u8868\u793A x\u8868y"}, u""},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(kReaders); ++i) {
      const TReader& r = kReaders[i];
      const String read = r.Read(c.Rtf);
      const String text = TextOf(read);
      for (const String& expected : c.Texts) {
        EXPECT_NE(text.find(expected), String::npos) << r.Name << ": " << StringToUtf8(text) << "\n" << c.Rtf;
      }
      if (i < 2 && !c.Link.empty()) {
        EXPECT_NE(read.find(c.Link), String::npos) << r.Name << "\n" << c.Rtf;
      }
    }
  }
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
