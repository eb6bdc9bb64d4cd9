// The zip packer of DOCX packages and the unpacker over the program's ZIP reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/RVDocX.h"
#include "richtext/RVZip.h"
#include "support/ToolRun.h"

using namespace richtext;

namespace {

std::uint32_t U32(const std::string& Bytes, std::size_t At)
{
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(Bytes[At + static_cast<std::size_t>(i)]);
  return v;
}

std::string Pack(const std::vector<std::pair<std::string, std::string>>& Files)
{
  qvx::TMemoryStream out;
  TRVZipPacker zip;
  zip.CreateZipInStream(out);
  for (const auto& [name, data] : Files) EXPECT_TRUE(zip.Add(name, data.data(), data.size()));
  EXPECT_TRUE(zip.Close());
  return out.Data();
}

// A stream that refuses every write.
class TBrokenStream : public qvx::TMemoryStream {
public:
  std::size_t Write(const void*, std::size_t) override { throw std::runtime_error("disk full"); }
};

TEST(ZipPacker, EmptyEntryHasCrcZeroAndTheHeadersAgree)
{
  const std::string zip = Pack({{"empty.txt", ""}});
  ASSERT_GE(zip.size(), 30u + 9 + 2 + 46 + 9 + 22);
  EXPECT_EQ(U32(zip, 0), 0x04034B50u);
  EXPECT_EQ(zip.substr(4, 6), std::string("\x14\0\0\0\x08\0", 6));
  EXPECT_EQ(U32(zip, 14), 0u);  // CRC-32
  EXPECT_EQ(U32(zip, 22), 0u);  // uncompressed size
  const std::uint32_t compressed = U32(zip, 18);
  EXPECT_EQ(compressed, 2u);  // raw deflate of nothing: 03 00
  EXPECT_EQ(zip.substr(30, 9), "empty.txt");
  const std::size_t central = 30 + 9 + compressed;
  EXPECT_EQ(U32(zip, central), 0x02014B50u);
  EXPECT_EQ(zip.substr(central + 6, 26), zip.substr(4, 26));
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(U32(zip, end), 0x06054B50u);
  EXPECT_EQ(U32(zip, end + 12), 46u + 9);
  EXPECT_EQ(U32(zip, end + 16), central);
}

TEST(ZipPacker, UnpackerReadsWhatThePackerWrote)
{
  const std::string big(100000, 'x');
  qvx::TMemoryStream in{Pack({{"word/document.xml", "<w:document/>"}, {"word/media/img1.png", big}})};
  TRVZipUnpacker zip;
  ASSERT_TRUE(zip.OpenZipStream(in));
  ASSERT_EQ(zip.FileCount(), 2);
  EXPECT_EQ(zip.FileNames(0), u"word/document.xml");
  EXPECT_EQ(zip.FileNames(-1), u"");
  EXPECT_EQ(zip.FileNames(2), u"");
  EXPECT_TRUE(zip.FileExists(u"WORD/Document.XML"));
  EXPECT_FALSE(zip.FileExists(u"word\\document.xml"));
  auto media = zip.ExtractFile(u"word/media/IMG1.png");
  ASSERT_TRUE(media);
  EXPECT_EQ(media->Data(), big);
  ASSERT_TRUE(zip.ExtractFileByIndex(0));
  EXPECT_EQ(zip.ExtractFileByIndex(0)->Data(), "<w:document/>");
  EXPECT_FALSE(zip.ExtractFileByIndex(5));
  EXPECT_FALSE(zip.ExtractFile(u"missing"));
  qvx::TMemoryStream junk{std::string("no archive")};
  EXPECT_FALSE(zip.OpenZipStream(junk));
  EXPECT_EQ(zip.FileCount(), 0);
}

TEST(ZipPacker, AFailedAddFailsTheArchive)
{
  TBrokenStream broken;
  TRVZipPacker zip;
  zip.CreateZipInStream(broken);
  EXPECT_FALSE(zip.Add("a", "x", 1));
  EXPECT_TRUE(zip.Failed());
  EXPECT_FALSE(zip.Add("b", "y", 1));
  EXPECT_FALSE(zip.Close());
  EXPECT_FALSE(TRVZipPacker().Close());
}

using ZipPackerFiles = qvx::testing::TTempFolderTest;

TEST_F(ZipPackerFiles, PythonFindsNoErrorAndAFailedFileIsDeleted)
{
  const std::string path = PathOf("package.zip");
  {
    TRVZipPacker zip;
    ASSERT_TRUE(zip.CreateZipFile(qvx::Utf8ToString(path)));
    const std::string text = "<?xml version=\"1.0\"?><a>" + std::string(5000, 'b') + "</a>";
    EXPECT_TRUE(zip.Add("[Content_Types].xml", text.data(), text.size()));
    EXPECT_TRUE(zip.Add("empty", "", 0));
    EXPECT_TRUE(zip.Close());
  }
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  const auto check = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "print(z.testzip(), len(z.read(\"[Content_Types].xml\")), z.namelist())' " +
      qvx::testing::Quoted(path));
  EXPECT_EQ(check.ExitCode, 0);
  EXPECT_EQ(check.Output, "None 5028 ['[Content_Types].xml', 'empty']\n");
  TRVZipPacker failing;
  EXPECT_FALSE(failing.CreateZipFile(qvx::Utf8ToString(PathOf("none/x.zip"))));
  ASSERT_TRUE(failing.CreateZipFile(qvx::Utf8ToString(path)));
  EXPECT_FALSE(failing.Add(std::string(70000, 'n'), "", 0));  // a name no header can state
  EXPECT_FALSE(failing.Close());
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

std::string PngBytes(int W, int H)
{
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (int v : {W, H})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift & 0xFF));
  return bytes + std::string("\x08\x02\0\0\0", 5) + std::string(20, '\0');
}

TEST(DocXSavingData, ImageListPicturesAreStoredOncePerListAndRelatedPerPart)
{
  qvx::TMemoryStream out;
  TRVZipPacker zip;
  zip.CreateZipInStream(out);
  TRVDocXSavingData saving(zip);
  TRVImageList list;
  list.Images = {*LoadGraphicFromData(PngBytes(4, 4)), *LoadGraphicFromData(PngBytes(8, 8))};
  std::string name, rel;
  saving.AddImageListImage(&list, 1, name, rel);
  EXPECT_EQ(name, "bullet0_1.png");
  EXPECT_EQ(rel, "prId0_1");
  saving.CurPart = rvdocxpHeader;
  saving.AddImageListImage(&list, 1, name, rel);
  EXPECT_EQ(name, "bullet0_1.png");
  saving.AddImageListImage(&list, 2, name, rel);
  EXPECT_EQ(name, "");
  EXPECT_EQ(rel, "");
  saving.AddImageListImage(nullptr, 0, name, rel);
  EXPECT_EQ(name, "");
  EXPECT_TRUE(saving.HasPng);
  EXPECT_TRUE(saving.HasImageListImagesFor(rvdocxpMain));
  EXPECT_TRUE(saving.HasImageListImagesFor(rvdocxpHeader));
  EXPECT_FALSE(saving.HasImageListImagesFor(rvdocxpFooter));
  saving.GetCatalogs(rvdocxpMain).Images.push_back("img1.png");
  EXPECT_FALSE(saving.CurCatalog().Images.size());
  EXPECT_TRUE(saving.GetCatalogs(rvdocxpHeader).IsEmpty());
  ASSERT_TRUE(zip.Close());
  qvx::TMemoryStream in{out.Data()};
  TRVZipUnpacker unzip;
  ASSERT_TRUE(unzip.OpenZipStream(in));
  ASSERT_EQ(unzip.FileCount(), 1);  // stored once for both parts
  EXPECT_EQ(unzip.FileNames(0), u"word/media/bullet0_1.png");
  EXPECT_EQ(unzip.ExtractFileByIndex(0)->Data(), list.Images[1].Bytes);
}

TEST(DocXSavingData, ARefusedPictureRaises)
{
  TRVZipPacker zip;  // no stream: every add is refused
  TRVDocXSavingData saving(zip);
  TRVGraphic picture = *LoadGraphicFromData(PngBytes(1, 1));
  EXPECT_THROW(saving.AddGraphic(picture, "img1.png"), EVuzuDedeError);
}

}  // namespace
