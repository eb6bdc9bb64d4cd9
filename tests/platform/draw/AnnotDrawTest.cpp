#include <gtest/gtest.h>

#include <cstring>

#include "imaging/ieAnnot.h"
#include "imaging/ieBitmap.h"
#include "platform/draw/drIECanvas.h"

namespace qvx::draw {
namespace {

using imaging::TIEBitmap;
using imaging::TIEImagingAnnot;
using imaging::TIEImagingObject;

TIEImagingObject Mark(std::uint32_t type, bool highlight)
{
  TIEImagingObject o;
  o.attrib.uType = type;
  o.attrib.lrBounds[0] = 10;
  o.attrib.lrBounds[1] = 10;
  o.attrib.lrBounds[2] = 30;
  o.attrib.lrBounds[3] = 30;
  o.attrib.rgbColor1 = {0, 0, 0, 0};  // black
  o.attrib.uLineSize = 4;
  o.attrib.bHighlighting = highlight;
  return o;
}

// A white 40 x 40 page.
class TWhitePage : public TIEBitmap {
public:
  TWhitePage() : TIEBitmap(40, 40, imaging::ie24RGB) { Fill(static_cast<double>(imaging::clWhite)); }
};

TEST(ImagingAnnotDraw, HighlightingLineAtHalfOpacityOtherwiseOpaque)
{
  InstallImagingCanvas();
  for (const bool highlight : {false, true}) {
    TIEImagingAnnot annot;
    TIEImagingObject line = Mark(imaging::ieMarkStraightLine, highlight);
    line.points = {0, 10, 20, 10};  // across row 20
    annot.AddObject(line);
    TIEImagingObject lonely = Mark(imaging::ieMarkFreehandLine, false);
    lonely.points = {0, 0};  // one point: nothing to draw
    annot.AddObject(lonely);
    TWhitePage image;
    ASSERT_TRUE(annot.DrawToBitmap(image, true));
    EXPECT_NEAR(image.GetPixels(20, 20).r, highlight ? 128 : 0, 2) << highlight;
    EXPECT_EQ(image.GetPixels(20, 26).r, 255) << highlight;
    EXPECT_EQ(image.GetPixels(10, 10).r, 255) << highlight;
  }
}

TEST(ImagingAnnotDraw, FilledRectangleInColourOneAndHollowOutline)
{
  InstallImagingCanvas();
  TIEImagingAnnot annot;
  TIEImagingObject filled = Mark(imaging::ieMarkFilledRect, false);
  filled.attrib.rgbColor1 = {200, 100, 50, 0};  // blue, green, red
  annot.AddObject(filled);
  TIEImagingObject outline = Mark(imaging::ieMarkHollowRect, false);
  outline.attrib.lrBounds[0] = outline.attrib.lrBounds[1] = 0;
  outline.attrib.lrBounds[2] = outline.attrib.lrBounds[3] = 9;
  outline.attrib.uLineSize = 1;
  annot.AddObject(outline);
  TWhitePage image;
  ASSERT_TRUE(annot.DrawToBitmap(image, false));
  EXPECT_EQ(image.GetPixels(20, 20), (imaging::TRGB{200, 100, 50}));
  EXPECT_EQ(image.GetPixels(35, 35), (imaging::TRGB{255, 255, 255}));
  EXPECT_LT(image.GetPixels(0, 4).r, 128);   // the outline
  EXPECT_EQ(image.GetPixels(4, 4).r, 255);   // not filled
}

TEST(ImagingAnnotDraw, NoteTextIsDrawnInColourTwo)
{
  InstallImagingCanvas();
  TIEImagingAnnot annot;
  TIEImagingObject note = Mark(imaging::ieMarkAttachANote, false);
  note.attrib.lrBounds[0] = note.attrib.lrBounds[1] = 0;
  note.attrib.lrBounds[2] = note.attrib.lrBounds[3] = 40;
  note.attrib.rgbColor1 = {255, 255, 0, 0};  // cyan fill
  note.attrib.rgbColor2 = {0, 0, 0, 0};      // black text
  note.attrib.lfFont.lfHeight = -150;        // 20 pixels at the reference scale
  std::strcpy(note.attrib.lfFont.lfFaceName, "DejaVu Sans");
  note.text = "\xE2\x96\x88\xE2\x96\x88";  // two full blocks, UTF-8
  annot.AddObject(note);
  TWhitePage image;
  ASSERT_TRUE(annot.DrawToBitmap(image, true));
  EXPECT_EQ(image.GetPixels(38, 38), (imaging::TRGB{255, 255, 0}));
  int dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) dark += image.GetPixels(x, y).b < 64;
  EXPECT_GT(dark, 40);
}

}  // namespace
}  // namespace qvx::draw
