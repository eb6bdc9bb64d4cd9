#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "support/FixedMetricsCanvas.h"
#include "support/TempFolder.h"

namespace html {
namespace {

using qvx::testing::TFixedMetricsCanvas;

std::string SheetText(const THtDocument& document)
{
  return qvx::StringToUtf8(document.Styles.AsString());
}

// Records what the document asks for and serves a fixed text for every
// address of its table.
class SpyResolver final : public IHtUrlResolver {
public:
  explicit SpyResolver(bool scripts) : FScripts(scripts) {}

  bool Resolve(StringView Url, THtResourceKind Kind, RawByteString& Content) override
  {
    Asked.push_back({String(Url), Kind});
    for (const auto& [url, text] : Served)
      if (url == Url) {
        Content = text;
        return true;
      }
    return false;
  }
  bool ScriptsAllowed() const override { return FScripts; }
  bool ControlClassAllowed(StringView) const override { return false; }

  struct TRequest {
    String Url;
    THtResourceKind Kind;
  };
  std::vector<TRequest> Asked;
  std::vector<std::pair<String, RawByteString>> Served;

private:
  bool FScripts;
};

class RecordingScriptAdapter final : public THtScriptAdapter {
public:
  void AddScript(StringView Script, StringView Type) override
  {
    Scripts.push_back(qvx::StringToUtf8(Type) + ":" + qvx::StringToUtf8(Script));
  }
  std::vector<std::string> Scripts;
};

class AttributesTest : public ::testing::Test {
protected:
  THtDocument Document{&TFixedMetricsCanvas::Class(), false};
};

TEST_F(AttributesTest, StyleElementsLoseTheirWrappersAndOtherTypesAreIgnored)
{
  Document.Parse(u"<style><!-- p.a {color: #ff0000} --></style>"
                 u"<style>\r\n <![CDATA[ p.b {color: #0000ff} ]]> </style>"
                 u"<style type=\"TEXT/CSS\">p.c {color: #00ff00}</style>"
                 u"<style type=\"text/less\">p.d {color: #ffff00}</style>"
                 u"<p class=a>a</p><p class=b>b</p><p class=c>c</p><p class=d>d</p>",
                 heUTF16, 0);
  const std::pair<StringView, std::uint32_t> expected[] = {
      {u"a", 0xFFFF0000}, {u"b", 0xFF0000FF}, {u"c", 0xFF00FF00}, {u"d", 0xFF000000}};
  for (const auto& [cls, color] : expected) {
    auto* p = static_cast<TElement*>(Document.FindNodebyAttr(u"p", u"class", cls));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Style()->TextColor(), color) << qvx::StringToUtf8(cls);
  }
}

TEST_F(AttributesTest, LinkedStyleSheetsFollowMediaAndRel)
{
  struct Case {
    const char16_t* Link;
    TCSSMedia Media;
    bool Applied;
  };
  const Case cases[] = {
      {u"<link rel=stylesheet href=s.css>", cmScreen, true},
      {u"<link type=\"text/css\" href=s.css>", cmScreen, true},
      {u"<link rel=icon href=s.css>", cmScreen, false},
      {u"<link rel=stylesheet href=s.css media=print>", cmScreen, false},
      {u"<link rel=stylesheet href=s.css media=print>", cmPrint, true},
      {u"<link rel=stylesheet href=s.css media=ALL>", cmScreen, true},
      {u"<link rel=stylesheet href=s.css media=\"screen and (color)\">", cmPrint, true},
      {u"<link rel=\"alternate stylesheet\" type=\"text/css\" href=s.css>", cmScreen, false},
      {u"<link rel=stylesheet href=\"\">", cmScreen, false},
  };
  for (const Case& c : cases) {
    THtDocument document(&TFixedMetricsCanvas::Class(), false);
    document.Media = c.Media;
    document.OnGetUrl = [](THtDocument*, const String& url, TElement*) {
      return url == u"s.css" ? String(u"p.linked {color: red}") : String();
    };
    document.Parse(String(c.Link) + u"<p>x</p>", heUTF16, 0);
    EXPECT_EQ(SheetText(document).find("p.linked") != std::string::npos, c.Applied) << qvx::StringToUtf8(c.Link);
  }
}

TEST_F(AttributesTest, AddressesInALinkedSheetResolveAgainstTheSheet)
{
  Document.CurrentFile = u"/mail/page.html";
  Document.OnGetUrl = [](THtDocument*, const String& url, TElement*) {
    return url == u"css/a.css" ? String(u"@import \"b.css\"; p {color: red}") : String();
  };
  Document.Styles.URL = u"/mail/page.html";
  Document.Parse(u"<link rel=stylesheet href=css/a.css><p>x</p>", heUTF16, 0);
  ASSERT_FALSE(Document.Styles.Imports().empty());
  EXPECT_EQ(Document.Styles.Imports().front(), u"/mail/css/b.css");
  EXPECT_EQ(Document.Styles.URL, u"/mail/page.html");
}

TEST_F(AttributesTest, BodyLinkColourBecomesARuleOnlyWhenItIsAColour)
{
  struct Case {
    const char16_t* Value;
    const char* Rule;  // nil: no rule
  };
  const Case cases[] = {
      {u"#FF0000", "#ff0000"},
      {u" red ", "#ff0000"},
      {u"00ff00", "#00ff00"},
      {u"red} p {display: none", nullptr},
      {u"url(http://example.com/x)", nullptr},
      {u"", nullptr},
      {u"none", nullptr},
  };
  for (const Case& c : cases) {
    THtDocument document(&TFixedMetricsCanvas::Class(), false);
    document.Parse(u"<body link=\"" + String(c.Value) + u"\"><a href=x>x</a></body>", heUTF16, 0);
    const std::string sheet = SheetText(document);
    if (c.Rule) {
      EXPECT_NE(sheet.find(std::string("color: ") + c.Rule), std::string::npos) << sheet;
    } else {
      EXPECT_EQ(document.Styles.Sections().size(), 0u) << qvx::StringToUtf8(c.Value) << ": " << sheet;
    }
  }
}

TEST_F(AttributesTest, ScriptsReachTheAdapterOfTrustedDocumentsOnly)
{
  auto adapter = std::make_shared<RecordingScriptAdapter>();
  auto resolver = std::make_shared<SpyResolver>(true);
  resolver->Served = {{u"lib.js", "f()"}};
  Document.ScriptAdapter = adapter;
  Document.UrlResolver = resolver;
  Document.Parse(u"<script type=\"text/javascript\">g()</script><script src=\"lib.js\"></script><p>x</p>", heUTF16, 0);
  EXPECT_EQ(adapter->Scripts, (std::vector<std::string>{"text/javascript:g()", ":f()"}));
}

TEST_F(AttributesTest, MailDocumentsNeverFetchOrRunScripts)
{
  auto adapter = std::make_shared<RecordingScriptAdapter>();
  auto resolver = std::make_shared<SpyResolver>(false);
  resolver->Served = {{u"cid:js", "f()"}};
  Document.ScriptAdapter = adapter;
  Document.UrlResolver = resolver;
  Document.Parse(u"<script>g()</script><script src=\"cid:js\"></script><p onclick=\"form.Close\">x</p>", heUTF16, 0);
  EXPECT_TRUE(adapter->Scripts.empty());
  EXPECT_TRUE(resolver->Asked.empty());
  EXPECT_EQ(Document.GetScriptAdapter(), nullptr);
}

TEST_F(AttributesTest, MailDocumentsGetOnlyWhatTheMessageCarries)
{
  qvx::testing::TempFolder temp;
  temp.File(u"x.png", u"outside");
  auto resolver = std::make_shared<THtMailUrlResolver>(temp.Folder(u"msg"));
  resolver->AddPart(u"<img1@m>", "PNG");
  resolver->AddPart(u"<css@m>", "p.cid {color: red}");
  Document.UrlResolver = resolver;
  int hostAsked = 0;
  Document.OnGetUrl = [&hostAsked](THtDocument*, const String&, TElement*) {
    ++hostAsked;
    return String(u"p.host {color: red}");
  };
  Document.Parse(u"<link rel=stylesheet href=\"file:///etc/passwd\"><link rel=stylesheet href=\"../x.png\">"
                 u"<link rel=stylesheet href=\"http://example.com/a.css\"><link rel=stylesheet href=\"cid:css@m\">"
                 u"<p>x</p>",
                 heUTF16, 0);
  const std::string sheet = SheetText(Document);
  EXPECT_NE(sheet.find("p.cid"), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("p.host"), std::string::npos) << sheet;
  EXPECT_EQ(hostAsked, 0);
  EXPECT_EQ(Document.GetURL(u"file:///etc/passwd", nullptr, hrkImage), u"");
  EXPECT_EQ(Document.GetURL(u"../x.png", nullptr, hrkImage), u"");
  EXPECT_EQ(Document.GetURL(u"http://example.com/i.png", nullptr, hrkImage), u"");
  EXPECT_EQ(Document.GetURL(u"cid:img1@m", nullptr, hrkImage), u"PNG");
}

TEST_F(AttributesTest, XBodyAttributesBecomeTheDocuments)
{
  Document.Parse(u"<xbody class=\"outer\">x</xbody>", heUTF16, 0);
  EXPECT_EQ(Document.GetAttribute(u"class"), u"outer");
}

TEST_F(AttributesTest, AttributeTextAppliesAsOnTheTag)
{
  Document.Parse(u"<p>x</p>", heUTF16, 0);
  auto* p = static_cast<TElement*>(Document.FindNode(u"p"));
  ASSERT_NE(p, nullptr);
  p->ParseAttributesString(u"width=\"50\" class=\"k\"");
  EXPECT_EQ(p->GetAttribute(u"width"), u"50");
  EXPECT_TRUE(p->HasClass(u"k"));
  EXPECT_NE(qvx::StringToUtf8(p->VirtualSelfStyle()).find("width"), std::string::npos);
}

}  // namespace
}  // namespace html
