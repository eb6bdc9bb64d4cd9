#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/ieIPTC.h"
#include "imaging/ieMarkers.h"

namespace imaging {
namespace {

void Add(TIEMarkerList& list, std::uint8_t type, const std::string& data)
{
  list.AddMarker(type, data.data(), static_cast<std::uint16_t>(data.size()));
}

std::string Data(const TIEMarkerList& list, int i)
{
  return std::string(reinterpret_cast<const char*>(list.MarkerData(i)), list.MarkerLength(i));
}

std::string Chunk(char sequence) { return std::string("ICC_PROFILE\0", 12) + sequence + '\x02' + "profile"; }

TEST(ImagingMarkers, ClearExceptKeepsTheListedTypesInOrder)
{
  TIEMarkerList list;
  EXPECT_EQ(list.IndexOf(226), -1);
  Add(list, 225, "a");
  Add(list, 226, "first");
  Add(list, 254, "comment");
  Add(list, 226, "second");
  list.DeleteMarkerInstances(237);
  EXPECT_EQ(list.Count(), 4);
  const std::uint8_t keep[] = {226};
  list.ClearExcept(keep);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Data(list, 0), "first");
  EXPECT_EQ(Data(list, 1), "second");
}

TEST(ImagingMarkers, SortPutsExifFirstAndProfileChunksInSequence)
{
  TIEMarkerList list;
  Add(list, 237, "Photoshop 3.0");
  Add(list, 225, "http://ns.adobe.com/xap/1.0/");
  Add(list, 226, Chunk(2));
  Add(list, 225, std::string("Exif\0\0MM", 8));
  Add(list, 226, Chunk(1));
  list.Sort();
  ASSERT_EQ(list.Count(), 5);
  const std::vector<std::uint8_t> types = {225, 225, 226, 226, 237};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.MarkerType(i), types[static_cast<std::size_t>(i)]);
  EXPECT_TRUE(IsExifBlock(list.MarkerData(0), list.MarkerLength(0)));
  EXPECT_EQ(Data(list, 1), "http://ns.adobe.com/xap/1.0/");
  EXPECT_EQ(Data(list, 2), Chunk(1));
  EXPECT_EQ(Data(list, 3), Chunk(2));
}

TEST(ImagingMarkers, ShortProfileChunkIsNotOrderedBySequence)
{
  // Length 13: the sequence byte is there, but the data must exceed 13 bytes.
  const std::string shortChunk = std::string("ICC_PROFILE\0", 12) + '\x09';
  for (const std::string& other : {shortChunk, std::string("not a profile, chunk 1")}) {
    TIEMarkerList list;
    Add(list, 226, Chunk(1));
    Add(list, 226, other);
    Add(list, 226, Chunk(3));
    list.Sort();
    // All compare equal to the pivot (the short one), so only the first and last swap.
    EXPECT_EQ(Data(list, 0), Chunk(3));
    EXPECT_EQ(Data(list, 1), other);
    EXPECT_EQ(Data(list, 2), Chunk(1));
  }
}

TEST(ImagingMarkers, AssignCopiesAndSetReplaces)
{
  TIEMarkerList source;
  Add(source, 225, "one");
  Add(source, 237, "two");
  TIEMarkerList copy;
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
  copy.Assign(&source);
  source.SetMarker(0, 237, "new", 3);
  EXPECT_EQ(source.MarkerType(0), 237);
  EXPECT_EQ(Data(source, 0), "new");
  EXPECT_EQ(copy.MarkerType(0), 225);
  EXPECT_EQ(Data(copy, 0), "one");
  copy.DeleteMarker(0);
  EXPECT_EQ(copy.IndexOf(237), 0);
  EXPECT_THROW(copy.DeleteMarker(5), std::out_of_range);
}

TEST(ImagingMarkers, ExifBlockRecognition)
{
  const auto exif = [](const std::string& s) {
    return IsExifBlock(reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<int>(s.size()));
  };
  EXPECT_FALSE(exif("Exi"));
  EXPECT_TRUE(exif("Exif"));
  EXPECT_TRUE(exif(std::string("Exif\0\0II", 8)));
  EXPECT_FALSE(exif("Exif1"));
}

std::string Header(std::uint32_t size)
{
  std::string h("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 22);
  for (int i = 3; i >= 0; --i) h += static_cast<char>(size >> (8 * i));
  return h;
}

TEST(ImagingIPTC, StandardBufferWithAndWithoutHeader)
{
  TIEIPTCInfoList list;
  EXPECT_TRUE(list.SaveToStandardBuffer(true).empty());
  list.AddBufferItem(2, 0, "\0\2", 2);  // the record version: supplied by the prefix
  list.AddBufferItem(2, 120, "abc", 3);
  list.AddBufferItem(2, 25, "", 0);     // empty: not written
  const std::string withHeader = list.SaveToStandardBuffer(true);
  EXPECT_EQ(withHeader, Header(8) + std::string("\x1C\x02\x78\x00\x03" "abc", 8));
  EXPECT_EQ(withHeader.size(), 34u);
  const std::string bare = list.SaveToStandardBuffer(false);
  EXPECT_EQ(bare, std::string("\x1C\x02\x00\x00\x02\x00\x02" "\x1C\x02\x78\x00\x03" "abc" "\0", 16));

  TIEIPTCInfoList read;
  ASSERT_TRUE(read.LoadFromStandardBuffer(withHeader.data(), static_cast<int>(withHeader.size())));
  EXPECT_FALSE(read.UserChanged());
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Item(0).RecordNumber, 2);
  EXPECT_EQ(read.Item(0).DataSet, 120);
  EXPECT_EQ(read.Item(0).Data, "abc");
}

TEST(ImagingIPTC, LongItemUsesTheExtendedLength)
{
  TIEIPTCInfoList list;
  const std::string big(40000, 'k');
  list.AddBufferItem(2, 202, big.data(), 40000);
  const std::string saved = list.SaveToStandardBuffer(true);
  EXPECT_EQ(saved.substr(26, 9), std::string("\x1C\x02\xCA\x80\x04\x00\x00\x9C\x40", 9));
  EXPECT_EQ(saved.substr(22, 4), std::string("\x00\x00\x9C\x49", 4));  // 40000 + 9
  TIEIPTCInfoList read;
  ASSERT_TRUE(read.LoadFromStandardBuffer(saved.data(), static_cast<int>(saved.size())));
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Item(0).Data, big);
}

TEST(ImagingIPTC, MalformedBuffers)
{
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Result;
    int Items;
  };
  const std::string item("\x1C\x02\x05\x00\x02" "hi", 7);
  const TCase cases[] = {
      {"no 0x1C at all", "plain text", false, 0},
      {"Photoshop without its IPTC resource", std::string("Photoshop 3.0\0" "8BIM\x04\x0C", 20) + item, false, 0},
      {"last item runs past the end", item + std::string("\x1C\x02\x06\x00\x40" "short", 10), true, 1},
      {"extended length past the end", item + std::string("\x1C\x02\x06\x80\x04\x7F\xFF\xFF\xFF" "x", 10), true, 1},
      {"extended length cut off", item + std::string("\x1C\x02\x06\x80\x04\x00\x00", 7), true, 1},
  };
  for (const TCase& c : cases) {
    TIEIPTCInfoList list;
    EXPECT_EQ(list.LoadFromStandardBuffer(c.Bytes.data(), static_cast<int>(c.Bytes.size())), c.Result) << c.Name;
    EXPECT_EQ(list.Count(), c.Items) << c.Name;
    EXPECT_FALSE(list.UserChanged()) << c.Name;
  }
  TIEIPTCInfoList empty;
  EXPECT_FALSE(empty.LoadFromStandardBuffer("", 0));
  EXPECT_TRUE(empty.UserChanged());
}

}  // namespace
}  // namespace imaging
