/*
 * Checks how a format is recognised from a stream's content, and how that finding is weighed
 * against a file's extension. Most inputs are headers built byte by byte, just long enough to meet
 * or miss one condition; the rest are sample files. Detection starts at the stream's current
 * position and must put it back, since a reader goes on from there. The registry has to be filled
 * first, so both fixtures start the units.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "Common/xByteOrder.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieUnits.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using qvx::testing::FixturePath;

std::string Fixture(const std::string& name)
{
  // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, so
  // callers that need the sample must check for that.
  std::ifstream file(FixturePath("image/formats/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int Detect(const std::string& bytes)
{
  qvx::TMemoryStream stream(bytes);
  return FindStreamFormat(stream);
}

std::string LE16s(std::initializer_list<std::uint16_t> words)
{
  std::string out;
  for (const std::uint16_t w : words) qvx::AppendLE16(out, w);
  return out;
}

// A little-endian TIFF whose one directory holds the given (tag, type, count, value) entries.
std::string Tiff(std::initializer_list<std::array<std::uint32_t, 4>> entries, const std::string& header = std::string("II*\0\x10\0\0\0", 8))
{
  std::string out = header;
  // The default header points to offset 16, so it is padded up to there. A longer header, such as
  // the 12 bytes with CR, still fits before the directory.
  out.resize(16, '\0');
  qvx::AppendLE16(out, static_cast<std::uint16_t>(entries.size()));
  for (const auto& e : entries) {
    out += LE16s({static_cast<std::uint16_t>(e[0]), static_cast<std::uint16_t>(e[1])});
    qvx::AppendLE32(out, e[2]);
    // The value fills a 4-byte field. In little-endian order a 16-bit value written this way has
    // its bytes at the field's start, where TIFF wants them.
    qvx::AppendLE32(out, e[3]);
  }
  // A next-directory offset of 0 ends the chain. Two entries give 16 + 2 + 2 * 12 + 4 = 46 bytes.
  qvx::AppendLE32(out, 0);
  return out;
}

class ImagingDetect : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

TEST_F(ImagingDetect, FilesPillowWritesGetTheirIds)
{
  const struct {
    const char* Name;
    int Type;
  } files[] = {{"sample.bmp", ioBMP}, {"sample.gif", ioGIF}, {"sample.png", ioPNG}, {"sample.tga", ioTGA},
               {"sample.ppm", ioPXM}, {"sample.ico", ioICO}, {"sample.pcx", ioPCX}, {"sample.jp2", ioJP2},
               {"sample.tif", ioTIFF}, {"sample.jpg", ioJPEG}};
  for (const auto& f : files) {
    const std::string bytes = Fixture(f.Name);
    ASSERT_FALSE(bytes.empty()) << f.Name;
    EXPECT_EQ(Detect(bytes), f.Type) << f.Name;
  }
}

TEST_F(ImagingDetect, ContentTable)
{
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j');
  const std::string zs(150, 'z');
  std::string psd = std::string("8BPS\0\x01", 6) + std::string(6, '\0') + std::string("\0\x03\0\0\0\x10\0\0\0\x10\0\x08\0\x03", 14);
  std::string dicom = std::string(128, '\0') + "DICM" + std::string(20, '\0');
  // Nine words: type 1 for a memory metafile, a header length of 9 words, version 0x300. The disk
  // case below changes just the type to 2 and must not be recognised.
  std::string wmf = LE16s({1, 9, 0x300, 0, 0, 0, 0, 0, 0});
  // The placeable form puts a 22-byte header (4 + 18) before the ordinary one.
  std::string placeable = std::string("\xD7\xCD\xC6\x9A", 4) + std::string(18, '\0') + wmf;
  std::string emf(108, '\0');
  qvx::SetLE32(emf.data(), 1);
  // These bytes read " EMF" at offset 40, the signature place of the EMF header record.
  qvx::SetLE32(emf.data() + 40, 0x464D4520);
  // This block has 13 + 4 + 10 = 27 bytes. In the combined case 4 bytes come before it, holding
  // 0x1F = 31, which is just where "IEV2" starts.
  std::string layers = "IMGKITXLAYERS" + std::string("\x02\0\0\0", 4) + std::string(10, '\0');
  // Several cases stand in pairs on both sides of a limit. A JPEG start is found after 149 bytes
  // but not after 150. The BMP size field may not exceed the stream: 0x1A is 26, exactly 2 + 4 +
  // 20 bytes, while 0xFF is refused. The TIFF cases start from the same two entries, width (256)
  // and height (257), and a DNG tag, a CR mark or a missing height changes the answer.
  const struct {
    const char* Name;
    std::string Bytes;
    int Type;
  } cases[] = {
      {"FF D8 FF at 0 (the start search)", jpeg, ioJPEG},
      {"JFIF and a zero byte", std::string("JFIF\0", 5) + std::string(10, 'x'), ioJPEG},
      {"JPEG after 149 bytes", zs.substr(0, 149) + jpeg, ioJPEG},
      {"JPEG after 150 bytes", zs + jpeg, 0},
      {"BM with a size beyond the stream", "BM" + std::string("\xFF\0\0\0", 4) + std::string(20, '\0'), 0},
      {"BM with its size", "BM" + std::string("\x1A\0\0\0", 4) + std::string(20, '\0'), ioBMP},
      {"0A 06 is no PCX", std::string("\x0A\x06", 2) + std::string(200, 'q'), 0},
      {"0A 05 is PCX", std::string("\x0A\x05", 2) + std::string(200, 'q'), ioPCX},
      {"TIFF with a DNG version tag", Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}, {50706, 1, 4, 0x00000401}}), 0},
      {"TIFF with CR at bytes 8 and 9", Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}}, std::string("II*\0\x10\0\0\0CR\x02\0", 12)), ioRAW},
      {"TIFF without a height", Tiff({{256, 3, 1, 4}, {258, 3, 1, 8}}), 0},
      {"plain TIFF", Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}}), ioTIFF},
      {"PSD", psd, ioPSD},
      {"PSD of version 3", psd.substr(0, 5) + "\x03" + psd.substr(6), 0},
      {"DICOM", dicom, ioDICOM},
      {"RIFF AVI", "RIFF" + std::string(4, '\0') + "AVI LIST" + std::string(8, '\0'), ioAVI},
      {"RIFF WAVE", "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(8, '\0'), 0},
      {"WMF", wmf, ioWMF},
      {"placeable WMF", placeable, ioWMF},
      {"disk WMF", LE16s({2, 9, 0x300, 0, 0, 0, 0, 0, 0}), 0},
      {"EMF", emf, ioEMF},
      {"J2K code stream", std::string("\xFF\x4F\xFF\x51", 4) + std::string(10, '\0'), ioJ2K},
      {"vector objects", "IEV1" + std::string(10, '\0'), ioIEV},
      {"layers", layers, ioLYR},
      {"layers and objects", std::string("\x1F\0\0\0", 4) + layers + "IEV2", ioALL},
      {"PXM with a comment", "P3\n# made here\n4 2\n255\n", ioPXM},
      {"PXM without a size", "P6\n0 2\n255\n", 0},
      {"GIF", "GIF89a" + std::string(10, '\0'), ioGIF},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect(c.Bytes), c.Type) << c.Name;
}

TEST_F(ImagingDetect, PositionIsKeptAndDetectionStartsThere)
{
  const std::string bytes = "xxxxx" + Fixture("sample.png");
  qvx::TMemoryStream stream(bytes);
  // Skips the five filler bytes. Detection must look from here and come back to 5, not to 0.
  stream.SetPosition(5);
  EXPECT_EQ(FindStreamFormat(stream), ioPNG);
  EXPECT_EQ(stream.Position(), 5);
  stream.SetPosition(0);
  EXPECT_EQ(JpegFindSOI(stream, false), -1);
}

TEST_F(ImagingDetect, CutHeadersOfEveryFormatAreReadWithinTheirEnd)
{
  for (const char* name : {"sample.bmp", "sample.gif", "sample.png", "sample.tga", "sample.ppm", "sample.ico", "sample.pcx",
                           "sample.jp2", "sample.tif", "sample.jpg"}) {
    const std::string bytes = Fixture(name);
    for (std::size_t cut = 0; cut <= std::min<std::size_t>(bytes.size(), 40); ++cut) {
      qvx::TMemoryStream stream(bytes.substr(0, cut));
      // The answer is ignored, because a cut header may or may not still be recognisable. What
      // counts is that short data is handled and the position returns to 0.
      FindStreamFormat(stream);
      EXPECT_EQ(stream.Position(), 0) << name << " " << cut;
    }
  }
  for (std::size_t n = 0; n <= 20; ++n) EXPECT_EQ(Detect(std::string(n, '\xFF')), 0) << n;
}

class ImagingDetectFiles : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
  qvx::String Write(const char* name, const std::string& bytes)
  {
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // path is used.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return qvx::Utf8ToString(PathOf(name));
  }
};

TEST_F(ImagingDetectFiles, PoliciesWeighContentAgainstTheExtension)
{
  const std::string jpeg = Fixture("sample.jpg");
  const std::string avi = "RIFF" + std::string(4, '\0') + "AVI LIST" + std::string(8, '\0');
  const struct {
    const char* Name;
    std::string Bytes;
    // Policy 0 goes by content alone. Policy 2 does too, but falls back on the extension, so
    // unknown.jpg counts as JPEG. Policy 1 wants the two to agree and gives 0 for a JPEG named
    // .png; the icon named .bmp is an exception and yields the extension's type. The name
    // movie.avi is accepted under policy 1 although AVI has no registry entry.
    int Policy0, Policy1, Policy2;
  } cases[] = {
      {"jpeg.png", jpeg, ioJPEG, 0, ioJPEG},
      {"unknown.jpg", std::string(64, 'u'), 0, 0, ioJPEG},
      {"icon.bmp", Fixture("sample.ico"), ioICO, ioBMP, ioICO},
      {"movie.avi", avi, ioAVI, ioAVI, ioAVI},
      {"movie.mov", avi, ioAVI, 0, ioAVI},
      {"picture.jpg", jpeg, ioJPEG, ioJPEG, ioJPEG},
  };
  for (const auto& c : cases) {
    const qvx::String path = Write(c.Name, c.Bytes);
    EXPECT_EQ(FindFileFormatOfFile(path, 0), c.Policy0) << c.Name;
    EXPECT_EQ(FindFileFormatOfFile(path, 1), c.Policy1) << c.Name;
    EXPECT_EQ(FindFileFormatOfFile(path, 2), c.Policy2) << c.Name;
  }
  // A file that cannot be opened gives 0 even under policy 2, where its extension would otherwise
  // decide.
  for (int policy = 0; policy <= 2; ++policy) {
    EXPECT_EQ(FindFileFormatOfFile(qvx::Utf8ToString(PathOf("missing.jpg")), policy), 0);
    EXPECT_EQ(FindFileFormatOfFile(u"", policy), 0);
  }
  // With true this behaves like policy 1: the mismatch gives 0.
  EXPECT_EQ(FindFileFormat(Write("again.png", jpeg), true), 0);
  EXPECT_EQ(FindFileFormat(Write("again2.png", jpeg), false), ioJPEG);
}

TEST_F(ImagingDetectFiles, NonInternalEntryWinsByItsExtension)
{
  // InternalFormat is left at its default, which makes the entry a non-internal one. Its extension
  // then decides under the three policies, even though the content is a PNG.
  auto entry = std::make_unique<TIEFileFormatInfo>();
  entry->FileType = 77;
  entry->Extensions = u"XQZ";
  RegisterFileFormat(std::move(entry));
  const qvx::String path = Write("picture.xqz", Fixture("sample.png"));
  for (int policy = 0; policy <= 2; ++policy) EXPECT_EQ(FindFileFormatOfFile(path, policy), 77);
  UnregisterFileFormat(77);
  // With the entry gone, PNG content and an unknown extension no longer agree.
  EXPECT_EQ(FindFileFormatOfFile(path, 1), 0);
}

}  // namespace
}  // namespace imaging
