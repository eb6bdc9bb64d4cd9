#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/xByteOrder.h"
#include "imaging/ieAnnot.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieCanvas.h"

namespace imaging {
namespace {

std::string LE(std::initializer_list<std::uint32_t> words)
{
  std::string out;
  for (const std::uint32_t w : words) qvx::AppendLE32(out, w);
  return out;
}

std::string Named(std::uint32_t type, const char* name, const std::string& data, bool extraWord = false)
{
  std::string padded(name);
  padded.resize(8, '\0');
  return LE({type, 12}) + padded + LE({static_cast<std::uint32_t>(data.size())}) + (extraWord ? LE({0}) : "") + data;
}

std::string Attributes(const OIAN_MARK_ATTRIBUTES& a) { return std::string(reinterpret_cast<const char*>(&a), sizeof a); }

OIAN_MARK_ATTRIBUTES Mark(std::uint32_t type)
{
  OIAN_MARK_ATTRIBUTES a;
  a.uType = type;
  a.lrBounds[0] = 2;
  a.lrBounds[1] = 3;
  a.lrBounds[2] = 20;
  a.lrBounds[3] = 30;
  a.rgbColor1 = {0, 0, 255, 0};
  a.uLineSize = 2;
  std::strcpy(a.lfFont.lfFaceName, "DejaVu Sans");
  return a;
}

TEST(ImagingAnnot, HollowRectangleSavesTheStandardSequence)
{
  TIEImagingAnnot annot;
  EXPECT_TRUE(annot.SaveToStandardBuffer().empty());
  TIEImagingObject rect;
  rect.attrib = Mark(ieMarkHollowRect);
  annot.AddObject(rect);
  const std::string expected = LE({0, 1}) + Named(2, "OiGroup", std::string("0\0", 2)) +
                               Named(2, "OiIndex", std::string("1\0", 2)) + LE({5, 164}) + Attributes(rect.attrib) +
                               Named(6, "OiGroup", std::string("0\0", 2)) + Named(6, "OiIndex", std::string("0\0", 2));
  EXPECT_EQ(annot.SaveToStandardBuffer(), expected);
}

TEST(ImagingAnnot, TextAndLinesRoundTripWithTheHeightNormalised)
{
  TIEImagingAnnot annot;
  TIEImagingObject text;
  text.attrib = Mark(ieMarkTypedText);
  text.attrib.lfFont.lfHeight = -96;
  text.text = "caf\xC3\xA9";
  annot.AddObject(text);
  TIEImagingObject line;
  line.attrib = Mark(ieMarkFreehandLine);
  line.points = {0, 0, 5, 6, 9, -1};
  annot.AddObject(line);
  const std::string saved = annot.SaveToStandardBuffer();

  TIEImagingAnnot read;
  read.SetUserChanged(true);
  read.LoadFromStandardBuffer(saved.data(), saved.size());
  EXPECT_FALSE(read.UserChanged());
  ASSERT_EQ(read.ObjectsCount(), 2);
  EXPECT_EQ(read.GetObject(0).text, text.text);
  EXPECT_EQ(read.GetObject(0).attrib.lfFont.lfHeight, -90);
  EXPECT_EQ(read.GetObject(1).points, line.points);
  TIEImagingAnnot copy;
  copy.Assign(read);
  EXPECT_EQ(copy.GetObject(1).points, line.points);
}

TEST(ImagingAnnot, FormatWordZeroCarriesFourMoreBytesPerNamedBlock)
{
  TIEImagingObject line;
  line.attrib = Mark(ieMarkStraightLine);
  const std::string block = LE({0, 0}) + Named(2, "OiGroup", std::string("0\0", 2), true) + LE({5, 164}) +
                            Attributes(line.attrib) + Named(6, "OiAnoDat", LE({2, 2, 1, 2, 3, 4}), true) +
                            LE({0, 0}) /* a record type without data */ + LE({5, 164}) + Attributes(Mark(0));
  TIEImagingAnnot annot;
  annot.LoadFromStandardBuffer(block.data(), block.size());
  ASSERT_EQ(annot.ObjectsCount(), 1);  // the type-0 mark is dropped
  EXPECT_EQ(annot.GetObject(0).points, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(ImagingAnnot, SizesAndCountsPastTheBlockEndTheLoad)
{
  const std::string first = LE({5, 164}) + Attributes(Mark(ieMarkHollowRect));
  const std::string head = LE({0, 1}) + first;
  struct TCase {
    const char* Name;
    std::string Block;
    int Objects;
  };
  const TCase cases[] = {
      {"named block size past the end", head + LE({5, 164}) + Attributes(Mark(ieMarkHollowRect)) +
                                            LE({6, 12}) + "OiGroup" + '\0' + LE({0x7FFFFFFF}) + "0",
       2},
      {"point count past its block", head + LE({5, 164}) + Attributes(Mark(ieMarkStraightLine)) +
                                         Named(6, "OiAnoDat", LE({0x40000000, 0x40000000, 1, 2})),
       1},
      {"attributes cut short", head + LE({5, 164}) + Attributes(Mark(ieMarkHollowRect)).substr(0, 100), 1},
      {"header only", LE({0, 1}), 0},
      {"shorter than the header", std::string("\0\0\0", 3), 0},
  };
  for (const TCase& c : cases) {
    TIEImagingAnnot annot;
    annot.LoadFromStandardBuffer(c.Block.data(), c.Block.size());
    EXPECT_EQ(annot.ObjectsCount(), c.Objects) << c.Name;
  }
}

TEST(ImagingAnnot, NothingIsDrawnWithoutACanvasFactory)
{
  SetIECanvasFactory({});
  TIEImagingAnnot annot;
  TIEImagingObject rect;
  rect.attrib = Mark(ieMarkFilledRect);
  annot.AddObject(rect);
  TIEBitmap image(30, 30, ie24RGB);
  image.Fill(static_cast<double>(clWhite));
  EXPECT_FALSE(annot.DrawToBitmap(image, true));
  EXPECT_EQ(image.GetPixels(10, 10), (TRGB{255, 255, 255}));
}

TEST(ImagingImgKitAnnot, SignaturesTellTheKindAndRoundTrip)
{
  for (const bool vect : {true, false}) {
    const std::string block = std::string(vect ? "IMGKITXANNOT" : "IKXVIEWANNOT") + "payload";
    bool isVect = !vect;
    EXPECT_TRUE(TIEImgKitAnnot::BufferContainsImgKitAnnot(block.data(), block.size(), isVect));
    EXPECT_EQ(isVect, vect);
    TIEImgKitAnnot annot;
    annot.LoadFromBuffer(block.data(), block.size());
    EXPECT_EQ(annot.Data(), "payload");
    TIEImgKitAnnot copy;
    copy.Assign(annot);
    EXPECT_EQ(copy.SaveToBuffer(), block);
  }
  TIEImgKitAnnot annot;
  annot.LoadFromBuffer("SOMETHINGELSE!", 14);
  EXPECT_TRUE(annot.IsEmpty());
  EXPECT_TRUE(annot.SaveToBuffer().empty());
  bool isVect = false;
  EXPECT_FALSE(TIEImgKitAnnot::BufferContainsImgKitAnnot("IMGKITXANNO", 11, isVect));
}

}  // namespace
}  // namespace imaging
