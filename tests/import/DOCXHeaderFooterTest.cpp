// DOCX header and footer references: which are written, their page
// selection and paddings, their parts' own relationships, and references
// inside header parts.
#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXHeaderFooter.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::testing::StoredZip;

// Starts with a blank because it is appended straight to an element name.
const std::string kW = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A package whose relationships name header1.xml (rId1, with its own
// relationships naming a picture) and footer1.xml (rId2); the body has two
// sections with the given references.
struct Package {
  TDOCXDocument Doc;
  // First goes into the section properties inside a paragraph, which end the first section, and
  // Last into those of the body, which describe the final one. The page margins are set for the
  // first section alone.
  explicit Package(const std::string& First, const std::string& Last, const std::string& Header = "<w:p><w:r><w:t>Head</w:t></w:r></w:p>")
  {
    // The id rPic exists in the relationships of both the document and the header, with different
    // targets, so a lookup shows which set is in use.
    Doc.LoadFromBytes(StoredZip(
        {{"word/document.xml", "<w:document" + kW + "><w:body><w:p><w:pPr><w:sectPr>" + First +
                                   "<w:pgMar w:left=\"1440\" w:right=\"720\" w:header=\"720\" w:footer=\"360\"/>"
                                   "</w:sectPr></w:pPr></w:p><w:sectPr>" + Last + "</w:sectPr></w:body></w:document>"},
         {"word/_rels/document.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Target=\"header1.xml\"/><Relationship Id=\"rId2\" "
          "Target=\"footer1.xml\"/><Relationship Id=\"rPic\" Target=\"media/body.png\"/></Relationships>"},
         {"word/header1.xml", "<w:hdr" + kW + ">" + Header + "</w:hdr>"},
         {"word/_rels/header1.xml.rels", "<Relationships><Relationship Id=\"rPic\" Target=\"media/head.png\"/>"
                                         "</Relationships>"},
         {"word/footer1.xml", "<w:ftr" + kW + "><w:p><w:r><w:t>Foot</w:t></w:r></w:p></w:ftr>"}}));
  }

  // The HTML of the references of a section (0: first).
  String Write(int Section)
  {
    TFastString out(256);
    THtXMLNode* section = Doc.Sections.at(static_cast<std::size_t>(Section));
    // Set by hand, because the loop below calls the reference nodes directly instead of letting
    // the document write itself section by section.
    Doc.CurrentSection = section;
    // The references are direct children of the section properties. The cast skips their siblings,
    // such as the margins and titlePg.
    for (int i = 0; i < section->GetCount(); ++i)
      if (auto* node = dynamic_cast<TDOCXHeaderFooterNode*>(section->GetNode(i))) node->AsHTML(out);
    return out.AsString();
  }
};

// This and the default header name the same part, so the page selection in the output is what
// tells them apart.
const std::string kFirstHeader = "<w:headerReference w:type=\"first\" r:id=\"rId1\"/>";
const std::string kDefaultHeader = "<w:headerReference w:type=\"default\" r:id=\"rId1\"/>";
const std::string kEvenFooter = "<w:footerReference w:type=\"even\" r:id=\"rId2\"/>";

TEST(DOCXHeaderFooter, FirstPageHeadersNeedTitlePage)
{
  Package p(kFirstHeader + kDefaultHeader, "");
  const String html = p.Write(0);
  // Only the default header is written, although the first-page one precedes it. Margins are in
  // twips, 15 to the pixel: 1440 gives 96 px, 720 gives 48 px, and the header distance of 720
  // gives the top padding of 48 px.
  EXPECT_EQ(html, u"<div class=\"pageheader\" id=\"rId1\" style=\"page:0;padding-left:96px;padding-right:48px;"
                  u"box-sizing:border-box;padding-top:48px;\"><div class=\"docpara \">Head</div></div>");
  Package titled(kFirstHeader + "<w:titlePg/>", "");
  EXPECT_NE(titled.Write(0).find(u"page:1;"), String::npos);
  Package off(kFirstHeader + "<w:titlePg w:val=\"false\"/>", "");
  // A titlePg of "false" counts as absent, and with no default header beside it nothing at all is
  // written.
  EXPECT_EQ(off.Write(0), u"");
}

TEST(DOCXHeaderFooter, LaterSectionsSelectPage9922)
{
  Package p(kEvenFooter, kEvenFooter);
  // A footer uses its own distance, 360 / 15 = 24 px, as bottom padding in place of the top
  // padding of a header.
  EXPECT_EQ(p.Write(0), u"<div class=\"pagefooter\" id=\"rId2\" style=\"page:even;padding-left:96px;padding-right:48px;"
                        u"box-sizing:border-box;padding-bottom:24px;\"><div class=\"docpara \">Foot</div></div>");
  // The same even-page reference gets a different page value purely because it stands in the
  // second section.
  EXPECT_NE(p.Write(1).find(u"style=\"page:9922;"), String::npos);
}

TEST(DOCXHeaderFooter, HeaderPartsUseTheirOwnRelationships)
{
  Package p(kDefaultHeader, "");
  // The reference is the first child because Package puts First ahead of the margins.
  auto* node = dynamic_cast<TDOCXHeaderFooterNode*>(p.Doc.Sections[0]->GetNode(0));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->FileName(), u"word/header1.xml");
  EXPECT_EQ(node->RelsFileName(), u"word/_rels/header1.xml.rels");
  EXPECT_EQ(node->PageType(), hfpDefault);
  TDOCXNode& content = node->LoadContent();
  // Repeated calls return the same node, so the content is loaded once. The probe added below
  // depends on this, as a fresh load would lose it.
  EXPECT_EQ(&node->LoadContent(), &content);
  // While the header writes, "rPic" is the header's picture; afterwards the
  // document's again.
  String seen;
  // A local class cannot use the function's local variables, so the probe gets a pointer to the
  // string it fills.
  struct TProbe : TDOCXNode {
    String* Seen;
    void AsHTML(TFastString&) override { Seen->append(Document()->Relations->Target(u"rPic")); }
  };
  auto probe = std::make_unique<TProbe>();
  probe->Seen = &seen;
  // The content takes ownership of the probe, which is then called along with the header's other
  // nodes.
  content.AddNode(std::move(probe));
  p.Write(0);
  EXPECT_EQ(seen, u"media/head.png");
  // The switch to the header's relationships must be undone after writing, or pictures in the body
  // would be looked up in the wrong set.
  EXPECT_EQ(p.Doc.Relations->Target(u"rPic"), u"media/body.png");
}

TEST(DOCXHeaderFooter, ReferencesInsideAHeaderWriteNothing)
{
  // The header's own section names the header again.
  Package p(kDefaultHeader, "", "<w:p><w:pPr><w:sectPr>" + kDefaultHeader + "</w:sectPr></w:pPr><w:r><w:t>Head</w:t>"
                                "</w:r></w:p><w:sectPr>" + kDefaultHeader + "</w:sectPr>");
  // If these inner references were followed, the header would load and write itself without end.
  // The output has to equal that of a header with no references.
  const String html = p.Write(0);
  EXPECT_EQ(html, u"<div class=\"pageheader\" id=\"rId1\" style=\"page:0;padding-left:96px;padding-right:48px;"
                  u"box-sizing:border-box;padding-top:48px;\"><div class=\"docpara \">Head</div></div>");
  // With no relationship of that id there is no content, but the wrapper is still written with its
  // paddings. A missing w:type counts as default, hence page:0.
  EXPECT_EQ(Package("<w:headerReference r:id=\"none\"/>", "").Write(0),
            u"<div class=\"pageheader\" id=\"none\" style=\"page:0;padding-left:96px;padding-right:48px;"
            u"box-sizing:border-box;padding-top:48px;\"></div>");
}

}  // namespace
