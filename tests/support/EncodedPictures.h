#pragma once
// Small encoded pictures for the PDF writers' tests: a PNG of one colour
// (alpha included) and a grey JPEG.
#include <gtest/gtest.h>

#include <cstdint>

#include "html/fonts/htBitmapData.h"
#include "html/image/htJPEG.h"
#include "html/image/htPNG.h"

namespace qvx::testing {

// A 32-bit picture of one colour (ARGB) as PNG.
inline html::TBytes SolidPNG(int width, int height, std::uint32_t argb)
{
  html::THtBitmapData bitmap(width, height, 32);
  bitmap.Clear(argb);
  html::TBytes png;
  EXPECT_TRUE(html::WritePNG(bitmap, png));
  return png;
}

// 16 x 8 pixels of 8-bit grey.
inline html::TBytes GreyJPEG()
{
  html::THtBitmapData bitmap(16, 8, 8);
  bitmap.Clear(0x80);
  html::TBytes jpeg;
  EXPECT_TRUE(html::WriteJPEG(bitmap, 90, jpeg));
  return jpeg;
}

}  // namespace qvx::testing
