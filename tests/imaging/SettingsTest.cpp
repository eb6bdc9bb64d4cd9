#include <gtest/gtest.h>

#include "imaging/ieBitmap.h"
#include "imaging/ieColorConv.h"
#include "imaging/ieSettings.h"

namespace imaging {
namespace {

TEST(ImagingSettings, OneObjectWithTheDefaults)
{
  TIEImgKitGlobalSettings& s = IEGlobalSettings();
  EXPECT_EQ(&s, &IEGlobalSettings());
  EXPECT_EQ(s.DefaultDPIX, 300);
  EXPECT_EQ(s.SystemDPIX, 96);
  EXPECT_EQ(s.SystemDPIY, 96);
  EXPECT_EQ(s.RedToGrayCoef + s.GreenToGrayCoef + s.BlueToGrayCoef, 100);
  EXPECT_EQ(s.ConvertColorFunction, &DefaultConvertColorFunction);
  EXPECT_EQ(s.DefMinFileSize, -1);
  EXPECT_TRUE(s.UseCMYKProfile);
  EXPECT_FALSE(s.EnableCMS);
  EXPECT_EQ(s.EXIFMakerNotesHandling, iemhDecodeOrDiscardRaw);
  s.SetImageProcMaxThreads(0);
  EXPECT_EQ(s.ImageProcMaxThreads(), 1);
  s.SetImageProcMaxThreads(4);
}

TEST(ImagingSettings, MinFileSizeComesFromTheSettingsOrPhysicalMemory)
{
  EXPECT_EQ(TIEBitmap().MinFileSize(), DefaultMinFileSize());
  EXPECT_GT(DefaultMinFileSize(), 0);
  IEGlobalSettings().DefMinFileSize = 12345;
  EXPECT_EQ(TIEBitmap().MinFileSize(), 12345);
  IEGlobalSettings().DefMinFileSize = -1;
  // A VCL bitmap has no form here: such a buffer holds its pixels in memory.
  TIEBitmap legacy;
  legacy.SetLocation(ieTBitmap);
  ASSERT_TRUE(legacy.Allocate(4, 4, ie16g));
  EXPECT_EQ(legacy.Location(), ieMemory);
  EXPECT_EQ(legacy.PixelFormat(), ie16g);
}

}  // namespace
}  // namespace imaging
