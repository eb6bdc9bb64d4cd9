// The document as HTML: outer and formatted HTML, the savers' four encodings,
// local copies of linked files, and the table of supported CSS properties.
#include <gtest/gtest.h>

#include <memory>

#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htTextUtils.h"
#include "html/layout/htDocument.h"
#include "html/layout/htUrlResolver.h"
#include "html/xml/htXMLNode.h"
#include "support/ElementById.h"
#include "support/FixedMetricsCanvas.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

constexpr StringView kMetaPage =
    u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
    u"<body><p title=\"\U0001F600\">caf\u00E9 \u041F\u0440\u0438\u0432\u0435\u0442</p></body></html>";

class DocumentSave : public ::testing::Test {
protected:
  THtDocument& Load(StringView Html)
  {
    Document = std::make_unique<THtDocument>(&TFixedMetricsCanvas::Class(), false);
    Document->Parse(Html, heUTF16, 0);
    return *Document;
  }
  std::string Bytes(const String& File) const { return FileToRawString(File); }
  static bool Contains(std::string_view Bytes, std::string_view Part) { return Bytes.find(Part) != Bytes.npos; }
  static std::size_t CountOf(std::string_view Bytes, std::string_view Part)
  {
    std::size_t N = 0;
    for (std::size_t At = Bytes.find(Part); At != Bytes.npos; At = Bytes.find(Part, At + 1)) ++N;
    return N;
  }

  qvx::testing::TempFolder Temp;
  std::unique_ptr<THtDocument> Document;
};

// ---- encodings ----

TEST_F(DocumentSave, ANSIEncodedWritesEveryUnitAbove127AsAReference)
{
  Load(kMetaPage).SaveToFileANSIEncoded(Temp / u"a.htm");
  const std::string B = Bytes(Temp / u"a.htm");
  EXPECT_TRUE(Contains(B, "caf&#233; &#1055;")) << B;
  EXPECT_TRUE(Contains(B, "title=\"&#55357;&#56832;\"")) << B;
  EXPECT_TRUE(Contains(B, "charset=windows-1252")) << B;
  for (const unsigned char C : B) EXPECT_LT(C, 128);
  qvx::TMemoryStream S;
  S.WriteBytes("x");
  Document->SaveToStreamANSIEncoded(S);
  EXPECT_TRUE(S.Data().starts_with("x<html><head>")) << S.Data();
}

TEST_F(DocumentSave, UnicodeAndUTF8FilesStartWithOneByteOrderMark)
{
  Load(kMetaPage).SavetoFileUnicode(Temp / u"u.htm");
  const std::string U = Bytes(Temp / u"u.htm");
  ASSERT_GE(U.size(), 4u);
  EXPECT_EQ(U.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(U.substr(2, 2), std::string("<\0", 2));
  EXPECT_NE(LoadTextFile(Temp / u"u.htm").find(u"charset=utf-16"), String::npos);
  Document->SaveToFileUTF8(Temp / u"8.htm");
  const std::string E = Bytes(Temp / u"8.htm");
  EXPECT_EQ(E.substr(0, 4), "\xEF\xBB\xBF<");
  EXPECT_TRUE(Contains(E, "charset=utf-8"));
  EXPECT_TRUE(Contains(E, qvx::StringToUtf8(u"caf\u00E9 \u041F\u0440\u0438\u0432\u0435\u0442")));
}

TEST_F(DocumentSave, ANSIWritesTheCodePageItDeclares)
{
  const THtmlEncoding Parsed = Load(kMetaPage).Encoding;
  Document->SaveToFileANSI(Temp / u"c.htm", 1251);
  const std::string B = Bytes(Temp / u"c.htm");
  EXPECT_TRUE(Contains(B, "charset=windows-1251")) << B;
  EXPECT_TRUE(Contains(B, "\xCF\xF0\xE8\xE2\xE5\xF2")) << B;  // the Cyrillic word in 1251
  EXPECT_EQ(Document->Encoding, Parsed);  // restored after the save
  EXPECT_EQ(Document->Codepage, 0);
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  const std::string Script =
      "import re,sys; b=open(sys.argv[1],'rb').read(); "
      "cs=re.search(rb'charset=([-\\w]+)', b).group(1).decode(); print(b.decode(cs).split('<p')[1])";
  const auto R = qvx::testing::RunTool("/usr/bin/python3 -c \"" + Script + "\" " +
                                       qvx::testing::Quoted(qvx::StringToUtf8(Temp / u"c.htm")));
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_TRUE(Contains(R.Output, qvx::StringToUtf8(u"caf? \u041F\u0440\u0438\u0432\u0435\u0442"))) << R.Output;
}

TEST_F(DocumentSave, StreamInANSIWritesTheDeclaredCodePage)
{
  Load(kMetaPage).Codepage = 1251;
  qvx::TMemoryStream S;
  Document->SavetoStream(S, heANSI);
  EXPECT_TRUE(Contains(S.Data(), "charset=windows-1251")) << S.Data();
  EXPECT_TRUE(Contains(S.Data(), "\xCF\xF0\xE8\xE2\xE5\xF2")) << S.Data();
  qvx::TMemoryStream U;
  Document->SavetoStream(U, heDefault);
  EXPECT_TRUE(U.Data().starts_with("\xEF\xBB\xBF<html>"));
}

TEST_F(DocumentSave, AFailedSaveRestoresTheEncodingAndRaises)
{
  const THtmlEncoding Parsed = Load(kMetaPage).Encoding;
  EXPECT_THROW(Document->SaveToFileANSI(Temp / u"missing/x.htm", 1251), qvx::EStreamError);
  EXPECT_EQ(Document->Encoding, Parsed);
  EXPECT_EQ(Document->Codepage, 0);
}

// ---- the html wrapper and formatting ----

TEST_F(DocumentSave, EverySavedPageHasOneHtmlElement)
{
  // The document stands for its html element; a fragment gets one.
  for (const StringView Html : {u"<html lang=en><body><p>x</p></body></html>", u"<p>x</p><p>y</p>", u"<p>x</p>",
                                u"<!-- c --><html><head><title>t</title></head><body>x</body></html>"}) {
    Load(Html).SaveToFileUTF8(Temp / u"d.htm");
    const std::string B = Bytes(Temp / u"d.htm");
    EXPECT_EQ(CountOf(B, "<html"), 1u) << B;
    EXPECT_TRUE(B.ends_with("</html>")) << B;
  }
  EXPECT_TRUE(Contains(Bytes(Temp / u"d.htm"), "<title>t</title>"));
}

TEST_F(DocumentSave, FormattedHTMLIndentsEachLevel)
{
  const String F = Load(u"<html><body><div><p>x</p></div></body></html>").FormattedHTML(2);
  EXPECT_NE(F.find(u"\r\n  <body>\r\n    <div>\r\n      <p>x</p>"), String::npos) << qvx::StringToUtf8(F);
}

TEST_F(DocumentSave, ProcessingInstructionsComeFirst)
{
  const String H = Load(u"<!DOCTYPE html><html><body>x</body></html>").GetOuterHTML();
  EXPECT_TRUE(H.starts_with(u"<!DOCTYPE html>\r\n<html>")) << qvx::StringToUtf8(H);
}

// ---- local copies ----

class LocalCopies : public DocumentSave {
protected:
  void SetUp() override
  {
    Load(u"<html><head><link rel=stylesheet href='/css/site.css?v=2'><link rel=stylesheet href='css/site.css'>"
         u"<link rel='alternate stylesheet' href='alt.css'></head>"
         u"<body><img id=i src='pic.png'><img id=j src='../../pic.png'><img id=k src='..'>"
         u"<img id=d src='data:image/png;base64,AAAA'><img id=t src='a&#9;b.png'><img id=l src='" +
         String(300, u'n') + u".png'></body></html>");
    Document->OnGetUrl = [](THtDocument*, const String& Url, TElement*) { return u"/* " + Url + u" */"; };
  }
  String Page() const { return Temp / u"page.htm"; }
  String Copy(StringView Name) const { return Temp / (u"page.htm.files/" + String(Name)); }
  String Attr(StringView Id, StringView Name) { return qvx::testing::ElementById(*Document, Id).GetAttribute(Name); }
  TElement& Link(int N) { return *static_cast<TElement*>(Document->XPath(u"//link")->GetNode(N)); }
};

TEST_F(LocalCopies, LinksGetLocalCopiesAndPointAtThem)
{
  Document->SavetoLocalFile(Page(), heUTF8);
  EXPECT_EQ(Bytes(Copy(u"css_site.css")), "\xEF\xBB\xBF/* /css/site.css?v=2 */");
  EXPECT_EQ(Link(0).GetAttribute(u"href"), u"page.htm.files/css_site.css");
  EXPECT_EQ(Link(2).GetAttribute(u"href"), u"alt.css");
  EXPECT_FALSE(qvx::FileExists(Copy(u"alt.css")));
  EXPECT_TRUE(Contains(Bytes(Page()), "href=\"page.htm.files/css_site.css\""));
}

TEST_F(LocalCopies, ASecondReferenceWithTheSameNameKeepsItsOwnFile)
{
  Document->SavetoLocalFile(Page(), heUTF8);
  EXPECT_EQ(Link(1).GetAttribute(u"href"), u"page.htm.files/css_site_1.css");
  EXPECT_EQ(Bytes(Copy(u"css_site_1.css")), "\xEF\xBB\xBF/* css/site.css */");
  EXPECT_EQ(Bytes(Copy(u"css_site.css")), "\xEF\xBB\xBF/* /css/site.css?v=2 */");
}

TEST_F(LocalCopies, ImagesComeFromTheHostAndStayInsideTheFolder)
{
  Document->OnGetImage = [](THtDocument*, const String& Url, TElement*) {
    const std::string U = qvx::StringToUtf8(Url);
    return TBytes(U.begin(), U.end());
  };
  Document->SavetoLocalFile(Page(), heUTF8);
  EXPECT_EQ(Attr(u"i", u"src"), u"page.htm.files/pic.png");
  EXPECT_EQ(Bytes(Copy(u"pic.png")), "pic.png");
  EXPECT_EQ(Attr(u"j", u"src"), u"page.htm.files/.._.._pic.png");
  EXPECT_EQ(Bytes(Copy(u".._.._pic.png")), "../../pic.png");
  EXPECT_EQ(Attr(u"k", u"src"), u"page.htm.files/2");
  EXPECT_EQ(Attr(u"d", u"src"), u"data:image/png;base64,AAAA");
  EXPECT_FALSE(qvx::FileExists(Temp / u"pic.png"));
  EXPECT_EQ(Attr(u"t", u"src"), u"page.htm.files/a_b.png");
  // A name the file system refuses leaves the element as it was.
  EXPECT_EQ(Attr(u"l", u"src"), String(300, u'n') + u".png");
  EXPECT_TRUE(Contains(Bytes(Page()), "src=\"page.htm.files/a_b.png\""));
}

TEST_F(LocalCopies, AMailDocumentCopiesOnlyWhatItsResolverServes)
{
  auto Resolver = std::make_shared<THtMailUrlResolver>();
  Resolver->AddAttachment(u"pic.png", "PNGDATA");
  Document->UrlResolver = Resolver;
  bool HostAsked = false;
  Document->OnGetImage = [&](THtDocument*, const String&, TElement*) {
    HostAsked = true;
    return TBytes{1};
  };
  Document->SavetoLocalFile(Page(), heUTF8);
  EXPECT_EQ(Bytes(Copy(u"pic.png")), "PNGDATA");
  EXPECT_EQ(Attr(u"j", u"src"), u"../../pic.png");
  EXPECT_EQ(Link(0).GetAttribute(u"href"), u"/css/site.css?v=2");  // the resolver serves no absolute path
  EXPECT_FALSE(HostAsked);
}

// ---- supported CSS properties ----

TEST(SupportedCSSProperties, IsXMLWithRowsSortedByName)
{
  const std::unique_ptr<THtXMLNode> X = THtXMLNode::Create(THtDocument::SupportedCSSProperties());
  THtXMLNode* Body = X->NodebyName(u"tbody");
  ASSERT_NE(Body, nullptr);
  ASSERT_GT(Body->GetCount(), 100);
  for (int i = 1; i < Body->GetCount(); ++i)
    EXPECT_LT(Body->GetNode(i - 1)->GetAttribute(u"name"), Body->GetNode(i)->GetAttribute(u"name"));
  THtXMLNode* Color = Body->NodebyAttr(u"name", u"color");
  ASSERT_NE(Color, nullptr);
  EXPECT_EQ(Color->GetNode(1)->TextContent(), u"color");
  EXPECT_EQ(Color->GetNode(2)->TextContent(), u"yes");
  EXPECT_EQ(Color->GetNode(0)->NodebyName(u"a")->GetAttribute(u"href"),
            u"https://developer.mozilla.org/en-US/docs/Web/CSS/color");
  THtXMLNode* Display = Body->NodebyAttr(u"name", u"display");
  ASSERT_NE(Display, nullptr);
  EXPECT_NE(Display->GetNode(3)->TextContent().find(u"InlineBlock "), String::npos);
}

}  // namespace
}  // namespace html
