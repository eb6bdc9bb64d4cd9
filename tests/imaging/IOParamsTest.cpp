#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "imaging/ieAnnot.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

bool HasTag(const TIOParams& p, int Tag)
{
  return std::count(p.EXIF_Tags().begin(), p.EXIF_Tags().end(), Tag) == 1;
}

void AddMarker(TIOParams& p, std::uint8_t Type, const std::string& Data)
{
  p.JPEG_MarkerList().AddMarker(Type, Data.data(), static_cast<std::uint16_t>(Data.size()));
}

TEST(IOParams, DefaultsWithoutOwner)
{
  TIOParams p;
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 3);
  EXPECT_EQ(p.DpiX(), 300);
  EXPECT_EQ(p.DpiY(), 300);
  EXPECT_EQ(p.EXIF_XResolution(), 0);
  EXPECT_EQ(p.EXIF_YResolution(), 0);
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.Height, 0);
  for (int v : {p.ImageIndex(), p.TIFF_ImageIndex(), p.GIF_ImageIndex(), p.DCX_ImageIndex(), p.ICO_ImageIndex(),
                p.CUR_ImageIndex(), p.ImageCount(), p.TIFF_ImageCount(), p.GIF_ImageCount(), p.AVI_FrameCount(),
                p.MEDIAFILE_FrameCount()})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(p.TIFF_PageNumber, -1);
  EXPECT_EQ(p.TIFF_PageCount, -1);
  EXPECT_EQ(p.TIFF_SubIndex, -1);
  EXPECT_EQ(p.TIFF_GetTile, -1);
  EXPECT_EQ(p.JPEG_Quality, 80);
  EXPECT_EQ(p.TIFF_JPEGQuality, 80);
  EXPECT_EQ(p.PNG_Compression, 5);
  EXPECT_EQ(p.GIF_Version, "GIF89a");
  EXPECT_EQ(p.PS_Title, "No Title");
  EXPECT_EQ(p.PS_PaperWidth, 595);
  EXPECT_EQ(p.PS_PaperHeight, 842);
  EXPECT_EQ(p.PDF_PaperWidth, 595);
  EXPECT_EQ(p.PDF_PaperHeight, 842);
  EXPECT_EQ(p.DICOM_Compression(), iedcUncompressed);
  EXPECT_EQ(p.TIFF_Orientation(), 1);
  EXPECT_EQ(p.EXIF_Orientation(), 0);  // the EXIF reset comes after the orientation write
  EXPECT_EQ(p.ICO_Sizes[0].Width, 64);
  EXPECT_EQ(p.ICO_BitCount[0], 8);
  EXPECT_EQ(p.ICO_Sizes[1].Width, 0);
  EXPECT_TRUE(p.EXIF_Tags().empty());
  EXPECT_GT(p.TGA_Date, 40000);  // today, as days since 1899-12-30
  EXPECT_EQ(p.TGA_Date, static_cast<double>(static_cast<long long>(p.TGA_Date)));
}

TEST(IOParams, DefaultsOfABufferTakeItsSizeAndKeepItsResolution)
{
  TIEBitmap bmp(640, 480, ie24RGB);
  TIOParams p(&bmp);
  EXPECT_EQ(p.Width, 640);
  EXPECT_EQ(p.Height, 480);
  p.SetDpiX(96);
  p.Width = 1;
  p.SetDefaultParams();
  EXPECT_EQ(p.Width, 640);
  EXPECT_EQ(p.Height, 480);
  EXPECT_EQ(p.DpiX(), 96);
}

TEST(IOParams, ABufferMakesAndFreesItsOwnParameters)
{
  TIEBitmap bmp(32, 16, ie8g);
  EXPECT_EQ(bmp.Params(), nullptr);
  bmp.SetParamsEnabled(true);
  ASSERT_NE(bmp.Params(), nullptr);
  EXPECT_EQ(bmp.Params()->AttachedBitmap(), &bmp);
  EXPECT_EQ(bmp.Params()->Width, 32);
  TIOParams* first = bmp.Params();
  bmp.SetParamsEnabled(true);
  EXPECT_EQ(bmp.Params(), first);
  bmp.SetParamsEnabled(false);
  EXPECT_FALSE(bmp.ParamsEnabled());
}

struct TWriteCase {
  const char* name;
  std::function<void(TIOParams&)> write;
  std::function<void(const TIOParams&)> check;
};

TEST(IOParams, WriteActions)
{
  const TWriteCase cases[] = {
      {"GIF_ImageIndex sets every index", [](TIOParams& p) { p.SetImageIndex(2); },
       [](const TIOParams& p) {
         for (int v : {p.ImageIndex(), p.TIFF_ImageIndex(), p.GIF_ImageIndex(), p.DCX_ImageIndex(),
                       p.ICO_ImageIndex(), p.CUR_ImageIndex()})
           EXPECT_EQ(v, 2);
       }},
      {"image count sets every count", [](TIOParams& p) { p.SetImageCount(7); },
       [](const TIOParams& p) {
         for (int v : {p.ImageCount(), p.TIFF_ImageCount(), p.GIF_ImageCount(), p.AVI_FrameCount(),
                       p.MEDIAFILE_FrameCount()})
           EXPECT_EQ(v, 7);
       }},
      {"Dpi sets both and the EXIF resolutions", [](TIOParams& p) { p.SetDpi(150); },
       [](const TIOParams& p) {
         EXPECT_EQ(p.DpiX(), 150);
         EXPECT_EQ(p.DpiY(), 150);
         EXPECT_EQ(p.EXIF_XResolution(), 150);
         EXPECT_EQ(p.EXIF_YResolution(), 150);
       }},
      {"EXIF_XResolution cuts DpiX", [](TIOParams& p) { p.SetEXIF_XResolution(72.9); },
       [](const TIOParams& p) {
         EXPECT_EQ(p.DpiX(), 72);
         EXPECT_EQ(p.EXIF_XResolution(), 72.9);
         EXPECT_EQ(p.DpiY(), 300);
       }},
      {"DpiX after EXIF_XResolution", [](TIOParams& p) { p.SetEXIF_XResolution(72.9); p.SetDpiX(96); },
       [](const TIOParams& p) { EXPECT_EQ(p.EXIF_XResolution(), 96); }},
      {"a huge EXIF resolution stays within int", [](TIOParams& p) { p.SetEXIF_YResolution(1e300); },
       [](const TIOParams& p) { EXPECT_EQ(p.DpiY(), 2147483647); }},
      {"FNumber added once", [](TIOParams& p) { p.SetEXIF_FNumber(2.8); p.SetEXIF_FNumber(2.8); },
       [](const TIOParams& p) { EXPECT_TRUE(HasTag(p, 33437)); EXPECT_EQ(p.EXIF_FNumber(), 2.8); }},
      {"FNumber -1 removes", [](TIOParams& p) { p.SetEXIF_FNumber(2.8); p.SetEXIF_FNumber(-1); },
       [](const TIOParams& p) { EXPECT_TRUE(p.EXIF_Tags().empty()); }},
      {"FNumber -1 when absent changes nothing", [](TIOParams& p) { p.SetEXIF_FNumber(-1); },
       [](const TIOParams& p) { EXPECT_TRUE(p.EXIF_Tags().empty()); }},
      {"BrightnessValue -1 stays tracked", [](TIOParams& p) { p.SetEXIF_BrightnessValue(-1); },
       [](const TIOParams& p) { EXPECT_TRUE(HasTag(p, 37379)); }},
      {"CompressedBitsPerPixel 0 removes",
       [](TIOParams& p) {
         p.SetTracked(TIOParams::etCompressedBitsPerPixel, 4);
         p.SetTracked(TIOParams::etCompressedBitsPerPixel, 0);
       },
       [](const TIOParams& p) { EXPECT_FALSE(HasTag(p, 37122)); }},
      {"ExifImageWidth negative is present, 0 absent",
       [](TIOParams& p) { p.SetEXIF_ExifImageWidth(-5); p.SetEXIF_ExifImageHeight(3); p.SetEXIF_ExifImageHeight(0); },
       [](const TIOParams& p) { EXPECT_TRUE(HasTag(p, 40962)); EXPECT_FALSE(HasTag(p, 40963)); }},
      {"EXIF_Orientation sets TIFF_Orientation", [](TIOParams& p) { p.SetEXIF_Orientation(6); },
       [](const TIOParams& p) { EXPECT_EQ(p.TIFF_Orientation(), 6); }},
      {"ResetEXIF keeps TIFF_Orientation", [](TIOParams& p) { p.SetEXIF_Orientation(6); p.ResetEXIF(); },
       [](const TIOParams& p) { EXPECT_EQ(p.EXIF_Orientation(), 0); EXPECT_EQ(p.TIFF_Orientation(), 6); }},
      {"TIFF_Orientation sets EXIF_Orientation", [](TIOParams& p) { p.SetTIFF_Orientation(8); },
       [](const TIOParams& p) { EXPECT_EQ(p.EXIF_Orientation(), 8); }},
      {"JPEG_GetExifThumbnail sets GetThumbnail", [](TIOParams& p) { p.SetJPEG_GetExifThumbnail(true); },
       [](const TIOParams& p) { EXPECT_TRUE(p.GetThumbnail()); EXPECT_FALSE(p.RAW_GetExifThumbnail()); }},
      {"GetThumbnail false clears all four",
       [](TIOParams& p) { p.SetGetThumbnail(true); p.SetGetThumbnail(false); },
       [](const TIOParams& p) {
         EXPECT_FALSE(p.GetThumbnail() || p.JPEG_GetExifThumbnail() || p.RAW_GetExifThumbnail() ||
                      p.IEN_GetThumbnail);
       }},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParams p;
    c.write(p);
    c.check(p);
  }
}

// Fills every metadata item ResetInfo knows.
void FillMetadata(TIOParams& p)
{
  p.IPTC_Info().AddBufferItem(2, 5, "title", 5);
  p.ImagingAnnot().AddObject({});
  AddMarker(p, 0xE2, "ICC_PROFILE");
  AddMarker(p, 0xE1, std::string("Exif\0\0", 6));
  AddMarker(p, 0xFE, "comment");
  p.SetEXIF_FNumber(2.8);
  p.DICOM_RescaleSlope = 3;
  p.SetDICOM_Compression(iedcJPEG);
  p.GIF_Comments.push_back("c");
  p.TIFF_PageName = "page";
  p.SetXMP_Info("<x/>");
  p.InputICCProfile();
}

TEST(IOParams, ResetInfoOfTheEmptySetIsEveryItem)
{
  TIOParams a, b;
  FillMetadata(a);
  FillMetadata(b);
  a.ResetInfo(0);
  b.ResetInfo(0xFF);
  for (TIOParams* p : {&a, &b}) {
    EXPECT_EQ(p->IPTC_Info().Count(), 0);
    EXPECT_FALSE(p->HasImagingAnnot());
    EXPECT_EQ(p->JPEG_MarkerList().Count(), 0);
    EXPECT_TRUE(p->EXIF_Tags().empty());
    EXPECT_EQ(p->DICOM_RescaleSlope, 1.0);
    EXPECT_EQ(p->DICOM_Tags().Count(), 0);
    EXPECT_TRUE(p->GIF_Comments.empty());
    EXPECT_TRUE(p->TIFF_PageName.empty());
    EXPECT_TRUE(p->XMP_Info().empty());
    EXPECT_FALSE(p->HasInputICCProfile());
  }
}

TEST(IOParams, ResetInfoOfMarkersKeepsTheProfileChunksUnlessICCGoesToo)
{
  TIOParams p;
  FillMetadata(p);
  p.ResetInfo(ResetItem(ierJPEGMarkers));
  ASSERT_EQ(p.JPEG_MarkerList().Count(), 1);
  EXPECT_EQ(p.JPEG_MarkerList().MarkerType(0), 0xE2);
  EXPECT_TRUE(p.HasInputICCProfile());
  EXPECT_TRUE(HasTag(p, 33437));  // EXIF not named
  p.ResetInfo(ResetItem(ierJPEGMarkers) | ResetItem(ierICC));
  EXPECT_EQ(p.JPEG_MarkerList().Count(), 0);
  EXPECT_FALSE(p.HasInputICCProfile());
}

TEST(IOParams, ResetEXIFDeletesOnlyTheFirstExifBlock)
{
  TIOParams p;
  AddMarker(p, 0xE1, "http://ns.adobe.com/xap/1.0/");
  AddMarker(p, 0xE1, std::string("Exif\0first", 10));
  AddMarker(p, 0xE1, std::string("Exif\0second", 11));
  p.ResetEXIF();
  ASSERT_EQ(p.JPEG_MarkerList().Count(), 2);
  EXPECT_EQ(p.JPEG_MarkerList().MarkerLength(0), 28);
  EXPECT_EQ(p.JPEG_MarkerList().MarkerLength(1), 11);
}

TEST(IOParams, AssignCopiesDeepAndKeepsTheResolution)
{
  TIOParams target;
  target.ImagingAnnot().AddObject({});
  {
    TIOParams source;
    std::vector<TRGB> palette(16);
    for (int i = 0; i < 16; ++i)
      palette[static_cast<std::size_t>(i)] = TRGB{static_cast<std::uint8_t>(i), 0, 0};
    source.SetColorMap(palette);
    source.SetImageIndex(1);
    source.SetTIFF_Orientation(3);
    source.SetEXIF_FNumber(4);
    source.GIF_Comments.push_back("hi");
    source.SetDpi(96);
    source.ResetEXIF();  // EXIF resolutions 0, orientation 0, as after a file without EXIF
    source.SetTIFF_Orientation(5);
    source.ResetEXIF();
    target.Assign(source);
  }
  ASSERT_EQ(target.ColorMapCount(), 16);
  EXPECT_EQ(target.ColorMap()[15].b, 15);
  EXPECT_FALSE(target.HasImagingAnnot());
  EXPECT_EQ(target.GIF_Comments.size(), 1u);
  EXPECT_EQ(target.DpiX(), 96);
  EXPECT_EQ(target.DpiY(), 96);
  EXPECT_EQ(target.EXIF_XResolution(), 0);
  EXPECT_EQ(target.TIFF_Orientation(), 5);
  EXPECT_EQ(target.CUR_ImageIndex(), 1);
}

TEST(IOParams, AssignTakesEveryIndexFromTheCursorIndexAndTheEXIFBlock)
{
  TIOParams source, target;
  source.SetImageIndex(1);
  source.SetImageCount(4);
  source.SetEXIF_FNumber(2.8);
  source.SetEXIF_Orientation(6);
  source.SetTIFF_Orientation(6);
  source.EXIF_GPSLatitudeRef = "N";
  source.SetDICOM_Compression(iedcRLE);
  target.Assign(source);
  EXPECT_EQ(target.TIFF_ImageIndex(), 1);
  EXPECT_EQ(target.MEDIAFILE_FrameCount(), 4);
  EXPECT_TRUE(HasTag(target, 33437));
  EXPECT_EQ(target.EXIF_Orientation(), 6);
  EXPECT_EQ(target.EXIF_GPSLatitudeRef, "N");
  EXPECT_EQ(target.DICOM_Compression(), iedcRLE);
  EXPECT_EQ(target.DpiX(), 300);
}

TEST(IOParams, DicomCompressionByTransferSyntax)
{
  const struct {
    std::string uid;
    TIEDicomCompression expected;
  } cases[] = {
      {std::string("1.2.840.10008.1.2.4.50\0", 23), iedcJPEG},
      {" 1.2.840.10008.1.2 ", iedcUncompressed_Implicit},
      {"1.2.840.10008.1.2.4.100", iedcMPEG},
      {"1.2.3", iedcUncompressed},
      {"", iedcUncompressed},
  };
  for (const auto& c : cases) {
    TIOParams p;
    p.DICOM_Tags().SetText(0x0002, 0x0010, c.uid);
    EXPECT_EQ(p.DICOM_Compression(), c.expected) << c.uid;
  }
  EXPECT_EQ(DicomTransferSyntax(static_cast<TIEDicomCompression>(11)), "");
  for (int i = 0; i <= iedcMPEG; ++i) {
    TIOParams p;
    p.SetDICOM_Compression(static_cast<TIEDicomCompression>(i));
    EXPECT_EQ(p.DICOM_Compression(), i);
  }
}

TEST(IOParams, GPSCoordinatesNormalised)
{
  const struct {
    double d, m, s;
    const char* ref;
    bool latitude;
    double ed, em, es;
    const char* eref;
  } cases[] = {
      {12.5, 0, 0, "S", true, 12, 30, 0, "S"},
      {0, 0, 0, "", true, 0, 0, 0, "N"},
      {0, 0, 0, "", false, 0, 0, 0, "E"},
      {10, 0, 0, "w", false, 10, 0, 0, "E"},
      {10, 90, 0, "W", false, 11, 30, 0, "W"},
  };
  for (const auto& c : cases) {
    TIOParams p;
    double *d = &p.EXIF_GPSLatitudeDegrees, *m = &p.EXIF_GPSLatitudeMinutes, *s = &p.EXIF_GPSLatitudeSeconds;
    std::string* ref = &p.EXIF_GPSLatitudeRef;
    if (!c.latitude) {
      d = &p.EXIF_GPSLongitudeDegrees;
      m = &p.EXIF_GPSLongitudeMinutes;
      s = &p.EXIF_GPSLongitudeSeconds;
      ref = &p.EXIF_GPSLongitudeRef;
    }
    *d = c.d;
    *m = c.m;
    *s = c.s;
    *ref = c.ref;
    p.AdjustGPSCoordinates();
    EXPECT_EQ(*d, c.ed);
    EXPECT_EQ(*m, c.em);
    EXPECT_NEAR(*s, c.es, 1e-9);
    EXPECT_EQ(*ref, c.eref);
    EXPECT_EQ(p.EXIF_GPSDestLatitudeRef, "N");
  }
}

TEST(IOParams, ProfilesMadeOnFirstUse)
{
  TIOParams p;
  EXPECT_TRUE(p.OutputICCProfile().IsValid());
  EXPECT_FALSE(p.InputICCProfile().IsValid());
  EXPECT_TRUE(p.HasInputICCProfile());
  p.SetDefaultParams();
  EXPECT_FALSE(p.HasInputICCProfile());
}

TEST(IOParams, FileTypeText)
{
  InitImagingUnits();
  const struct {
    int type;
    std::function<void(TIOParams&)> set;
    const char16_t* expected;
  } cases[] = {
      {0, [](TIOParams&) {}, u""},
      {1, [](TIOParams& p) { p.TIFF_Compression = ioTIFF_LZW; }, u"TIFF Image (TIFF) LZW"},
      {1, [](TIOParams& p) { p.TIFF_Compression = ioTIFF_UNKNOWN; }, u"TIFF Image (TIFF)"},
      {3, [](TIOParams& p) { p.JPEG_ColorSpace = ioJPEG_RGB; }, u")"},
      {3, [](TIOParams& p) { p.JPEG_ColorSpace = ioJPEG_YCbCr; }, u") YCbCr"},
      {5, [](TIOParams& p) { p.BMP_Version = ioBMP_BMOS2V1; }, u") OS/2 v.1"},
      {11, [](TIOParams& p) { p.TGA_Compressed = false; }, u") Uncompressed"},
      {20, [](TIOParams& p) { p.RAW_Camera = "Nikon"; }, u")(Nikon)"},
      {20, [](TIOParams&) {}, u")()"},
      {9999, [](TIOParams&) {}, u""},
  };
  for (const auto& c : cases) {
    TIOParams p;
    p.FileType = c.type;
    c.set(p);
    const qvx::String text = p.FileTypeStr();
    const qvx::String expected = c.expected;
    if (c.type <= 1 || c.type == 9999)
      EXPECT_EQ(text, expected);
    else
      EXPECT_TRUE(text.ends_with(expected) && text.size() > expected.size() + 3) << c.type;
  }
  DoneImagingUnits();
}

TEST(IOParams, AssignEXIFCopiesTheBlockThroughTheWriteActions)
{
  TIOParams source, dest;
  source.EXIF_HasEXIFData = true;
  source.SetEXIF_XResolution(72.9);
  source.SetEXIF_YResolution(200);
  source.SetEXIF_Orientation(8);
  source.SetEXIF_FNumber(2.8);
  source.EXIF_GPSDestLatitudeRef = "S";
  source.EXIF_GPSDestLongitudeRef = "W";
  source.EXIF_XPTitle = u"title";
  source.EXIF_Bitmap = std::make_shared<TIEBitmap>(4, 3, ie24RGB);
  const auto own = std::make_shared<TIEBitmap>(1, 1, ie8g);
  dest.EXIF_Bitmap = own;
  dest.SetEXIF_ExposureTime(0.5);  // not in the source: its tag goes

  AssignEXIF(source, dest, false);
  EXPECT_TRUE(dest.EXIF_HasEXIFData);
  EXPECT_EQ(dest.EXIF_Bitmap, own);  // without the thumbnail
  EXPECT_EQ(dest.DpiX(), 72);
  EXPECT_EQ(dest.EXIF_XResolution(), 72.9);
  EXPECT_EQ(dest.DpiY(), 200);
  EXPECT_EQ(dest.TIFF_Orientation(), 8);
  EXPECT_EQ(dest.EXIF_GPSDestLatitudeRef, "S");
  EXPECT_EQ(dest.EXIF_GPSDestLongitudeRef, "W");
  EXPECT_EQ(dest.EXIF_XPTitle, u"title");
  EXPECT_TRUE(HasTag(dest, 33437));
  EXPECT_FALSE(HasTag(dest, 33434));
  EXPECT_EQ(dest.EXIF_ExposureTime(), -1);

  AssignEXIF(source, dest, true);
  EXPECT_EQ(dest.EXIF_Bitmap, source.EXIF_Bitmap);
  EXPECT_EQ(dest.EXIF_Tags().size(), 1u);
}

void FakeTIFFLZWCompress(const std::uint8_t*, int, qvx::TStream&, void*&) {}
void FakeGIFLZWDecompress(qvx::TStream&, int, int, bool, std::uint8_t*) {}

TEST(IOParams, LZWCodersComeFromTheSettingsAndAreCopied)
{
  TIEImgKitGlobalSettings& g = IEGlobalSettings();
  const TIEImgKitGlobalSettings saved = g;
  g.DefTIFF_LZWCOMPFUNC = nullptr;
  g.DefGIF_LZWDECOMPFUNC = nullptr;
  TIOParams before;  // made while the settings hold no coders
  EXPECT_EQ(before.TIFF_LZWCompFunc, nullptr);
  EXPECT_EQ(before.GIF_LZWDecompFunc, nullptr);
  g.DefTIFF_LZWCOMPFUNC = FakeTIFFLZWCompress;
  g.DefGIF_LZWDECOMPFUNC = FakeGIFLZWDecompress;
  TIOParams p;
  EXPECT_EQ(p.TIFF_LZWCompFunc, &FakeTIFFLZWCompress);
  EXPECT_EQ(p.GIF_LZWDecompFunc, &FakeGIFLZWDecompress);
  EXPECT_EQ(p.TIFF_LZWDecompFunc, nullptr);
  before.Assign(p);
  EXPECT_EQ(before.TIFF_LZWCompFunc, &FakeTIFFLZWCompress);
  EXPECT_EQ(before.GIF_LZWDecompFunc, &FakeGIFLZWDecompress);
  g = saved;
  before.SetDefaultParams();
  EXPECT_EQ(before.TIFF_LZWCompFunc, nullptr);
}

}  // namespace
}  // namespace imaging
