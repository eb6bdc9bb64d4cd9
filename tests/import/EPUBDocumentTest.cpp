// EPUB books as one page: the package document's folder, item bodies with
// their pictures, fonts embedded as WOFF, metadata and text mode.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "import/htEPUBDocument.h"
#include "support/StoredZip.h"

namespace {

using namespace html;
using qvx::RawByteString;
using TMembers = std::vector<std::pair<std::string, std::string>>;

// The length 11 is spelled out because the header holds NUL bytes: as a plain literal it would end
// after its first four bytes and lose the JFIF mark.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + "picture";

// The metadata element carries the opf: prefix while its neighbours have none, so a book built
// here loads only if the reader accepts both spellings in one package.
std::string Opf(const std::string& manifest, const std::string& spine, const std::string& metadata = "")
{
  return "<?xml version=\"1.0\"?><package><opf:metadata>" + metadata + "</opf:metadata><manifest>" + manifest +
         "</manifest><spine>" + spine + "</spine></package>";
}

std::string Item(const std::string& id, const std::string& href, const std::string& type)
{
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>";
}

std::string Page(const std::string& body)
{
  return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" + body + "</body></html>";
}

// A book under OEBPS/ with one chapter in Text/ showing ../Images/a.jpg.
TMembers Book(const std::string& css = "")
{
  // The spine names c2 before c1, the reverse of the manifest, so a reader that follows the
  // manifest fails the order tests. The itemref "nosuch" has no manifest item and has to be passed
  // over. Creator and title each appear twice, which shows how repeated metadata is combined.
  // There is no META-INF/container.xml, so the package document has to be found without one.
  return {{"mimetype", "application/epub+zip"},
          {"OEBPS/content.opf",
           Opf(Item("c1", "Text/ch1.xhtml", "application/xhtml+xml") + Item("c2", "ch2.xhtml", "application/xhtml+xml") +
                   Item("css", "Styles/book.css", "text/css"),
               "<itemref idref=\"c2\"/><itemref idref=\"c1\"/><itemref idref=\"nosuch\"/>",
               "<dc:creator>A</dc:creator><dc:title>Old</dc:title><dc:creator>B</dc:creator><dc:title>Book</dc:title>")},
          {"OEBPS/Text/ch1.xhtml", Page("<p>First words</p><img src=\"../Images/a.jpg\"/><img src=\"gone.png\"/>")},
          {"OEBPS/ch2.xhtml", Page("<p>Opening</p>")},
          {"OEBPS/Images/a.jpg", kJpeg},
          {"OEBPS/Styles/book.css", css}};
}

// The picture options are set before the load, so they hold however early the document reads them.
// Tests that need another option, such as text mode, build their document themselves.
std::unique_ptr<TEPUBDocument> Open(const TMembers& members, bool embedImages = true)
{
  auto doc = std::make_unique<TEPUBDocument>();
  doc->EmbedImages = embedImages;
  doc->ImagePrefix = u"epub:";
  doc->LoadFromBytes(qvx::testing::StoredZip(members));
  return doc;
}

std::string Html(TEPUBDocument& doc)
{
  return qvx::StringToUtf8(doc.GetHTML());
}

TEST(EPUBDocument, TheContainerNamesThePackageDocument)
{
  const auto doc = Open({{"META-INF/container.xml",
                          "<container><rootfiles><rootfile full-path=\"content/book.opf\"/></rootfiles></container>"},
                         {"content/book.opf", Opf(Item("c", "c.xhtml", "application/xhtml+xml"), "<itemref idref=\"c\"/>")},
                         {"content/c.xhtml", Page("<p>Here</p>")}});
  // The base folder is the full-path of the rootfile up to and including its last slash:
  // "content/book.opf" gives "content/".
  EXPECT_EQ(doc->BaseFolder, u"content/");
  // The blank paragraph after the body text is added by the importer; the chapter itself has none.
  EXPECT_NE(Html(*doc).find("<p>Here</p><p>&nbsp;</p>"), std::string::npos);
  // Without a container file the package is still found, here as OEBPS/content.opf.
  EXPECT_EQ(Open(Book())->BaseFolder, u"OEBPS/");
  // No package document: empty HTML.
  EXPECT_EQ(Html(*Open({{"mimetype", "application/epub+zip"}})), "");
}

TEST(EPUBDocument, ItemsFollowTheSpineWithTheirPicturesEmbedded)
{
  const auto doc = Open(Book());
  const std::string html = Html(*doc);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // page margin style comes first, then the div of the first item.
  EXPECT_EQ(html.rfind("<style> .docbody {margin: 10px 20px}</style><div class=\"part docbody\">", 0), 0u);
  EXPECT_LT(html.find("Opening"), html.find("First words"));
  // The chapter in Text/ names ../Images/a.jpg, so a match also proves that the path was resolved
  // against the chapter's folder and not against the package's.
  EXPECT_NE(html.find("src=\"data:image/jpeg;base64," + qvx::EncodeBase64(kJpeg) + "\""), std::string::npos);
  // The picture the package lacks keeps its element, without a source.
  EXPECT_EQ(html.find("gone.png"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 6), "</div>");
  // Creators are collected, each followed by a blank, which leaves one at the end; of several
  // titles the last one wins.
  EXPECT_EQ(doc->Author, u"A B ");
  EXPECT_EQ(doc->Title, u"Book");
}

TEST(EPUBDocument, LazyPicturesAreResolvedByGetImage)
{
  const auto doc = Open(Book(), false);
  const std::string html = Html(*doc);
  EXPECT_NE(html.find("loading=\"lazy\""), std::string::npos);
  // The address is the prefix, the chapter's folder inside the package and the src as written. The
  // ".." is still in it, and the package folder OEBPS/ is not.
  EXPECT_NE(html.find("src=\"epub:Text/../Images/a.jpg\""), std::string::npos);
  // GetImage takes the address without its prefix and has to put OEBPS/ in front again:
  // OEBPS/Text/../Images/a.jpg becomes OEBPS/Images/a.jpg, which is the member's name.
  const TBytes image = doc->GetImage(u"Text/../Images/a.jpg");
  EXPECT_EQ(std::string(image.begin(), image.end()), kJpeg);
  EXPECT_TRUE(doc->GetImage(u"Text/../Images/none.jpg").empty());
  // The first two ".." take away Text and OEBPS, the third finds nothing left and is dropped, and
  // so is the ".", which leaves Images/a.jpg.
  EXPECT_EQ(ResolvePackagePath(u"OEBPS/Text/../../../Images/./a.jpg"), u"Images/a.jpg");
}

// A font file that cannot be opened gives an empty string, not an error, so the caller checks the
// size before using it. Binary mode keeps the bytes from being translated as line ends.
std::string FontFile()
{
  std::ifstream in(QVX_FIXTURES "/fonts/layout.ttf", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(EPUBDocument, FontFacesBecomeWOFFDataURLs)
{
  const std::string ttf = FontFile();
  ASSERT_GT(ttf.size(), 100u);
  // Four faces, one for each outcome: a TrueType font to convert, a WOFF to embed unchanged, a
  // member that is no font, and a member the package lacks. The plain rule at the end shows that
  // the text after the faces survives.
  TMembers book = Book("@font-face { font-family: \"T\"; src: url(\"../Fonts/t.ttf\") format('truetype'); }\n"
                       "@font-face { font-family: W; src: url(../Fonts/w.woff); }\n"
                       "@font-face { font-family: Bad; src: url(../Fonts/bad.ttf); }\n"
                       "@font-face { font-family: None; src: url(../Fonts/none.ttf); }\n"
                       "p { color: red }");
  book.push_back({"OEBPS/Fonts/t.ttf", ttf});
  book.push_back({"OEBPS/Fonts/w.woff", "wOFF-as-it-is"});
  book.push_back({"OEBPS/Fonts/bad.ttf", "not a font"});
  const std::string html = Html(*Open(book));
  const std::string prefix = "src: url(data:font/woff;base64,";
  const std::size_t first = html.find(prefix);
  ASSERT_NE(first, std::string::npos);
  // Base64 has no closing parenthesis, so the next one ends the data URL.
  const std::size_t end = html.find(')', first);
  const RawByteString woff = qvx::DecodeBase64(html.substr(first + prefix.size(), end - first - prefix.size()));
  EXPECT_EQ(woff.substr(0, 4), "wOFF");
  // These 17 characters show that the format('truetype') of the source was replaced, not kept
  // beside the new one.
  EXPECT_EQ(html.substr(end, 17), ") format('woff');");
  EXPECT_NE(html.find(prefix + qvx::EncodeBase64("wOFF-as-it-is") + ") format('woff')"), std::string::npos);
  // A font that cannot be converted or found keeps its url as the style sheet wrote it.
  EXPECT_NE(html.find("src: url(../Fonts/bad.ttf);"), std::string::npos);
  EXPECT_NE(html.find("src: url(../Fonts/none.ttf);"), std::string::npos);
  EXPECT_NE(html.find("p { color: red }"), std::string::npos);
}

TEST(EPUBDocument, AStyleTextCannotCloseTheStyleBlock)
{
  // The style sheet tries to end its own style element and start a script; the two tags must not
  // appear next to each other in the page.
  const std::string html = Html(*Open(Book("p{}</style><script>x</script>")));
  EXPECT_EQ(html.find("</style><script>"), std::string::npos);
}

TEST(EPUBDocument, TextModeWritesTheItemsTextInSpineOrder)
{
  TEPUBDocument doc;
  doc.SetTextOnly(true);
  doc.LoadFromBytes(qvx::testing::StoredZip(Book()));
  const std::string text = qvx::StringToUtf8(doc.GetText({}));
  EXPECT_EQ(text.find("<style"), std::string::npos);
  EXPECT_EQ(text.find("<div"), std::string::npos);
  // A missing text would give npos, the largest value, and the order check below would then pass,
  // so its presence is asserted first.
  ASSERT_NE(text.find("First words"), std::string::npos);
  EXPECT_LT(text.find("Opening"), text.find("First words"));
}

TEST(EPUBDocument, WithoutPicturesAnItemStillGivesOnlyItsBody)
{
  // A title with markup in it, as the item's head and its heading hold it.
  const std::string title = "Tags &lt;b&gt; &amp; more";
  TEPUBDocument doc;
  doc.Images = false;
  doc.LoadFromBytes(qvx::testing::StoredZip(
      {{"OEBPS/content.opf", Opf(Item("c", "c.xhtml", "application/xhtml+xml"), "<itemref idref=\"c\"/>",
                                 "<dc:title>" + title + "</dc:title>")},
       {"OEBPS/c.xhtml", "<?xml version=\"1.0\"?>" + Page("<h1>" + title + "</h1>")}}));
  // The heading keeps its entities as written, while the Title property below holds them decoded.
  const std::string html = Html(doc);
  EXPECT_NE(html.find("<h1>" + title + "</h1>"), std::string::npos) << html;
  // None of these is a prefix of the h1 tag, so the heading that must stay cannot trip the check.
  // The XML declaration and the whole head have to go along with the html and body tags.
  for (const char* outside : {"<?xml", "<head", "<title", "<body", "<html"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside << " in " << html;
  EXPECT_EQ(doc.Title, u"Tags <b> & more");
}

}  // namespace
