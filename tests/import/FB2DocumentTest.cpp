/*
 * Checks how a FictionBook file becomes an HTML fragment, a separate style text, picture bytes and
 * plain text. The HTML cases go through BookHTML, which sets the picture options, loads the bytes
 * and returns the body markup; style and pictures are asked from a loaded document. The text case
 * runs through the stream converter instead. The suite starts the image units once before its
 * first test and unregisters the image converter after its last, so the tests share that global
 * state.
 */
#include <gtest/gtest.h>

#include "Common/xBase64.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htFB2Document.h"

namespace html {
namespace {

// "PNG!" and "JPEG" in Base64, as FB2 keeps its pictures.
const std::string kBook =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
    "<body><stylesheet type=\"text/css\">p {color: navy}</stylesheet><title><p>The Mill</p></title>"
    "<section><p>One <emphasis>two</emphasis></p><empty-line/><cite><p>Said</p></cite>"
    "<image l:href=\"#cover\"/><image xlink:href=\"#cover\"/><image xlink:href=\"#none\"/></section></body>"
    "<binary id=\"cover\" content-type=\"image/png\">UE5HIQ==</binary>"
    "</FictionBook>";

// Each unit is written low byte first: U+041F becomes the bytes 1F 04. The BOM is not added here;
// the caller puts U+FEFF in the text.
std::string Utf16LE(std::u16string_view text)
{
  std::string bytes;
  for (const char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

class FB2Document : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }
  static void TearDownTestSuite() { THtDocumentConverter::UnRegisterImageConverter(); }
};

String BookHTML(const std::string& bytes, bool embed = true)
{
  TFB2Document doc;
  doc.EmbedImages = embed;
  doc.ImagePrefix = u"fb2:";
  doc.LoadFromBytes(bytes);
  return doc.GetHTML();
}

TEST_F(FB2Document, ElementsBecomeTheirHTMLAndPicturesDataAddresses)
{
  // The book links its cover once through the declared prefix l: and once through xlink:, which it
  // never declares, and both must work. The data address says image/jpeg although the binary is
  // declared as image/png. A link to an unknown id leaves an img without a source.
  const String html = BookHTML(kBook);
  for (const char16_t* part :
       {u"<div class=\"docbody part\"><div class=\"title\"><p>The Mill</p></div>", u"<p>One <em>two</em></p><br/>",
        u"<blockquote type=\"cite\"><p>Said</p></blockquote>",
        u"<img src=\"data:image/jpeg;base64,UE5HIQ==\"/><img src=\"data:image/jpeg;base64,UE5HIQ==\"/><img/>"})
    EXPECT_NE(html.find(part), String::npos) << qvx::StringToUtf8(part) << "\n" << qvx::StringToUtf8(html);
  // The book's own style sheet stays out of the markup; GetStyle returns it.
  EXPECT_EQ(html.find(u"navy"), String::npos);
  EXPECT_EQ(html.find(u"binary"), String::npos);

  // Without embedding, the prefix takes the place of the "#" in the link.
  EXPECT_NE(BookHTML(kBook, false).find(u"<img src=\"fb2:cover\"/>"), String::npos);

  TFB2Document doc;
  doc.LoadFromBytes(kBook);
  // The book's rules come after the built-in ones, so at equal specificity they win.
  EXPECT_TRUE(doc.GetStyle().ends_with(u"div.title {font-size:18pt;}p {color: navy}"));
  const TBytes cover = doc.GetPictureBytes(u"cover");
  EXPECT_EQ(std::string(cover.begin(), cover.end()), "PNG!");
  EXPECT_TRUE(doc.GetPictureBytes(u"nothing").empty());
}

TEST_F(FB2Document, TheDeclaredEncodingDecodesTheBook)
{
  // In turn: a declared code page, where CF F0 E8 are three Cyrillic letters; no declaration, read
  // as UTF-8; UTF-16 known by its byte order mark, under a root of another name and with bare text
  // in the body; and a book without a body, which gives no HTML at all, not even the div.
  const struct {
    std::string Bytes;
    const char16_t* Text;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><FictionBook><body><p>\xCF\xF0\xE8</p></body></FictionBook>",
       u"<div class=\"docbody part\"><p>\u041F\u0440\u0438</p></div>"},
      {"<FictionBook><body><p>caf\xC3\xA9</p></body></FictionBook>", u"<div class=\"docbody part\"><p>caf\u00E9</p></div>"},
      {Utf16LE(u"\uFEFF<F><body>\u041F</body></F>"), u"<div class=\"docbody part\">\u041F</div>"},
      {"<FictionBook><description/></FictionBook>", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(BookHTML(c.Bytes), c.Text) << c.Bytes;
}

TEST_F(FB2Document, TextModeWritesTheBlanksOfTheTags)
{
  // The first line starts with two blanks, one for each of the opening tags b and p, and the
  // second with one for its p; the strong tag adds none. Neither the binary nor the paragraph
  // after it reaches the text.
  const std::string book = "<b><p>One <strong>two</strong></p><p>Three</p><binary id=\"x\">QUJD</binary><p>After</p></b>";
  qvx::TMemoryStream stream(book);
  const String text = OfficeDocumentClass<TFB2Document>().StreamtoText(stream, {});
  EXPECT_EQ(text, u"  One two\r\n Three\r\n");
}

}  // namespace
}  // namespace html
