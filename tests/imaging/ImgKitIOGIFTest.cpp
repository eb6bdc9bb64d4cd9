/*
 * Checks how GIF frames are loaded, composed, inserted, replaced and removed. A four-frame
 * animation built in memory is written to disk before a test starts, and the tests read it either
 * composed on the full screen or raw, as a single stored frame. Pillow serves as an independent
 * judge of composition and of the finished file. Frame indexes start at 0, and the load and edit
 * calls answer with the number of frames in the file, or with 0 or -1 when they refuse.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieGIFEdit.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieUnits.h"
#include "GifBuilder.h"
#include "support/ToolRun.h"

namespace imaging {
namespace {

using testing::TBytes;
using testing::TGifBuilder;

// The disposal method sits above the two lowest bits of the control byte, hence the shift by 2.
// Bit 0 marks a transparent colour, which is why the last frame below adds | 1.
constexpr int kKeep = 1 << 2, kRestorePrevious = 3 << 2, kBackground = 2 << 2;

// Screen 4 x 4 (palette black, white, red, blue): a red field kept, a blue
// square at 1,1 restored away after it, a white square at 0,0 kept, then a
// transparent frame whose only opaque pixel is blue at 3,3.
TBytes Animation()
{
  // On the full screen, frame 1 is red with a blue centre. Frame 2 is red with a white top left
  // corner, the blue being gone. Frame 3 clears that corner and adds blue at 3,3.
  TGifBuilder gif(4, 4);
  gif.Control(kKeep, 10, 0).Image(0, 0, 4, 4, std::vector<std::uint8_t>(16, 2));
  gif.Control(kRestorePrevious, 10, 0).Image(1, 1, 2, 2, std::vector<std::uint8_t>(4, 3));
  gif.Control(kBackground, 10, 0).Image(0, 0, 2, 2, std::vector<std::uint8_t>(4, 1));
  gif.Control(kKeep | 1, 10, 0).Image(2, 2, 2, 2, {0, 0, 0, 3});
  return gif.End();
}

// The buffer's pixels as R, G, B bytes, rows top first.
std::string RGBBytes(TIEBitmap& Bitmap)
{
  // Reading the channels by name makes the result independent of their order in memory. The buffer
  // must hold 24-bit pixels, because the rows are cast to TRGB.
  std::string out;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const auto* row = reinterpret_cast<const TRGB*>(Bitmap.ScanLine(y));
    for (int x = 0; x < Bitmap.Width(); ++x) out += {static_cast<char>(row[x].r), static_cast<char>(row[x].g), static_cast<char>(row[x].b)};
  }
  return out;
}

// The animation is written anew for a test, so those that replace or remove frames in it do not
// disturb the others.
class ImgKitIOGIF : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override
  {
    InitImagingUnits();
    const TBytes gif = Animation();
    std::ofstream(PathOf("anim.gif"), std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), gif.size());
  }
  void TearDown() override { DoneImagingUnits(); }
  qvx::String Gif() const { return qvx::Utf8ToString(PathOf("anim.gif")); }
  std::string Pillow(int Frame) const
  {
    // Pillow applies the disposal of the earlier frames on the way to the one sought. The output
    // is raw RGB, 4 x 4 x 3 = 48 bytes, in the layout RGBBytes gives.
    return qvx::testing::RunTool("/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                 "im.seek(int(sys.argv[2])); sys.stdout.buffer.write(im.convert(\"RGB\").tobytes())' " +
                                 qvx::testing::Quoted(PathOf("anim.gif")) + " " + std::to_string(Frame))
        .Output;
  }
};

TEST_F(ImgKitIOGIF, FramesComposeAsPillowComposesThem)
{
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0, "Pillow");
  for (const int frame : {1, 2}) {
    TImgKitIO io;
    io.OwnParams().SetImageIndex(frame);
    EXPECT_EQ(io.LoadFromFileGIF(Gif()), 4);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(io.IEBitmap()->Width(), 4);
    EXPECT_EQ(RGBBytes(*io.IEBitmap()), Pillow(frame)) << frame;
    // A composed frame covers the whole screen, so its offset is 0 although frame 1 is stored at
    // 1,1.
    EXPECT_EQ(io.OwnParams().GIF_XPos, 0);
    EXPECT_EQ(io.OwnParams().GIF_ImageIndex(), frame);
  }
  // Frame 3 over frame 2's background disposal: its transparent pixels
  // show the cleared square as transparent.
  TImgKitIO io;
  io.OwnParams().SetImageIndex(3);
  EXPECT_EQ(io.LoadFromFileGIF(Gif()), 4);
  ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
  // Pixel 0,0 lay in the white square that was cleared, 3,3 is the frame's own blue pixel, and
  // column 0 of row 3 is red kept from frame 0.
  EXPECT_EQ(io.IEBitmap()->AlphaChannel().ScanLine(0)[0], 0);
  EXPECT_EQ(io.IEBitmap()->AlphaChannel().ScanLine(3)[3], 255);
  EXPECT_EQ(io.IEBitmap()->AlphaChannel().ScanLine(3)[0], 255);
}

TEST_F(ImgKitIOGIF, ARawLoadGivesTheFrameAsStored)
{
  TImgKitIO io;
  io.OwnParams().SetImageIndex(1);
  // Skips the composition: the 2 x 2 frame comes with its own size, offset and disposal, four blue
  // pixels or 12 bytes.
  io.OwnParams().GIF_RAWLoad = true;
  EXPECT_EQ(io.LoadFromFileGIF(Gif()), 4);
  EXPECT_EQ(io.IEBitmap()->Width(), 2);
  EXPECT_EQ(io.OwnParams().GIF_XPos, 1);
  EXPECT_EQ(io.OwnParams().GIF_Action, ioGIF_RestorePrev);
  EXPECT_EQ(RGBBytes(*io.IEBitmap()), std::string("\0\0\xff\0\0\xff\0\0\xff\0\0\xff", 12));
}

TEST_F(ImgKitIOGIF, AHostileScreenSizeIsRefused)
{
  // The frames are a single pixel, but a 24-bit screen of this size would need 65535 x 65535 x 3
  // bytes, nearly 13 GB. Frame 1 is requested so that the screen matters; the load must answer -1.
  TGifBuilder gif(65535, 65535);
  gif.Control(kKeep, 10, 0).Image(0, 0, 1, 1, {1});
  gif.Control(kKeep, 10, 0).Image(0, 0, 1, 1, {2});
  const TBytes bytes = gif.End();
  qvx::TMemoryStream data(std::string(bytes.begin(), bytes.end()));
  TImgKitIO io;
  io.OwnParams().SetImageIndex(1);
  EXPECT_EQ(io.LoadFromStreamGIF(data), -1);
  EXPECT_TRUE(io.Aborting());
}

TEST_F(ImgKitIOGIF, InsertedFramesPlayInALoop)
{
  const qvx::String file = qvx::Utf8ToString(PathOf("made.gif"));
  {
    TImgKitIO io;
    ASSERT_TRUE(io.IEBitmap()->Allocate(6, 4, ie24RGB));
    TRGBA red{};
    red.r = 255;
    red.a = 255;
    io.IEBitmap()->Fill(red);
    io.SaveToFile(file, ioGIF);
    ASSERT_FALSE(io.Aborting());
  }
  for (const int index : {1, 2}) {
    TImgKitIO io;
    ASSERT_TRUE(io.IEBitmap()->Allocate(3, 3, ie24RGB));
    TRGBA blue{};
    // Gives 100 and 200, so the two inserted frames can be told apart.
    blue.b = static_cast<std::uint8_t>(100 * index);
    blue.a = 255;
    io.IEBitmap()->Fill(blue);
    io.OwnParams().SetImageIndex(index);
    // The frame is 3 wide, so it ends at 4 + 3 = 7 and widens the screen from 6 to 7. Its height
    // of 3 fits into 4, which stays.
    io.OwnParams().GIF_XPos = 4;  // past the screen: it grows
    EXPECT_EQ(io.InsertToFileGIF(file), index + 1);
    EXPECT_FALSE(io.Aborting());
  }
  TImgKitIO back;
  back.OwnParams().SetImageIndex(2);
  EXPECT_EQ(back.LoadFromFileGIF(file), 3);
  EXPECT_EQ(back.IEBitmap()->Width(), 7);
  // Column 5 lies inside the inserted frame, which spans columns 4 to 6, and 200 is the blue of
  // index 2.
  EXPECT_EQ(reinterpret_cast<TRGB*>(back.IEBitmap()->ScanLine(1))[5].b, 200);
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0, "Pillow");
  const std::string info = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.n_frames, im.info.get(\"loop\"), im.size)' " + qvx::testing::Quoted(PathOf("made.gif"))).Output;
  // Three frames, a loop count of 0, which means without end, and the widened screen.
  EXPECT_EQ(info, "3 0 (7, 4)\n");

  // A bare signature with no screen or frames behind it: insertion answers 0 and aborts.
  std::ofstream(PathOf("not.gif"), std::ios::binary) << "GIF89a";
  TImgKitIO io;
  ASSERT_TRUE(io.IEBitmap()->Allocate(2, 2, ie24RGB));
  EXPECT_EQ(io.InsertToFileGIF(qvx::Utf8ToString(PathOf("not.gif"))), 0);
  EXPECT_TRUE(io.Aborting());
}

// Replacing frame 1 keeps the count and puts the new frame in its place; an
// empty buffer cannot be encoded and costs the file no frame.
TEST_F(ImgKitIOGIF, AReplacedFrameTakesItsPlaceAndARefusedOneLosesNothing)
{
  TImgKitIO io;
  ASSERT_TRUE(io.IEBitmap()->Allocate(2, 2, ie24RGB));
  io.IEBitmap()->Fill(TRGBA{0, 255, 0, 255});  // green
  io.OwnParams().SetImageIndex(1);
  EXPECT_EQ(io.ReplaceFileGIF(Gif()), 4);
  EXPECT_FALSE(io.Aborting());
  TImgKitIO back;
  back.OwnParams().SetImageIndex(1);
  // Loaded raw, so the green pixels are those stored in the file and not the result of composing.
  back.OwnParams().GIF_RAWLoad = true;
  EXPECT_EQ(back.LoadFromFileGIF(Gif()), 4);
  EXPECT_EQ(RGBBytes(*back.IEBitmap()), std::string("\0\xff\0\0\xff\0\0\xff\0\0\xff\0", 12));

  // The index is still 1, so the refusal is due to the empty buffer alone. The load afterwards
  // must still count 4 frames.
  io.IEBitmap()->FreeImage();
  EXPECT_EQ(io.ReplaceFileGIF(Gif()), 0);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(back.LoadFromFileGIF(Gif()), 4);
}

TEST_F(ImgKitIOGIF, RemovingAFrameLeavesTheOthers)
{
  // Valid indexes are 0 to 3, so both neighbours of that range are refused. The removal after them
  // answers 3, which shows that neither took a frame away.
  EXPECT_EQ(RemoveGIFFrame(Gif(), 4), -1);
  EXPECT_EQ(RemoveGIFFrame(Gif(), -1), -1);
  EXPECT_EQ(RemoveGIFFrame(Gif(), 0), 3);
  TImgKitIO io;
  io.OwnParams().GIF_RAWLoad = true;
  EXPECT_EQ(io.LoadFromFileGIF(Gif()), 3);
  EXPECT_EQ(io.OwnParams().GIF_XPos, 1);  // the former frame 1 comes first
  std::ofstream(PathOf("not.gif"), std::ios::binary) << "GIF89a";
  EXPECT_EQ(RemoveGIFFrame(qvx::Utf8ToString(PathOf("not.gif")), 0), -1);
}

}  // namespace
}  // namespace imaging
