// TIFF attachments as one picture per page: the img elements with embedded or
// prefixed sources, the pages served by index, the images switch, unreadable
// files, and the page bound against files with hostile page counts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htImporterUnits.h"
#include "import/htTiffImage.h"
#include "support/MiniTiff.h"

namespace html {
namespace {

using qvx::RawByteString;

constexpr char kStyle[] = "body {text-align: center;} .tiffimage {max-width: 95%; max-height: 95%; display: inline-block} ";

RawByteString ThreePages()
{
  std::ifstream f(QVX_FIXTURES "/image/tiffpages/three-pages.tif", std::ios::binary);
  return RawByteString(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One-pixel grey pages chained Count times.
RawByteString TinyPages(std::size_t Count)
{
  imaging::testing::TMiniTiff page;
  page.Width = page.Height = 1;
  page.Strip = {0x80};
  const TBytes t = imaging::testing::WriteMiniTiffPages(std::vector<imaging::testing::TMiniTiff>(Count, page));
  return RawByteString(t.begin(), t.end());
}

std::string Html(THtTiffImage& Doc) { return qvx::StringToUtf8(Doc.GetHTML()); }

std::size_t Count(const std::string& text, const std::string& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TiffImage : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitImageUnits(); }

  // The pages as the image service decodes them on its own.
  static std::vector<TBytes> ServicePages(const RawByteString& File)
  {
    qvx::TMemoryStream stream{File};
    std::vector<TBytes> pages;
    EXPECT_TRUE(THtDocumentConverter::ImageConverter()->DecodeTiff(stream, pages, 1000));
    return pages;
  }
};

TEST_F(TiffImage, EachPageIsAnEmbeddedPNGOnALineOfItsOwn)
{
  const std::vector<TBytes> pages = ServicePages(ThreePages());
  ASSERT_EQ(pages.size(), 3u);
  std::string expected;
  for (const TBytes& page : pages) {
    ASSERT_GT(page.size(), 8u);
    EXPECT_EQ(std::string(page.begin() + 1, page.begin() + 4), "PNG");
    expected += "<img class=\"tiffimage\" src=\"data:image/png;base64," +
                qvx::EncodeBase64(std::string_view(reinterpret_cast<const char*>(page.data()), page.size())) +
                "\"/>\r\n";
  }
  THtTiffImage doc;
  doc.LoadFromBytes(ThreePages());
  EXPECT_EQ(Html(doc), expected);
  EXPECT_EQ(doc.Pages, pages);
  // Both rows reach the importer through the registry, style sheet first.
  InitImporterUnits();
  for (const char16_t* format : {u"TIFF", u"TIF"}) {
    const auto converter = THtDocumentConverter::GetConverter(format);
    ASSERT_NE(converter, nullptr);
    qvx::TMemoryStream stream{ThreePages()};
    EXPECT_EQ(qvx::StringToUtf8(converter->StreamtoHTML(stream)), std::string("<style>") + kStyle + "</style>" + expected);
  }
}

TEST_F(TiffImage, WithoutEmbeddingTheSourcesArePrefixedIndexesThatServeThePages)
{
  THtTiffImage doc;
  doc.EmbedImages = false;
  doc.ImagePrefix = u"tiff:";
  doc.LoadFromBytes(ThreePages());
  EXPECT_EQ(Html(doc), "<img class=\"tiffimage\" src=\"tiff:0\"/>\r\n<img class=\"tiffimage\" src=\"tiff:1\"/>\r\n"
                       "<img class=\"tiffimage\" src=\"tiff:2\"/>\r\n");
  EXPECT_EQ(doc.GetImage(u"1"), ServicePages(ThreePages())[1]);
  for (const char16_t* name : {u"3", u"-1", u"x", u""}) EXPECT_TRUE(doc.GetImage(name).empty()) << qvx::StringToUtf8(name);
}

TEST_F(TiffImage, WithImagesOffNothingIsWrittenButTheStyleSheetIsAnswered)
{
  THtTiffImage doc;
  doc.Images = false;
  doc.LoadFromBytes(ThreePages());
  EXPECT_EQ(Html(doc), "");
  EXPECT_TRUE(doc.Pages.empty());
  EXPECT_EQ(qvx::StringToUtf8(doc.GetStyle()), kStyle);
}

TEST_F(TiffImage, AStreamTheServiceCannotDecodeRaises)
{
  const RawByteString cut = ThreePages().substr(0, 300);
  for (const RawByteString& data : {RawByteString("II*\0garbage", 11), cut, RawByteString()}) {
    THtTiffImage doc;
    try {
      doc.LoadFromBytes(data);
      ADD_FAILURE() << "no exception for " << data.size() << " bytes";
    } catch (const EHtOfficeException& e) {
      EXPECT_STREQ(e.what(), "TIFF file cannot be read");
    }
    EXPECT_EQ(Html(doc), "");
  }
}

// The page count comes from the directory chain, which the file's size bounds
// (a chain looping back is walked once); pages past the part limit or the
// importer's bound are not decoded.
TEST_F(TiffImage, HostilePageCountsAreBounded)
{
  const struct {
    RawByteString File;
    std::int32_t PageLimit;
    std::size_t Pages;
  } cases[] = {
      {TinyPages(THtTiffImage::kMaxPages + 5), 2147483647, static_cast<std::size_t>(THtTiffImage::kMaxPages)},
      {TinyPages(3), 2, 2},
      {TinyPages(3), 0, 1},
      {[] {
         RawByteString looped = TinyPages(2);
         // The second directory's next offset (its last four bytes before the strip) points to the first.
         const std::size_t second = looped.size() - 2 - 4;
         looped.replace(second, 4, RawByteString("\x08\0\0\0", 4));
         return looped;
       }(),
       2147483647, 2},
  };
  for (const auto& c : cases) {
    THtTiffImage doc;
    doc.PageLimit = c.PageLimit;
    doc.EmbedImages = false;
    doc.LoadFromBytes(c.File);
    EXPECT_EQ(doc.Pages.size(), c.Pages) << c.PageLimit;
    EXPECT_EQ(Count(Html(doc), "<img "), c.Pages);
  }
}

}  // namespace
}  // namespace html
