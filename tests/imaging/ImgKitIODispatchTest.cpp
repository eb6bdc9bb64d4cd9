/*
 * Checks the load/save object by writing small pictures into a temporary folder and reading them
 * back. Inputs are painted bitmaps or hand-built headers, so the expected widths and bytes can be
 * worked out from the code here. A load or save reports through its result, the Aborting() flag
 * and the format and resolution held in OwnParams(). One object may be used for several calls, so
 * some tests reuse it to see that the flag and the format follow the latest call, while others
 * take a fresh object so that values can come only from the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/xByteOrder.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieDib.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieUnits.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using qvx::testing::HaveTool;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string FileBytes(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A memory stream carries no file name, so the answer rests on the content alone.
int FormatOfBytes(const std::string& Bytes)
{
  qvx::TMemoryStream data(Bytes);
  return FindStreamFormat(data);
}

// A 16 x 16 RGB Photoshop file of version 1, its pixels uncompressed.
std::string PsdBytes()
{
  // The explicit lengths matter: built from a plain literal, the string would end at the first
  // zero byte. Signature and version take 6 bytes, followed by 6 reserved zeros.
  std::string psd = std::string("8BPS\0\x01", 6) + std::string(6, '\0');
  psd += std::string("\0\x03\0\0\0\x10\0\0\0\x10\0\x08\0\x03", 14);  // channels, height, width, depth, mode
  // Three 4-byte lengths of zero, so these sections are present but empty.
  psd += std::string(12, '\0');                                      // colour data, resources, layers
  psd += std::string(2, '\0');                                       // raw pixel data follows
  return psd + std::string(16 * 16 * 3, '\x7F');
}

// A Canon CR2 as far as its header goes: a little-endian TIFF with "CR" at byte 8
// and a 4 x 4 RGB directory.
std::string Cr2Bytes()
{
  // The offset at byte 4 is 0x10, and this string is exactly 16 bytes long, so the directory
  // appended next starts where the header says. Changing the length means changing the offset too.
  std::string raw("II*\0\x10\0\0\0CR\x02\0\0\0\0\0", 16);
  // Number of directory entries; it must match the list in the loop. An entry is 12 bytes: tag,
  // type, count and value (2 + 2 + 4 + 4).
  qvx::AppendLE16(raw, 3);
  for (const auto [tag, value] : {std::pair{256, 4}, std::pair{257, 4}, std::pair{262, 2}}) {
    qvx::AppendLE16(raw, static_cast<std::uint16_t>(tag));
    qvx::AppendLE16(raw, 3);  // SHORT
    qvx::AppendLE32(raw, 1);
    qvx::AppendLE32(raw, static_cast<std::uint32_t>(value));
  }
  // A next-directory offset of zero ends the chain. The 48 bytes after it are 4 x 4 x 3.
  qvx::AppendLE32(raw, 0);
  return raw + std::string(48, '\0');
}

// A picture whose pixels tell where they are.
void Paint(TIEBitmap& Bitmap, int Width, int Height, std::uint8_t Tone)
{
  ASSERT_TRUE(Bitmap.Allocate(Width, Height, ie24RGB));
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<TRGB*>(Bitmap.ScanLine(y));
    for (int x = 0; x < Width; ++x) row[x] = TRGB{Tone, static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30)};
  }
}

// Sets the imaging units up before a test and takes them down after it. Path() gives the library's
// string type, while PathOf() serves the standard streams and the command lines.
class ImgKitIOFiles : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }

  qvx::String Path(const char* Name) const { return qvx::Utf8ToString(PathOf(Name)); }

  // A picture of Width x Height saved in the format of the id under Name.
  qvx::String Saved(const char* Name, int FileType, int Width = 8, int Height = 6, std::uint8_t Tone = 40)
  {
    // The object lives only for this call, so no format or page index leaks into the test that
    // asked for the file. The check below is an EXPECT because a fatal assertion cannot be used in
    // a function that returns a value.
    TImgKitIO io;
    Paint(*io.IEBitmap(), Width, Height, Tone);
    io.SaveToFile(Path(Name), FileType);
    EXPECT_FALSE(io.Aborting()) << Name;
    return Path(Name);
  }
};

TEST_F(ImgKitIOFiles, LoadsLandInTheOwnOrTheAttachedBuffer)
{
  const qvx::String png = Saved("a.png", ioPNG, 7, 5);
  TImgKitIO fresh;
  ASSERT_TRUE(fresh.LoadFromFile(png, 0));
  EXPECT_EQ(fresh.IEBitmap()->Width(), 7);
  EXPECT_EQ(fresh.OwnParams().FileName, png);
  EXPECT_EQ(fresh.OwnParams().FileType, ioPNG);

  // Declared outside the block so that it outlives the object: the checks after the block show
  // that the pixels stay in the attached buffer once the loader is gone.
  TIEBitmap outside;
  {
    TImgKitIO io;
    io.SetIEBitmap(&outside);
    ASSERT_TRUE(io.LoadFromFile(png, 0));
  }
  EXPECT_EQ(outside.Width(), 7);
  EXPECT_EQ(outside.Height(), 5);
  // Column 2 was painted with 2 * 20 = 40 in this channel.
  EXPECT_EQ(reinterpret_cast<TRGB*>(outside.ScanLine(1))[2].g, 40);
}

TEST_F(ImgKitIOFiles, WithoutABufferPerFormatLoadsRaiseAndTheCentralLoaderAnswersFalse)
{
  const qvx::String tif = Saved("a.tif", ioTIFF);
  TImgKitIO io;
  // Takes away the buffer the object would load into. The call for one format then raises, while
  // LoadFromFile answers false, whether the format is detected or named.
  io.SetAttachedIEBitmap(nullptr);
  try {
    io.LoadFromFileTIFF(tif);
    ADD_FAILURE() << "no exception";
  } catch (const EIEException& e) {
    EXPECT_EQ(e.Message(), u"Active layer does not contain bitmap");
  }
  EXPECT_FALSE(io.LoadFromFile(tif, 0));
  EXPECT_FALSE(io.LoadFromFile(tif, ioTIFF));
}

TEST_F(ImgKitIOFiles, ResolutionsBelowTwoReportTheDefault)
{
  // Both values go through a real TIFF and are read by a second object, so the 300 is what a
  // reader reports and not a leftover of the writer's parameters.
  for (const int dpi : {0, 1}) {
    TImgKitIO writer;
    Paint(*writer.IEBitmap(), 4, 4, 1);
    writer.OwnParams().SetDpi(dpi);
    writer.SaveToFile(Path("dpi.tif"), 0);
    TImgKitIO io;
    ASSERT_TRUE(io.LoadFromFile(Path("dpi.tif"), 0));
    EXPECT_EQ(io.OwnParams().DpiX(), 300) << dpi;
    EXPECT_EQ(io.OwnParams().DpiY(), 300) << dpi;
  }
}

TEST_F(ImgKitIOFiles, AFailedLoadEndsWithOneHundredOnceAndAMissingFileRaises)
{
  // A whole PNG signature followed by text: the format is recognisable, but decoding has to fail.
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is loaded.
  std::ofstream(PathOf("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n but nothing after";
  TImgKitIO io;
  std::vector<int> seen;
  io.OnProgress = [&](TImgKitIO&, int Percent) { seen.push_back(Percent); };
  EXPECT_FALSE(io.LoadFromFile(Path("broken.png"), ioPNG));
  EXPECT_TRUE(io.Aborting());
  ASSERT_FALSE(seen.empty());
  // A progress display closes at 100, so a failed load must reach it too, as the last value and
  // without repeating it.
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 100), 1);

  // A missing file raises instead of answering false, and the flag is up as well, so code that
  // catches the exception can still rely on Aborting().
  EXPECT_THROW(io.LoadFromFileTIFF(Path("missing.tif")), qvx::EFOpenError);
  EXPECT_TRUE(io.Aborting());
  EXPECT_THROW(io.LoadFromFile(Path("missing.tif"), ioTIFF), qvx::EFOpenError);
  EXPECT_TRUE(io.Aborting());
}

// Formats detected but without a reader end that file with the aborting flag;
// the same object then loads the next file of the batch.
TEST_F(ImgKitIOFiles, APsdAndACameraRawAbortAndTheNextFileLoads)
{
  const qvx::String png = Saved("next.png", ioPNG, 7, 5);
  const struct {
    const char* Name;
    std::string Bytes;
    int FileType;
  } cases[] = {
      {"picture.psd", PsdBytes(), ioPSD},
      {"picture.cr2", Cr2Bytes(), ioRAW},
  };
  // Shared by both cases on purpose: the PNG load after a failure shows that the flag is lowered
  // again and that FileType goes from 0 to ioPNG.
  TImgKitIO io;
  for (const auto& c : cases) {
    std::ofstream(PathOf(c.Name), std::ios::binary) << c.Bytes;
    ASSERT_EQ(FindFileFormat(Path(c.Name), false), c.FileType) << c.Name;  // recognised, so no reader is the cause
    EXPECT_FALSE(io.LoadFromFile(Path(c.Name), 0)) << c.Name;
    EXPECT_TRUE(io.Aborting()) << c.Name;
    EXPECT_EQ(io.OwnParams().FileType, 0) << c.Name;
    EXPECT_TRUE(io.LoadFromFile(png, 0)) << "after " << c.Name;
    EXPECT_FALSE(io.Aborting()) << "after " << c.Name;
    EXPECT_EQ(io.OwnParams().FileType, ioPNG) << "after " << c.Name;
    EXPECT_EQ(io.IEBitmap()->Width(), 7) << "after " << c.Name;
    EXPECT_EQ(io.IEBitmap()->Height(), 5) << "after " << c.Name;
  }
}

TEST_F(ImgKitIOFiles, SaveToFileTakesTheFormatFromTheExtension)
{
  struct TCase {
    const char* Name;
    int Expected;  // 0: no file
  };
  // The upper-case entry shows that case does not matter. The .psd entry expects no file although
  // the format can be detected, because detection does not imply a writer.
  const TCase cases[] = {{"a.jpeg", ioJPEG}, {"a.JPG", ioJPEG}, {"a.tif", ioTIFF}, {"a.png", ioPNG},
                         {"a.bmp", ioBMP},   {"a.gif", ioGIF},  {"a.eps", ioPS},   {"a.pdf", ioPDF},
                         {"a.pcx", ioPCX},   {"a.dcx", ioDCX},  {"a.unknownext", 0}, {"noextension", 0},
                         {"a.psd", 0}};
  for (const TCase& c : cases) {
    TImgKitIO io;
    Paint(*io.IEBitmap(), 8, 6, 10);
    io.SaveToFile(Path(c.Name), 0);
    const bool exists = qvx::FileExists(Path(c.Name));
    // A refused save must not leave an empty file behind, so the absence of the file is checked
    // along with the flag.
    if (c.Expected == 0) {
      EXPECT_TRUE(io.Aborting()) << c.Name;
      EXPECT_FALSE(exists) << c.Name;
      continue;
    }
    EXPECT_FALSE(io.Aborting()) << c.Name;
    ASSERT_TRUE(exists) << c.Name;
    EXPECT_EQ(io.OwnParams().FileType, c.Expected) << c.Name;
    const std::string bytes = FileBytes(PathOf(c.Name));
    // PostScript and PDF are told by their opening text; the other formats go through the
    // detector, which proves that the content, not just the name, follows the extension.
    if (c.Expected == ioPS)
      EXPECT_TRUE(bytes.starts_with("%!PS-Adobe")) << c.Name;
    else if (c.Expected == ioPDF)
      EXPECT_TRUE(bytes.starts_with("%PDF-")) << c.Name;
    else
      EXPECT_EQ(FormatOfBytes(bytes), c.Expected) << c.Name;
  }
  // Placed after the loop, so the checks above have run before the tool is asked for. The loop has
  // written a.pdf by now.
  QVX_NEED_TOOL(HaveTool("/usr/bin/qpdf"), "qpdf");
  qvx::testing::ExpectQpdfClean(PathOf("a.pdf"));
}

// With an id of 0 the format comes from the last load; an object that has loaded nothing writes
// JPEG.
TEST_F(ImgKitIOFiles, SaveToStreamWithoutAnIdWritesJpegThenTheLoadedFormat)
{
  TImgKitIO io;
  Paint(*io.IEBitmap(), 8, 6, 10);
  qvx::TMemoryStream first;
  io.SaveToStream(first, 0);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(FormatOfBytes(first.Data()), ioJPEG);

  // Saved() works with an object of its own, so the format that io takes over comes from this
  // load.
  ASSERT_TRUE(io.LoadFromFile(Saved("a.png", ioPNG), 0));
  qvx::TMemoryStream second;
  io.SaveToStream(second, 0);
  EXPECT_EQ(FormatOfBytes(second.Data()), ioPNG);

  qvx::TMemoryStream none;
  io.SaveToStream(none, 9999);  // nothing writes it
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(none.Size(), 0);
}

// The files are renamed after saving, so the extension contradicts the content or says nothing
// useful. Automatic loading and the call with true still succeed; the call with false goes by the
// name and aborts.
TEST_F(ImgKitIOFiles, ContentDecidesWhereTheExtensionLies)
{
  Saved("png.png", ioPNG, 5, 3);
  std::filesystem::rename(PathOf("png.png"), PathOf("png.jpg"));
  Saved("tiff.tif", ioTIFF, 6, 2);
  std::filesystem::rename(PathOf("tiff.tif"), PathOf("tiff.dat"));
  struct TCase {
    const char* Name;
    int Width;
  };
  for (const TCase c : {TCase{"png.jpg", 5}, TCase{"tiff.dat", 6}}) {
    TImgKitIO automatic;
    EXPECT_TRUE(automatic.LoadFromFileAuto(Path(c.Name))) << c.Name;
    EXPECT_EQ(automatic.IEBitmap()->Width(), c.Width) << c.Name;
    TImgKitIO checked;
    EXPECT_TRUE(checked.LoadFromFile(Path(c.Name), true)) << c.Name;
    EXPECT_EQ(checked.IEBitmap()->Width(), c.Width) << c.Name;
    TImgKitIO unchecked;
    EXPECT_FALSE(unchecked.LoadFromFile(Path(c.Name), false)) << c.Name;
    EXPECT_TRUE(unchecked.Aborting()) << c.Name;
  }
  TImgKitIO format;
  // Unlike LoadFromFile, this call does not take 0 as a request to find the format: it fails until
  // the right id is given.
  EXPECT_FALSE(format.LoadFromFileFormat(Path("png.jpg"), 0));
  EXPECT_TRUE(format.LoadFromFileFormat(Path("png.jpg"), ioPNG));
}

// Page widths serve as labels. The first file holds 8, 11 and 12 (10 + index), so a page at the
// wrong index shows up as a wrong width.
TEST_F(ImgKitIOFiles, TiffPagesAreInsertedAndReplaced)
{
  const qvx::String tif = Saved("pages.tif", ioTIFF, 8, 6, 1);
  for (const int index : {1, 2}) {
    TImgKitIO io;
    Paint(*io.IEBitmap(), 10 + index, 4, static_cast<std::uint8_t>(index));
    io.OwnParams().SetImageIndex(index);
    // The result is the page count after the insertion: index 1 gives 2, index 2 gives 3.
    EXPECT_EQ(io.InsertToFileTIFF(tif), index + 1);
    EXPECT_FALSE(io.Aborting());
  }
  TImgKitIO params;
  EXPECT_TRUE(params.ParamsFromFileFormat(tif, ioTIFF));
  EXPECT_EQ(params.OwnParams().TIFF_ImageCount(), 3);
  EXPECT_TRUE(params.IEBitmap()->IsEmpty());  // no pixels for parameters
  // Reading parameters of a missing file answers false, whereas LoadFromFileTIFF raises for one.
  EXPECT_FALSE(params.ParamsFromFileFormat(Path("missing.tif"), ioTIFF));
  if (HaveTool("/usr/bin/tiffinfo")) {
    const std::string info = RunTool("/usr/bin/tiffinfo " + Quoted(PathOf("pages.tif")) + " 2>&1").Output;
    EXPECT_NE(info.find("TIFF Directory at offset"), std::string::npos) << info;
    // grep counts lines, one "Image Width" for a directory, so three pages give "3" and a line
    // break.
    EXPECT_EQ(RunTool("/usr/bin/tiffinfo " + Quoted(PathOf("pages.tif")) + " 2>&1 | grep -c 'Image Width'").Output, "3\n");
    EXPECT_NE(info.find("Image Width: 11"), std::string::npos);
    EXPECT_NE(info.find("Image Width: 12"), std::string::npos);
  } else if (qvx::testing::ToolsRequired()) {
    ADD_FAILURE() << "libtiff-tools is missing";
  }
  for (int page = 0; page < 3; ++page) {
    TImgKitIO io;
    io.OwnParams().SetImageIndex(page);
    // Returns the number of pages in the file, not the index of the page loaded.
    EXPECT_EQ(io.LoadFromFileTIFF(tif), 3);
    EXPECT_EQ(io.IEBitmap()->Width(), page == 0 ? 8 : 10 + page);
  }

  const qvx::String two = Saved("two.tif", ioTIFF, 8, 6, 1);
  {
    TImgKitIO io;
    Paint(*io.IEBitmap(), 9, 4, 2);
    io.OwnParams().SetImageIndex(1);
    ASSERT_EQ(io.InsertToFileTIFF(two), 2);
  }
  TImgKitIO replace;
  Paint(*replace.IEBitmap(), 20, 3, 3);
  replace.OwnParams().SetImageIndex(0);
  // Replacing leaves the count at 2. Page 0 changes from width 8 to 20, and page 1 must keep its
  // 9.
  EXPECT_EQ(replace.ReplaceFileTIFF(two), 2);
  TImgKitIO first;
  EXPECT_EQ(first.LoadFromFileTIFF(two), 2);
  EXPECT_EQ(first.IEBitmap()->Width(), 20);
  TImgKitIO second;
  second.OwnParams().SetImageIndex(1);
  EXPECT_EQ(second.LoadFromFileTIFF(two), 2);
  EXPECT_EQ(second.IEBitmap()->Width(), 9);
}

TEST_F(ImgKitIOFiles, PagesGoOnlyIntoLittleEndianTiff)
{
  const qvx::String png = Saved("a.png", ioPNG);
  // A minimal big-endian TIFF: byte order mark, the number 42, directory offset 8, then a
  // directory with no entries and no successor, 14 bytes in total.
  std::ofstream(PathOf("mm.tif"), std::ios::binary) << std::string("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14);
  for (const qvx::String& target : {png, Path("mm.tif")}) {
    // Taken before the calls so that a refusal can be shown to leave the target unchanged byte for
    // byte. Both calls answer 0 here, where a success gives a page count.
    const std::string before = FileBytes(qvx::StringToUtf8(target));
    TImgKitIO io;
    Paint(*io.IEBitmap(), 4, 4, 1);
    EXPECT_EQ(io.InsertToFileTIFF(target), 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.ReplaceFileTIFF(target), 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(FileBytes(qvx::StringToUtf8(target)), before);
  }
}

TEST_F(ImgKitIOFiles, BufferReadAndWriteGoThroughTheLoadSaveObject)
{
  const qvx::String png = Saved("a.png", ioPNG, 6, 4);
  TIEBitmap bitmap;
  TIOParams params;
  ASSERT_TRUE(bitmap.Read(png, &params, false));
  EXPECT_EQ(bitmap.Width(), 6);
  EXPECT_EQ(bitmap.Filename(), png);
  EXPECT_EQ(bitmap.FileType(), ioPNG);
  EXPECT_EQ(params.FileType, ioPNG);
  qvx::TMemoryStream out;
  ASSERT_TRUE(bitmap.Write(out, ioTIFF));
  EXPECT_EQ(FormatOfBytes(out.Data()), ioTIFF);
  // Writing leaves the position behind the data, so the stream is rewound before it is read.
  out.SetPosition(0);
  TIEBitmap back;
  back.SetParamsEnabled(true);
  ASSERT_TRUE(back.Read(out));
  EXPECT_EQ(back.Width(), 6);
  EXPECT_EQ(back.Params()->FileType, ioTIFF);
  qvx::TMemoryStream junk(std::string("not a picture"));
  // Unknown content answers false; only the file that cannot be opened, below, raises.
  EXPECT_FALSE(back.Read(junk));
  EXPECT_THROW(back.Read(Path("none.png"), nullptr, true), qvx::EFOpenError);  // the file system raises
}

TEST_F(ImgKitIOFiles, BuffersAndStreamsLoadByContent)
{
  const std::string bytes = FileBytes(qvx::StringToUtf8(Saved("a.gif", ioGIF, 5, 5)));
  TImgKitIO io;
  io.LoadFromBuffer(bytes.data(), bytes.size(), 0);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(io.OwnParams().FileType, ioGIF);
  // An empty buffer is reported through the flag, without an exception. The next call works on
  // valid bytes again and succeeds with the same object.
  io.LoadFromBuffer(nullptr, 0, 0);
  EXPECT_TRUE(io.Aborting());
  EXPECT_TRUE(io.ParamsFromBuffer(bytes.data(), bytes.size(), 0));
  EXPECT_EQ(io.OwnParams().Width, 5);
  qvx::TMemoryStream text(std::string("plain words"));
  EXPECT_FALSE(io.LoadFromStream(text, 0));
  EXPECT_TRUE(io.Aborting());
  EXPECT_FALSE(io.ParamsFromStream(text, 0));
}

// The source JPEG carries metadata in two places, EXIF and a Photoshop resource. Saving it again
// must carry the artist over, write the new resolution and not add a second EXIF block beside the
// first.
TEST_F(ImgKitIOFiles, AJpegSavedAgainKeepsOneExifBlockAndTheCurrentResolution)
{
  QVX_NEED_TOOL(HaveTool("/usr/bin/exiftool"), "exiftool");
  {
    // A Photoshop resolution resource of 16 bytes in APP13; exiftool adds EXIF.
    const std::string photoshop =
        std::string("Photoshop 3.0\0" "8BIM\x03\xED\0\0\0\0\0\x10", 26) + std::string(16, '\0');
    // One row of 16 pixels with 3 bytes each; the callback below ignores the row number and hands
    // out this same row, so it must outlive the encoding.
    std::vector<std::uint8_t> row(16 * 3, 90);
    TJPEGWriteOptions options;
    // 0xED is the APP13 marker. Its payload is a 26-byte head, whose last four bytes give the
    // length 16, and 16 zero bytes.
    options.Markers = {{0xED, std::vector<std::uint8_t>(photoshop.begin(), photoshop.end())}};
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(EncodeJPEG(16, 16, TJPEGInput::BGR24, [&](int) { return row.data(); }, options, jpeg));
    std::ofstream(PathOf("a.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  }
  ASSERT_EQ(RunTool("/usr/bin/exiftool -q -overwrite_original -Artist=Me " + Quoted(PathOf("a.jpg"))).ExitCode, 0);
  TImgKitIO io;
  ASSERT_TRUE(io.LoadFromFile(Path("a.jpg"), 0));
  // Set after the load, which fills the parameters from the file and would otherwise overwrite it.
  io.OwnParams().SetDpi(150);
  io.SaveToFile(Path("b.jpg"), 0);
  ASSERT_FALSE(io.Aborting());
  const std::string bytes = FileBytes(PathOf("b.jpg"));
  // The search moves on by one byte after a hit, so a second block anywhere in the file would be
  // counted.
  std::size_t blocks = 0;
  for (std::size_t at = bytes.find(std::string("Exif\0\0", 6)); at != std::string::npos;
       at = bytes.find(std::string("Exif\0\0", 6), at + 1))
    ++blocks;
  EXPECT_EQ(blocks, 1u);
  // With -s three times exiftool prints bare values, one to a line in the order asked. The
  // resource held zeros, so 150 shows that it was rewritten and not merely copied.
  EXPECT_EQ(RunTool("/usr/bin/exiftool -s -s -s -Artist -Photoshop:XResolution -Photoshop:YResolution " +
                    Quoted(PathOf("b.jpg"))).Output,
            "Me\n150\n150\n");
}

}  // namespace
}  // namespace imaging
