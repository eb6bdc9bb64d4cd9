#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "DocumentCheck.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/iePDFWrite.h"

namespace imaging {
namespace {

using namespace imaging::testing;
using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

// The text of object N, found through the cross-reference table.
std::string ObjectText(const std::string& Pdf, int N)
{
  const std::size_t start = Pdf.rfind("startxref\n");
  if (start == std::string::npos) return {};
  const std::size_t xref = std::stoul(Pdf.substr(start + 10));
  const std::size_t entries = Pdf.find("0000000000 65535 f \n", xref) + 20;
  const std::size_t offset = std::stoul(Pdf.substr(entries + 20 * static_cast<std::size_t>(N - 1), 10));
  const std::size_t end = Pdf.find("\nendobj\n", offset);
  return end == std::string::npos ? std::string() : Pdf.substr(offset, end - offset);
}

bool Holds(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// The value pdfinfo prints for Key, up to the end of its line.
std::string InfoField(const std::string& Output, const std::string& Key)
{
  const std::size_t key = Output.find(Key + ":");
  if (key == std::string::npos) return {};
  const std::size_t at = Output.find_first_not_of(' ', key + Key.size() + 1);
  return Output.substr(at, Output.find('\n', at) - at);
}

// The pixels of a page rendered at 72 dpi that differ from the picture drawn
// 1:1 at its top left on white, leaving out the pixels next to an edge, which
// poppler widens by a pixel.
int PixelsOffEdges(TPnm Page, TIEBitmap& Picture)
{
  if (Page.Width < Picture.Width() || Page.Height < Picture.Height()) return -1;
  const auto expected = [&](int x, int y) {
    return x < Picture.Width() && y < Picture.Height() && !Picture.GetPixel1g(x, y) ? 0 : 255;
  };
  int off = 0;
  for (int y = 0; y < Page.Height; ++y)
    for (int x = 0; x < Page.Width; ++x) {
      const int want = expected(x, y);
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          edge = edge || (x + dx >= 0 && y + dy >= 0 && expected(x + dx, y + dy) != want);
      const int got = Page.Samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(Page.Width) + x];
      off += !edge && std::abs(got - want) > 64;
    }
  return off;
}

bool HavePoppler()
{
  return HaveTool("/usr/bin/pdfimages") && HaveTool("/usr/bin/pdftoppm") && HaveTool("/usr/bin/pdfinfo");
}

class ImagingPDFWrite : public TDocumentTest {
protected:
  // Writes the picture as a PDF file of the test's folder; answers its bytes.
  std::string WriteFile(TIEBitmap& Bitmap, const std::string& Name = "out.pdf")
  {
    const TWriteResult result = WriteWith(FindFileFormatByExtension(u"pdf")->WriteFunction, Bitmap, FParams);
    EXPECT_FALSE(result.Aborting);
    SaveBytes(result.Bytes, PathOf(Name.c_str()));
    return result.Bytes;
  }
  void ExpectQpdfClean(const std::string& Name = "out.pdf")
  {
    QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf"), "qpdf");
    const auto check = RunTool("qpdf --check " + Quoted(PathOf(Name.c_str())) + " 2>&1");
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
  }
  // The one image pdfimages takes out of the file, as samples.
  TPnm ExtractedImage()
  {
    const auto run = RunTool("cd " + Quoted(FFolder) + " && pdfimages out.pdf img && ls img-000.*");
    if (run.ExitCode != 0) return {};
    return ReadPnm(PathOf(run.Output.substr(0, run.Output.find('\n')).c_str()));
  }

  TIOParams FParams;
};

TEST_F(ImagingPDFWrite, OneBitPageWithDefaultsHasItsSevenObjectsInOrder)
{
  TIEBitmap bitmap;
  Stripes(bitmap, 595, 421);
  const std::string pdf = WriteFile(bitmap);

  EXPECT_EQ(ObjectText(pdf, 1), "1 0 obj\n<< /Type /Catalog\n/Pages 6 0 R\n>>");
  EXPECT_EQ(ObjectText(pdf, 2), "2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm1 3 0 R\n>>\n>>");
  const std::string image = ObjectText(pdf, 3);
  EXPECT_TRUE(Holds(image, "3 0 obj\n<< /Type /XObject\n/Subtype /Image\n/Length ")) << image.substr(0, 200);
  EXPECT_TRUE(Holds(image, "\n/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 595\n/Rows 421\n"
                           "/EndOfLine false\n/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>\n"
                           "/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 595\n/Height 421\n>>\nstream\n"));
  EXPECT_TRUE(Holds(ObjectText(pdf, 4), "stream\nq\n595 0 0 421 0 421 cm\n/lm1 Do\nQ\nendstream"));
  EXPECT_EQ(ObjectText(pdf, 5),
            "5 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n/Contents 4 0 R\n/Parent 6 0 R\n>>");
  EXPECT_EQ(ObjectText(pdf, 6), "6 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>");
  const std::string info = ObjectText(pdf, 7);
  EXPECT_EQ(info.substr(0, 28), "7 0 obj\n<< /CreationDate (D:");
  EXPECT_EQ(CountOf(info, "\n/"), 0) << info;
  EXPECT_TRUE(Holds(pdf, "trailer\n<< /Size 8\n/Root 1 0 R\n/Info 7 0 R\n>>\n"));

  ExpectQpdfClean();
  QVX_NEED_TOOL(HavePoppler(), "poppler-utils");
  const auto list = RunTool("pdfimages -list " + Quoted(PathOf("out.pdf")));
  EXPECT_EQ(CountOf(list.Output, " image "), 1) << list.Output;
  EXPECT_TRUE(Holds(list.Output, "gray    1   1  ccitt")) << list.Output;
  const TPnm extracted = ExtractedImage();
  EXPECT_EQ(extracted.Samples, Samples(bitmap));
  // Drawn 1:1 at the top left; the rest of the page stays white.
  ASSERT_EQ(RunTool("cd " + Quoted(FFolder) + " && pdftoppm -r 72 -gray -singlefile out.pdf page").ExitCode, 0);
  EXPECT_EQ(PixelsOffEdges(ReadPnm(PathOf("page.pgm")), bitmap), 0);
}

struct TCompressionCase {
  bool OneBit;
  TIOPDFCompression Compression;
  const char* Filter;  // the image dictionary's text after /Length n, up to /ColorSpace
  const char* ColorSpace;
  TIOPDFCompression After;
};

TEST_F(ImagingPDFWrite, EveryCompressionGivesItsFilterAndThePixelsBack)
{
  const char* ccittG3 = "/Filter /CCITTFaxDecode\n/DecodeParms << /K 1\n";
  const TCompressionCase cases[] = {
      {false, ioPDF_G4FAX, "", "/DeviceRGB\n/BitsPerComponent 8", ioPDF_G4FAX},
      {false, ioPDF_UNCOMPRESSED, "", "/DeviceRGB\n/BitsPerComponent 8", ioPDF_UNCOMPRESSED},
      {false, ioPDF_RLE, "", "/DeviceRGB\n/BitsPerComponent 8", ioPDF_RLE},
      {false, ioPDF_LZW, "/Filter /LZWDecode\n", "/DeviceRGB\n/BitsPerComponent 8", ioPDF_LZW},
      {false, ioPDF_JPEG, "/Filter /DCTDecode\n", "/DeviceRGB\n/BitsPerComponent 8", ioPDF_JPEG},
      {true, ioPDF_UNCOMPRESSED, "", "/DeviceGray\n/BitsPerComponent 1", ioPDF_UNCOMPRESSED},
      {true, ioPDF_RLE, "/Filter [/RunLengthDecode ]\n", "/DeviceGray\n/BitsPerComponent 1", ioPDF_RLE},
      {true, ioPDF_G4FAX, "/Filter /CCITTFaxDecode\n/DecodeParms << /K -1\n", "/DeviceGray\n/BitsPerComponent 1",
       ioPDF_G4FAX},
      {true, ioPDF_G3FAX2D, ccittG3, "/DeviceGray\n/BitsPerComponent 1", ioPDF_G3FAX2D},
      {true, ioPDF_LZW, "/Filter /LZWDecode\n", "/DeviceGray\n/BitsPerComponent 1", ioPDF_LZW},
      {true, ioPDF_JPEG, ccittG3, "/DeviceGray\n/BitsPerComponent 1", ioPDF_G3FAX2D},
  };
  for (const TCompressionCase& c : cases) {
    SCOPED_TRACE(std::string(c.OneBit ? "1-bit " : "colour ") + std::to_string(c.Compression));
    TIEBitmap bitmap;
    if (c.OneBit)
      Stripes(bitmap, 203, 67);
    else
      Colours(bitmap, 150, 61);
    FParams.PDF_Compression = c.Compression;
    const std::string pdf = WriteFile(bitmap);
    EXPECT_EQ(FParams.PDF_Compression, c.After);
    const std::string image = ObjectText(pdf, 3);
    const std::size_t length = image.find("/Length ");
    ASSERT_NE(length, std::string::npos);
    const std::size_t afterLength = image.find('\n', length) + 1;
    EXPECT_EQ(image.substr(afterLength, std::strlen(c.Filter)), c.Filter);
    EXPECT_TRUE(Holds(image, std::string("/ColorSpace ") + c.ColorSpace + "\n/Width ")) << image.substr(0, 300);
    ExpectQpdfClean();
    QVX_NEED_TOOL(HavePoppler(), "poppler-utils");
    const TPnm extracted = ExtractedImage();
    ASSERT_EQ(extracted.Width, bitmap.Width());
    if (c.Compression == ioPDF_JPEG && !c.OneBit) {
      const std::vector<int> ours = Samples(bitmap);
      long total = 0;
      for (std::size_t i = 0; i < ours.size(); ++i) total += std::abs(ours[i] - extracted.Samples[i]);
      EXPECT_LT(static_cast<double>(total) / static_cast<double>(ours.size()), 3.0);
    } else {
      EXPECT_EQ(extracted.Samples, Samples(bitmap));
    }
  }
}

// A JPEG asked for in gray is a gray image of 8 bits.
TEST_F(ImagingPDFWrite, AGrayJPEGIsADeviceGrayImage)
{
  TIEBitmap bitmap;
  Colours(bitmap, 64, 32);
  FParams.PDF_Compression = ioPDF_JPEG;
  FParams.JPEG_ColorSpace = ioJPEG_GRAYLEV;
  const std::string image = ObjectText(WriteFile(bitmap), 3);
  EXPECT_TRUE(Holds(image, "/Filter /DCTDecode\n/ColorSpace /DeviceGray\n/BitsPerComponent 8\n"))
      << image.substr(0, 200);
  ExpectQpdfClean();
  QVX_NEED_TOOL(HavePoppler(), "poppler-utils");
  const auto list = RunTool("pdfimages -list " + Quoted(PathOf("out.pdf")));
  EXPECT_TRUE(Holds(list.Output, "gray    1   8  jpeg")) << list.Output;
}

struct TFitCase {
  int Width, Height, PaperWidth;
  const char* Content;
  const char* MediaBox;
};

TEST_F(ImagingPDFWrite, ThePictureIsFittedAtTheTopLeftOrMakesThePage)
{
  const TFitCase cases[] = {
      {1000, 500, 595, "q\n595 0 0 297 0 545 cm\n/lm1 Do\nQ", "/MediaBox [0 0 595 842 ]"},
      {100, 1684, 595, "q\n50 0 0 842 0 0 cm\n/lm1 Do\nQ", "/MediaBox [0 0 595 842 ]"},
      {30, 20, 0, "q\n30 0 0 20 0 0 cm\n/lm1 Do\nQ", "/MediaBox [0 0 30 20 ]"},
  };
  for (const TFitCase& c : cases) {
    TIEBitmap bitmap;
    Stripes(bitmap, c.Width, c.Height);
    FParams.PDF_PaperWidth = c.PaperWidth;
    const std::string pdf = WriteFile(bitmap);
    EXPECT_TRUE(Holds(ObjectText(pdf, 4), std::string("stream\n") + c.Content + "\nendstream")) << c.Width;
    EXPECT_TRUE(Holds(ObjectText(pdf, 5), c.MediaBox)) << c.Width;
  }
}

TEST_F(ImagingPDFWrite, HostileTitlesStayInsideTheirString)
{
  const char* titles[] = {"Report (final) (v2", "a)b", "back\\slash", "%%EOF", "line\nbreak\rand\\n"};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    TIEBitmap bitmap;
    Stripes(bitmap, 40, 30);
    FParams.PDF_Title = title;
    FParams.PDF_Author = "A. Author";
    const std::string pdf = WriteFile(bitmap);
    EXPECT_TRUE(Holds(ObjectText(pdf, 7), "<< /Title (")) << ObjectText(pdf, 7);
    ExpectQpdfClean();
    QVX_NEED_TOOL(HavePoppler(), "poppler-utils");
    const auto info = RunTool("pdfinfo " + Quoted(PathOf("out.pdf")));
    ASSERT_EQ(info.ExitCode, 0);
    const std::size_t at = info.Output.find_first_not_of(' ', info.Output.find("Title:") + 6);
    EXPECT_EQ(info.Output.substr(at, std::strlen(title) + 1), std::string(title) + "\n") << info.Output;
    EXPECT_EQ(InfoField(info.Output, "Author"), "A. Author") << info.Output;
    EXPECT_EQ(InfoField(info.Output, "Pages"), "1") << info.Output;
  }
}

TEST_F(ImagingPDFWrite, APictureAboveTheCanvasLimitIsRefusedBeforeCoding)
{
  // 32768 x 8193 pixels: one row past 2^28.
  std::vector<std::uint8_t> pixels(32768 / 8 * 8193, 0xFF);
  TIEBitmap bitmap;
  bitmap.EncapsulateMemory(pixels.data(), 32768, 8193, ie1g, true, ieboTOPLEFT);
  ASSERT_EQ(bitmap.Height(), 8193);
  bool aborting = false;
  int reports = 0;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  rec.fOnProgress = [&](void*, int) { ++reports; };
  qvx::TMemoryStream stream;
  PDFWriteImage(stream, bitmap, FParams, rec);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(reports, 0) << "no row was coded";
  EXPECT_EQ(stream.Size(), 0) << "a refused document is not written";
}

TEST_F(ImagingPDFWrite, OutputThatTakesFewerBytesIsNotClosedAsWhole)
{
  TIEBitmap bitmap;
  Stripes(bitmap, 300, 200);
  for (const std::size_t room : {std::size_t{10}, std::size_t{600}, std::size_t{1500}}) {
    TShortStream stream(room);
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    PDFWriteImage(stream, bitmap, FParams, rec);
    EXPECT_TRUE(aborting) << room;
    EXPECT_LE(stream.Size(), static_cast<std::int64_t>(room));
    EXPECT_FALSE(Holds(stream.Data(), "%%EOF")) << room;
  }
}

int FilesIn(const std::string& Folder)
{
  int count = 0;
  if (DIR* dir = opendir(Folder.c_str())) {
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// Fifty A4 pages at 300 dpi: each page's data leave memory as it is added,
// its temporary file goes at close, and the document is sound.
TEST_F(ImagingPDFWrite, FiftyPagesKeepOnePagesDataInMemory)
{
  TIEBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(2480, 3508, ie1g));
  const std::string temp = qvx::StringToUtf8(qvx::GetTempFolder());
  const int filesBefore = FilesIn(temp);
  std::unique_ptr<TPDFDocument> doc = PDFCreate(FParams);
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  for (int k = 0; k < 50; ++k) {
    for (int y = 0; y < bitmap.Height(); ++y) std::memset(bitmap.ScanLine(y), 0xFF, 310);
    for (int y = 100 + k * 50; y < 300 + k * 50; ++y) std::memset(bitmap.ScanLine(y) + 10 + k, 0, 40);
    PDFAddImagePage(*doc, bitmap, FParams, rec);
    ASSERT_FALSE(aborting);
    for (const TIEPDFStreamObject* image : doc->images) {
      EXPECT_TRUE(image->Cached());
      EXPECT_TRUE(image->data.empty());
    }
  }
  EXPECT_EQ(FilesIn(temp), filesBefore + 50);
  EXPECT_EQ(doc->images.back()->Index, 150);
  EXPECT_EQ(doc->pages.back()->Index, 152);
  qvx::TFileStream file(qvx::Utf8ToString(PathOf("out.pdf")), qvx::fmCreate);
  PDFClose(doc, file, FParams, rec);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(FilesIn(temp), filesBefore) << "the temporary files are gone";
  ExpectQpdfClean();
  QVX_NEED_TOOL(HavePoppler(), "poppler-utils");
  EXPECT_EQ(InfoField(RunTool("pdfinfo " + Quoted(PathOf("out.pdf"))).Output, "Pages"), "50");
}

}  // namespace
}  // namespace imaging
