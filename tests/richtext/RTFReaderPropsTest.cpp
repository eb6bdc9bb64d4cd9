#include <gtest/gtest.h>

#include "TestDocument.h"
#include "richtext/CRVData.h"
#include "richtext/RVRTFReaderProps.h"

using namespace richtext;
using P = TRVRTFReaderProperties;

namespace {

// Counts the change notifications.
class TCounting : public P {
public:
  using P::P;
  int Changes = 0;

protected:
  void Change() override { ++Changes; }
};

}  // namespace

TEST(RTFReaderProperties, DefaultsAndSetters)
{
  TCounting p(nullptr);
  EXPECT_EQ(p.TextStyleMode(), rvrsUseClosest);
  EXPECT_EQ(p.ConvertHighlight(), rtf_hl_ColorTable);
  EXPECT_EQ(p.CharsetForUnicode(), 1);
  for (const P::TFlag on : {P::SkipHiddenText, P::CanReuseNumberedLists, P::ExtractMetafileBitmaps, P::BasePathLinks})
    EXPECT_TRUE(p.Flag(on)) << on;
  EXPECT_FALSE(p.Flag(P::IgnorePictures));
  p.SetUnicodeMode(rvruMixed);
  EXPECT_EQ(p.UnicodeMode(), rvruOnlyUnicode);
  p.SetTextStyleNo(3);
  EXPECT_THROW(p.SetTextStyleNo(-1), EVuzuDedeError);
  EXPECT_EQ(p.TextStyleNo(), 3);
  EXPECT_THROW(p.SetParaStyleNo(-1), EVuzuDedeError);
  EXPECT_EQ(p.ParaStyleNo(), 0);
  const int before = p.Changes;
  p.SetTextStyleNo(3);  // no change, no notification
  p.SetFlag(P::SkipHiddenText, true);
  EXPECT_EQ(p.Changes, before);
  p.SetFlag(P::SkipHiddenText, false);
  EXPECT_EQ(p.Changes, before + 1);
}

TEST(RTFReaderProperties, AssignCopiesAllButFour)
{
  P source(nullptr), target(nullptr);
  source.SetTextStyleMode(rvrsAddIfNeeded);
  source.SetParaStyleMode(rvrsUseSpecified);
  source.SetTextStyleNo(4);
  source.SetParaStyleNo(5);
  source.SetConvertHighlight(rtf_hl_Ignore);
  source.SetCharsetForUnicode(204);
  for (int f = 0; f < P::FlagCount; ++f) source.SetFlag(P::TFlag(f), !source.Flag(P::TFlag(f)));
  target.Assign(source);
  EXPECT_EQ(target.TextStyleMode(), rvrsAddIfNeeded);
  EXPECT_EQ(target.ParaStyleMode(), rvrsUseSpecified);
  EXPECT_EQ(target.TextStyleNo(), 4);
  EXPECT_EQ(target.ParaStyleNo(), 5);
  EXPECT_EQ(target.ConvertHighlight(), rtf_hl_Ignore);
  EXPECT_EQ(target.CharsetForUnicode(), 1);  // not copied
  const P defaults(nullptr);
  for (int f = 0; f < P::FlagCount; ++f) {
    const auto flag = P::TFlag(f);
    const bool copied = flag != P::ConvertSymbolFonts && flag != P::IgnoreBookmarks && flag != P::UseCharsetForUnicode;
    EXPECT_EQ(target.Flag(flag), copied ? source.Flag(flag) : defaults.Flag(flag)) << f;
  }
}

TEST(RTFReaderProperties, HeaderAndFooterDocuments)
{
  richtext::testing::TTestDocument d;
  P p(&d.Data);
  TRVEditRVData header(nullptr), evenFooter(nullptr);
  p.SetHeader(&header, rvhftNormal);
  p.SetFooter(&evenFooter, rvhftEvenPages);
  EXPECT_EQ(p.GetHFRVData(rtf_hf_Header), &header);
  EXPECT_EQ(p.GetHFRVData(rtf_hf_FooterL), &evenFooter);
  EXPECT_EQ(p.GetHFRVData(rtf_hf_HeaderF), nullptr);
  EXPECT_EQ(p.GetHFRVData(rtf_hf_MainText), nullptr);
  const std::pair<TRVRTFHeaderFooterType, int> indexes[] = {
      {rtf_hf_Header, 2}, {rtf_hf_HeaderL, 1}, {rtf_hf_HeaderF, 0}, {rtf_hf_Footer, 5},
      {rtf_hf_FooterL, 4}, {rtf_hf_FooterF, 3}, {rtf_hf_MainText, -1},
  };
  for (const auto& [type, index] : indexes) EXPECT_EQ(P::HeaderFooterIndex(type), index) << type;
  p.SetHeader(nullptr, rvhftNormal);
  p.SetFooter(nullptr, rvhftEvenPages);
  EXPECT_EQ(P(nullptr).GetHFRVData(rtf_hf_Header), nullptr);
}

TEST(RTFReaderProperties, HyperlinkTargets)
{
  struct Case {
    const char16_t* code;
    bool percentEncoded;
    const char16_t* target;
    const char16_t* hint;
  };
  const Case cases[] = {
      {uR"( HYPERLINK "C:\\dir\\a.htm" \l "sec" \o "tip" )", false, uR"(C:\dir\a.htm#sec)", u"tip"},
      {uR"(\HYPERLINK "http://x/" \l "#top")", false, u"http://x/#top", u""},
      {uR"(hyperlink http://x/a%41b \o tip)", false, u"http://x/aAb", u"tip"},
      {uR"(HYPERLINK "http://x/a%41b")", true, u"http://x/a%41b", u""},
      {uR"(HYPERLINK "http://x/a%0Db")", false, u"http://x/a%0Db", u""},
      {u"REF bm \\h", false, u"#bm", u""},
      {u"PAGEREF _Toc1", false, u"#_Toc1", u""},
  };
  for (const Case& c : cases) {
    String target, hint;
    EXPECT_TRUE(P::ReadHyperlinkTarget(c.code, c.percentEncoded, target, hint)) << std::u16string_view(c.code).size();
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(hint, c.hint);
  }
  String target, hint;
  EXPECT_FALSE(P::ReadHyperlinkTarget(u"PAGE \\* ROMAN", false, target, hint));
  // 100,000 backslashes become 50,000 in one pass
  const String many = u"HYPERLINK \"" + String(100000, u'\\') + u"\"";
  EXPECT_TRUE(P::ReadHyperlinkTarget(many, true, target, hint));
  EXPECT_EQ(target, String(50000, u'\\'));
}
