// Pages inserted by the TIFF writer, counted, extracted and read by index.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFPages.h"
#include "imaging/ieUnits.h"
#include "support/TIFFWriteSupport.h"

namespace imaging {
namespace {

using namespace tiffwrite;

// Pages 10, 20 and 30 pixels wide, each inserted at the end.
std::string ThreePages()
{
  // The pictures get different widths so that a page can be recognised by its width after it has
  // been moved, inserted or extracted.
  InitImagingUnits();
  std::string file;
  for (int width : {10, 20, 30}) {
    auto picture = Colourful(width, 7);
    TIOParams params;
    params.TIFF_Compression = ioTIFF_LZW;
    // An index past the last page means "append", so the same value works for each round.
    params.SetImageIndex(99);
    // The first round passes no existing file and starts a new one. Later rounds hand in the file
    // so far, and the result is the page count afterwards: width 20 is the second page and gives
    // 2.
    const TWritten out = Write(*picture, params, file.empty() ? nullptr : &file);
    EXPECT_EQ(out.result, width / 10);
    file = out.data;
  }
  return file;
}

std::vector<std::int64_t> Widths(const std::string& File)
{
  std::vector<std::int64_t> widths;
  // Walks the pages by index, opening the file anew each time. Tag 256 is the image width.
  for (int i = 0; i < TPage(File, 0).Pages(); ++i) widths.push_back(TPage(File, i).Int(256));
  return widths;
}

// Overwrites four bytes in place and does not grow the string, so At + 4 must not pass its end.
// The value is copied in the machine's own byte order, which matches these "II" files on a
// little-endian machine.
void PutDWordAt(std::string& Data, std::size_t At, std::uint32_t Value) { std::memcpy(Data.data() + At, &Value, 4); }

TEST(TIFFInsert, PageGoesWhereTheIndexSays)
{
  const std::string three = ThreePages();
  ASSERT_EQ(Widths(three), (std::vector<std::int64_t>{10, 20, 30}));
  const struct {
    int index;
    std::vector<std::int64_t> widths;
  } cases[] = {{0, {40, 10, 20, 30}}, {1, {10, 40, 20, 30}}, {99, {10, 20, 30, 40}}, {3, {10, 20, 30, 40}}};
  for (const auto& c : cases) {
    auto picture = Colourful(40, 7);
    TIOParams params;
    params.SetImageIndex(c.index);
    // Each case inserts into the same unchanged three pages, so the cases do not depend on one
    // another. Index 3 equals the page count and therefore appends, just as 99 does.
    const TWritten out = Write(*picture, params, &three);
    EXPECT_EQ(out.result, 4) << c.index;
    EXPECT_FALSE(out.aborting);
    EXPECT_EQ(Widths(out.data), c.widths) << c.index;
    // libtiff walks the same chain.
    const std::string info = TToolCheck(out.data).Tiffinfo();
    std::vector<std::int64_t> listed;
    // "Image Width: " has 13 characters, so the number starts 13 past the match. The conversion
    // stops at the first character that is not a digit.
    for (std::size_t at = info.find("Image Width: "); at != std::string::npos; at = info.find("Image Width: ", at + 1))
      listed.push_back(std::stoll(info.substr(at + 13)));
    EXPECT_EQ(listed, c.widths) << info;
  }
}

TEST(TIFFInsert, RefusesWhatItCannotLinkInto)
{
  const std::string three = ThreePages();
  // The mark alone is swapped and the rest stays little-endian. That is enough, since the writer
  // must turn the file away on its mark.
  std::string bigEndian = "MM" + three.substr(2);
  std::string bigTiff = three;
  // Version 43 in place of 42 marks a BigTIFF, whose offsets are 8 bytes wide.
  bigTiff[2] = 43;
  std::string looping = three;
  // The last page's next offset points back at the first page.
  std::uint32_t first = 0;
  std::memcpy(&first, three.data() + 4, 4);
  {
    // The third directory's offset, by walking the chain.
    std::uint32_t at = first;
    // Two steps lead from the first directory to the third. A directory is a 2-byte count, 12
    // bytes for each entry and a 4-byte next offset, so that offset lies at 2 + 12 * count.
    for (int i = 0; i < 2; ++i) {
      std::uint16_t count = 0;
      std::memcpy(&count, three.data() + at, 2);
      std::memcpy(&at, three.data() + at + 2 + 12 * count, 4);
    }
    std::uint16_t count = 0;
    std::memcpy(&count, three.data() + at, 2);
    // The last page now leads back to the first, so a search for the end of the chain would run
    // forever without a guard.
    PutDWordAt(looping, at + 2 + 12u * count, first);
  }
  // Six bytes end in the middle of the first directory offset, which takes up bytes 4 to 7.
  std::string cut = three.substr(0, 6);
  for (const std::string* file : {&bigEndian, &bigTiff, &looping, &cut}) {
    auto picture = Colourful(4, 4);
    TIOParams params;
    params.SetImageIndex(99);
    const TWritten out = Write(*picture, params, file);
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.aborting);
    // A refusal must leave the caller's file as it was, byte for byte, besides setting the flag
    // and returning 0.
    EXPECT_EQ(out.data, *file);
  }
}

TEST(TIFFPages, CountsThePagesOfTheChain)
{
  qvx::TMemoryStream three(ThreePages());
  EXPECT_EQ(TIFFGetPageCount(three), 3);
  qvx::TMemoryStream none(std::string("not a tiff at all"));
  EXPECT_EQ(TIFFGetPageCount(none), 0);
}

TEST(TIFFPages, ReadsTheDirectoryOfAnIndex)
{
  qvx::TMemoryStream three(ThreePages());
  TIETIFFIFDReader reader;
  int count = 0;
  ASSERT_TRUE(TIFFReadIFDByIndex(three, count, 2, reader));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(reader.ReadInteger(256, 0, 0), 30);
  // The right length and version but a wrong byte-order mark, so there is no directory to read.
  qvx::TMemoryStream none(std::string("XX*\0\0\0\0\0", 8));
  EXPECT_FALSE(TIFFReadIFDByIndex(none, count, 0, reader));
}

TEST(TIFFPages, ExtractedPageStandsAlone)
{
  const std::string three = ThreePages();
  qvx::TMemoryStream source(three);
  qvx::TMemoryStream out;
  TIFFExtractPage(source, 1, out);
  const TPage page(out.Data(), 0);
  ASSERT_TRUE(page.Read());
  EXPECT_EQ(page.Pages(), 1);
  EXPECT_EQ(page.Int(256), 20);
  const TPage original(three, 1);
  ASSERT_EQ(page.Count(273), original.Count(273));
  for (int i = 0; i < page.Count(273); ++i) {
    // Strips are compared by content, because their offsets change when the page moves into a file
    // of its own.
    EXPECT_EQ(page.Strip(i), original.Strip(i));
    // An offset copied unchanged from the larger source could point past the end of the new file.
    EXPECT_LT(page.Int(273, i), static_cast<std::int64_t>(out.Data().size()));
  }
  TToolCheck tools(out.Data());
  tools.ExpectCleanTiffinfo();
  auto picture = Colourful(20, 7);
  tools.ExpectPillowPixels(RGBBytes(*picture));

  qvx::TMemoryStream past;
  TIFFExtractPage(source, 3, past);
  // An index past the last page still gives a TIFF header, with a first directory offset of 0. A
  // source that is no TIFF gives no output at all, as the lines below show.
  EXPECT_EQ(past.Data(), std::string("II*\0\0\0\0\0", 8));
  qvx::TMemoryStream notTiff(std::string("GIF89a......")), nothing;
  TIFFExtractPage(notTiff, 0, nothing);
  EXPECT_TRUE(nothing.Data().empty());
}

TEST(TIFFPages, BigEndianPageExtractsBigEndian)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/tiffcp"), "libtiff-tools");
  const std::string three = ThreePages();
  TToolCheck tools(three, "three.tif");
  const std::string mm = tools.Path() + ".mm.tif";
  // The option -B makes tiffcp write big-endian. The extracted page must keep that order, because
  // its directory and 16-bit values are laid out for it.
  ASSERT_EQ(qvx::testing::RunTool("/usr/bin/tiffcp -B " + qvx::testing::Quoted(tools.Path()) + " " + qvx::testing::Quoted(mm))
                .ExitCode,
            0);
  qvx::TMemoryStream source;
  source.LoadFromFile(qvx::Utf8ToString(mm));
  ASSERT_EQ(source.Data().substr(0, 2), "MM");
  qvx::TMemoryStream out;
  TIFFExtractPage(source, 2, out);
  EXPECT_EQ(out.Data().substr(0, 2), "MM");
  EXPECT_EQ(TPage(out.Data(), 0).Int(256), 30);
  auto picture = Colourful(30, 7);
  TToolCheck(out.Data()).ExpectPillowPixels(RGBBytes(*picture));
}

// A hand-made page: header, 6 strip bytes, then a directory without
// StripByteCounts whose description of 3 characters sits in its entry.
std::string PageWithoutByteCounts()
{
  std::string file("II*\0\0\0\0\0", 8);
  file += std::string("\x01\x02\x03\x04\x05\x06", 6);
  const auto dirAt = static_cast<std::uint32_t>(file.size());
  // The header was written with an offset of 0 as a placeholder. The directory starts after 8
  // header and 6 strip bytes, so 14 goes in here.
  PutDWordAt(file, 4, dirAt);
  // Pairs of tag and field type, in the ascending order TIFF asks for: 2 is ASCII, 3 is SHORT, 4
  // is LONG. The two arrays below run in step with this one, and n must match their length.
  const std::uint16_t entries[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3}, {270, 2}, {273, 4}, {277, 3}};
  const std::uint32_t counts[] = {1, 1, 1, 1, 1, 3, 1, 1};
  // The picture is 6 x 1 with 8 bits a sample, and its strip starts at offset 8. In little-endian
  // order the lowest byte of the description value comes first, so it reads a, b, c.
  const std::uint32_t values[] = {6, 1, 8, 1, 1, 0x00636261 /* "abc" */, 8, 1};
  const std::uint16_t n = 8;
  file.append(reinterpret_cast<const char*>(&n), 2);
  for (int i = 0; i < n; ++i) {
    file.append(reinterpret_cast<const char*>(entries[i]), 4);
    file.append(reinterpret_cast<const char*>(&counts[i]), 4);
    file.append(reinterpret_cast<const char*>(&values[i]), 4);
  }
  file.append(4, '\0');
  return file;
}

TEST(TIFFPages, StripWithoutByteCountRunsToTheEnd)
{
  const std::string source = PageWithoutByteCounts();
  qvx::TMemoryStream in(source), out;
  TIFFExtractPage(in, 0, out);
  const TPage page(out.Data(), 0);
  ASSERT_TRUE(page.Read());
  const auto at = static_cast<std::size_t>(page.Int(273));
  // With no byte count the strip is taken to run from offset 8 to the end of the file, directory
  // included: 116 - 8 = 108 bytes. The six pixel bytes are the start of that.
  EXPECT_EQ(out.Data().substr(at, source.size() - 8), source.substr(8));
  EXPECT_EQ(page.Text(270), "abc");
  EXPECT_EQ(page.Count(270), 3);
}

TEST(TIFFPages, OffsetsThatCopyTheFileOverAndOverAreRefused)
{
  // 20,000 strips all at offset 8 and no byte counts: each would be the whole file.
  std::string file = PageWithoutByteCounts();
  // The file grows to 116 + 80,000 = 80,116 bytes. Copying nearly all of it for each of the 20,000
  // strips would give about 1.6 GB.
  const std::uint32_t strips = 20000;
  const auto offsetsAt = static_cast<std::uint32_t>(file.size());
  for (std::uint32_t i = 0; i < strips; ++i) file.append("\x08\0\0\0", 4);
  // Entry 6 (273) now holds a count of 20,000 LONGs at offsetsAt.
  const std::size_t entry = 8 + 6 + 2 + 12 * 6;
  // Entry 6 starts at byte 88. Its count lies 4 bytes in and its value 8 bytes in, and the value
  // becomes an offset because 20,000 LONGs do not fit in the entry.
  PutDWordAt(file, entry + 4, strips);
  PutDWordAt(file, entry + 8, offsetsAt);
  qvx::TMemoryStream in(file), out;
  TIFFExtractPage(in, 0, out);
  // The bound is three times the source size, about 240 KB. It leaves room for the directory and
  // offset table but not for repeated copies of the file.
  EXPECT_LE(out.Data().size(), 3 * file.size());
}

}  // namespace
}  // namespace imaging
