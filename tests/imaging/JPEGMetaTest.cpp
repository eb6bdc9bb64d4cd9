/*
 * Follows metadata between three places: the markers in a JPEG file, the marker list in the
 * parameters, and the parsed fields for IPTC, XMP, annotations and resolution. Reading fills the
 * list and the fields; UpdateJPEGMarkers carries changed fields back into the list, which is done
 * before writing. The colour tests read one file under different global settings and compare
 * pixels, leftover markers and profile state. Those settings are shared by the whole process, so
 * their fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "support/MiniTiff.h"
#include "support/ToolRun.h"
#include "imaging/ieAnnot.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieJPEGLib.h"
#include "imaging/ieMarkers.h"
#include "imaging/ieOrientation.h"
#include "imaging/ieSettings.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

using TBytes = std::vector<std::uint8_t>;

class JPEGMeta : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

TJPEGMarker Marker(int Code, const std::string& Data) { return {Code, TBytes(Data.begin(), Data.end())}; }

std::string IPTCBlock(const std::string& Title)
{
  // Record 2, dataset 5 is the IPTC title. The returned string is used directly as the payload of
  // an APP13 marker.
  TIEIPTCInfoList list;
  list.AddBufferItem(2, 5, Title.data(), static_cast<int>(Title.size()));
  return list.SaveToStandardBuffer(true);
}

// A tag followed by the payload. After a read only the payload, "objects", is expected in the
// annotation data.
const std::string kAnnot = std::string("IMGKITXANNOT") + "objects";

// An 8 x 8 gray JPEG carrying the markers.
TBytes JpegWith(const std::vector<TJPEGMarker>& Markers)
{
  // One flat row serves for all eight lines; these tests look only at the markers.
  const TBytes row(8, 128);
  TJPEGWriteOptions options;
  options.Stored = TJPEGSpace::Gray;
  options.Markers = Markers;
  TBytes out;
  EXPECT_TRUE(EncodeJPEG(8, 8, TJPEGInput::Gray8, [&](int) { return row.data(); }, options, out));
  return out;
}

// Params is the caller's object and is not reset here, so a second call shows whether data from
// the first read are cleared. ASSERT needs a void function and leaves only this helper, so the
// calling test goes on after a failure.
void Read(const TBytes& Data, TIOParams& Params)
{
  qvx::TMemoryStream stream{std::string(Data.begin(), Data.end())};
  TIEBitmap bitmap;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  JPEGReadRegistered(stream, bitmap, Params, rec, false);
  ASSERT_FALSE(aborting);
}

std::vector<std::string> APP1s(TIEMarkerList& List)
{
  // The length is passed explicitly because payloads such as "Exif\0\0" contain zero bytes that
  // would end a C string.
  std::vector<std::string> out;
  for (int i = 0; i < List.Count(); ++i)
    if (List.MarkerType(i) == 0xE1) out.emplace_back(reinterpret_cast<const char*>(List.MarkerData(i)), List.MarkerLength(i));
  return out;
}

TEST_F(JPEGMeta, TheFirstBlockOfEachKindIsRead)
{
  // The first APP13 has the Photoshop signature but no IPTC records, so it must be passed over in
  // favour of "First". Of the two XMP packets and the two annotation blocks, the earlier one
  // counts.
  TIOParams p;
  Read(JpegWith({Marker(0xED, "Photoshop 3.0 but nothing"), Marker(0xED, IPTCBlock("First")), Marker(0xED, IPTCBlock("Second")),
                 Marker(0xE1, BuildXMPAPP1("<x:xmpmeta>one</x:xmpmeta>")), Marker(0xE1, kAnnot),
                 Marker(0xE1, BuildXMPAPP1("two")), Marker(0xE1, "IKXVIEWANNOTother")}),
       p);
  ASSERT_EQ(p.IPTC_Info().Count(), 1);
  EXPECT_EQ(p.IPTC_Info().Item(0).Data, "First");
  EXPECT_FALSE(p.IPTC_Info().UserChanged());
  EXPECT_EQ(p.XMP_Info(), "<x:xmpmeta>one</x:xmpmeta>");
  EXPECT_EQ(p.ImgKitAnnot().Data(), "objects");
  EXPECT_TRUE(p.ImgKitAnnot().IEVectObjects());
  // A file without blocks leaves none from the one before.
  Read(JpegWith({}), p);
  EXPECT_EQ(p.IPTC_Info().Count(), 0);
  EXPECT_TRUE(p.XMP_Info().empty());
  EXPECT_TRUE(p.ImgKitAnnot().IsEmpty());
}

// Size is what the block claims and Present is how many data bytes really follow, so the two can
// disagree. Name is the complete name field: its length byte, the characters, and a zero where
// needed to make the field even.
std::string PhotoshopResolution(const std::string& Name, std::uint32_t Size, std::size_t Present)
{
  // The explicit 14 keeps the zero that ends the signature. After it come the resource type, the
  // ID 0x03ED and the name; the loop below appends the size big-endian, so 16 becomes 00 00 00 10.
  std::string block = std::string("Photoshop 3.0\0", 14) + "8BIM" + "\x03\xED" + Name;
  for (int k = 3; k >= 0; --k) block += static_cast<char>(Size >> (8 * k));
  return block + std::string(Present, '\x07');
}

TEST_F(JPEGMeta, ThePhotoshopResolutionTakesTheCurrentDpi)
{
  // Each resolution is a 16.16 fixed-point number followed by two 16-bit units: 01 2C 00 00 is
  // 0x012C = 300, and 00 96 00 00 is 150.
  const std::string record("\x01\x2C\0\0\0\x01\0\x01\0\x96\0\0\0\x01\0\x01", 16);  // 300, 150 per inch
  // The block may be rewritten only if the name, the size field and at least 16 data bytes all
  // fit. In the last case the length byte claims 255 characters in a block of 7 bytes. Literals
  // such as "\x02" "ab" are split because a hex escape would otherwise take in the letters that
  // follow.
  struct TCase {
    const char* What;
    std::string Block;
    bool Rewritten;
  } cases[] = {
      {"empty name", PhotoshopResolution(std::string(2, '\0'), 16, 16), true},
      {"name of three", PhotoshopResolution("\x03" "abc", 16, 16), true},
      {"name of two, padded", PhotoshopResolution(std::string("\x02" "ab\0", 4), 16, 20), true},
      {"size below 16", PhotoshopResolution(std::string(2, '\0'), 15, 16), false},
      {"data cut", PhotoshopResolution(std::string(2, '\0'), 16, 15), false},
      {"name past the end", std::string("8BIM\x03\xED\xFF", 7), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TIOParams p;
    p.SetDpiX(300);
    p.SetDpiY(150);
    // With the flag set and no records, UpdateJPEGMarkers would remove the APP13 marker, as the
    // "changed to nothing" case of the IPTC test shows.
    p.IPTC_Info().SetUserChanged(false);  // as a read leaves it
    p.JPEG_MarkerList().AddMarker(0xED, c.Block.data(), static_cast<std::uint16_t>(c.Block.size()));
    UpdateJPEGMarkers(p);
    ASSERT_EQ(p.JPEG_MarkerList().Count(), 1);
    const std::string after(reinterpret_cast<const char*>(p.JPEG_MarkerList().MarkerData(0)), p.JPEG_MarkerList().MarkerLength(0));
    // The resolution is patched in place, so the block must keep its length.
    ASSERT_EQ(after.size(), c.Block.size());
    if (c.Rewritten) {
      // The 16 bytes after the size field, nothing else.
      const std::size_t at = after.find(record);
      // The search for the filler starts at 20 = 14 + 4 + 2, just past the signature, type and ID.
      // With an empty name the data begin at 20 + 2 + 4 = 26.
      ASSERT_EQ(at, c.Block.find('\x07', 20));
      EXPECT_EQ(after.substr(0, at), c.Block.substr(0, at));
      EXPECT_EQ(after.substr(at + 16), c.Block.substr(at + 16));
    } else {
      EXPECT_EQ(after, c.Block);
    }
  }
}

TEST_F(JPEGMeta, IPTCReplacesItsMarkerWhenChanged)
{
  // An existing marker wins over the records as long as they are unchanged. Without any marker the
  // records are written even though the flag is off.
  struct TCase {
    const char* What;
    bool Markers;     // the list holds an EXIF APP1 and an old APP13
    bool Changed;     // the records were changed by the user
    const char* Title;  // none: no records
    int APP13;        // APP13 markers after the update
    const char* Holds;  // the title the APP13 marker then holds
  } cases[] = {
      {"changed", true, true, "New", 1, "New"},
      {"changed to nothing", true, true, nullptr, 0, nullptr},
      {"unchanged", true, false, "New", 1, "Old"},
      {"records, no markers", false, false, "New", 1, "New"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TIOParams p;
    if (c.Markers) {
      const std::string exif = std::string("Exif\0\0", 6) + "II*";
      const std::string old = IPTCBlock("Old");
      p.JPEG_MarkerList().AddMarker(0xE1, exif.data(), static_cast<std::uint16_t>(exif.size()));
      p.JPEG_MarkerList().AddMarker(0xED, old.data(), static_cast<std::uint16_t>(old.size()));
    }
    if (c.Title) p.IPTC_Info().AddBufferItem(2, 5, c.Title, static_cast<int>(std::string(c.Title).size()));
    // Set after the record is added, so that the value of the case is the one UpdateJPEGMarkers
    // sees.
    p.IPTC_Info().SetUserChanged(c.Changed);
    UpdateJPEGMarkers(p);
    TIEMarkerList& list = p.JPEG_MarkerList();
    int app13 = 0;
    for (int i = 0; i < list.Count(); ++i) app13 += list.MarkerType(i) == 0xED;
    ASSERT_EQ(app13, c.APP13);
    if (!c.Holds) continue;
    TIEIPTCInfoList back;
    const int at = list.IndexOf(0xED);
    // Parsing the marker again, instead of comparing bytes, checks that the block is well formed
    // and holds the expected title.
    ASSERT_TRUE(back.LoadFromStandardBuffer(list.MarkerData(at), list.MarkerLength(at)));
    EXPECT_EQ(back.Item(0).Data, c.Holds);
  }
}

TEST_F(JPEGMeta, XMPAndAnnotationsReplaceTheirAPP1)
{
  TIOParams p;
  for (const std::string& block : {std::string("Exif\0\0II*", 9), BuildXMPAPP1("old"), kAnnot, BuildXMPAPP1("second")})
    p.JPEG_MarkerList().AddMarker(0xE1, block.data(), static_cast<std::uint16_t>(block.size()));
  p.SetXMP_Info("new");
  p.ImgKitAnnot().Clear();
  UpdateJPEGMarkers(p);
  // Only the first XMP packet is removed, and the new one goes to the end, which leaves "second"
  // ahead of "new". The cleared annotation loses its marker, and the EXIF block stays where it
  // was.
  EXPECT_EQ(APP1s(p.JPEG_MarkerList()),
            (std::vector<std::string>{std::string("Exif\0\0II*", 9), BuildXMPAPP1("second"), BuildXMPAPP1("new")}));
  // A packet too long for a marker leaves the old one out and adds nothing.
  p.SetXMP_Info(std::string(70000, 'x'));
  // A marker's 16-bit length counts its own two bytes, so a payload can have at most 65,533 bytes.
  // The packet removed in this round is "second", now the first in the list; "new" stays.
  p.ImgKitAnnot().LoadFromBuffer(kAnnot.data(), kAnnot.size());
  UpdateJPEGMarkers(p);
  EXPECT_EQ(APP1s(p.JPEG_MarkerList()), (std::vector<std::string>{std::string("Exif\0\0II*", 9), BuildXMPAPP1("new"), kAnnot}));
}

TEST_F(JPEGMeta, SavedBlocksAndResolutionReadBack)
{
  TIOParams p;
  Read(JpegWith({Marker(0xED, PhotoshopResolution(std::string(2, '\0'), 16, 16)), Marker(0xE1, BuildXMPAPP1("packet"))}), p);
  p.SetDpiX(200);
  p.SetDpiY(200);
  p.ImgKitAnnot().LoadFromBuffer(kAnnot.data(), kAnnot.size());
  // Puts the new resolution and the annotation into the marker list ahead of the write. The XMP
  // packet came from the file and must survive unchanged.
  UpdateJPEGMarkers(p);
  TIEBitmap picture(8, 8, ie24RGB);
  picture.Fill(0.5);
  qvx::TMemoryStream stream;
  bool aborting = false;
  TProgressRec rec;
  InitProgressRec(aborting, true, rec);
  JPEGWriteRegistered(stream, picture, p, rec);
  ASSERT_FALSE(aborting);
  TIOParams back;
  Read(TBytes(stream.Data().begin(), stream.Data().end()), back);
  EXPECT_EQ(back.XMP_Info(), "packet");
  EXPECT_EQ(back.ImgKitAnnot().Data(), "objects");
  EXPECT_EQ(back.DpiX(), 200);
  const int app13 = back.JPEG_MarkerList().IndexOf(0xED);
  ASSERT_GE(app13, 0);
  const std::string block(reinterpret_cast<const char*>(back.JPEG_MarkerList().MarkerData(app13)),
                          back.JPEG_MarkerList().MarkerLength(app13));
  // 0xC8 is 200, so both resolutions in the Photoshop block must have replaced the 0x07 filler.
  EXPECT_NE(block.find(std::string("\0\xC8\0\0\0\x01\0\x01\0\xC8\0\0\0\x01\0\x01", 16)), std::string::npos);
}

// Colour management of the read: an embedded profile converts the rows only
// with EnableCMS; applied, it is spent (APP2 markers gone), else it goes with
// the picture.
class JPEGColour : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override
  {
    // These settings outlive the fixture. Putting them back here also covers a test that returned
    // early on a failed ASSERT.
    IEGlobalSettings().EnableCMS = false;
    IEGlobalSettings().EXIFInteroperabilityIndexUsage = ieiiApplyAndReset;
    DoneImagingUnits();
  }

  // An 8 x 8 picture of red 200, green 100, blue 50, with the Adobe RGB profile when asked.
  static TBytes Orange(bool Profile)
  {
    // The initializer of TRGB is in the order blue, green, red.
    TIEBitmap picture(8, 8, ie24RGB);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) picture.SetPixels(x, y, TRGB{50, 100, 200});
    TIOParams p;
    // Full quality keeps the flat colour close to its original, within a summed difference of 6
    // after the round trip.
    p.JPEG_Quality = 100;
    if (Profile) p.InputICCProfile().Assign_AdobeRGB1998();
    qvx::TMemoryStream stream;
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    JPEGWriteRegistered(stream, picture, p, rec);
    EXPECT_FALSE(aborting);
    return TBytes(stream.Data().begin(), stream.Data().end());
  }

  // A snapshot taken after one read, since the bitmap and the parameters are local to ReadOut.
  struct TReadOut {
    TRGB pixel{};
    bool pictureProfile = false;  // the profile went with the picture
    bool app2 = false;            // APP2 markers are left in the list
    bool applied = false;         // the input profile was applied
    std::string interopIndex;
  };
  static TReadOut ReadOut(const TBytes& Data)
  {
    TReadOut r;
    qvx::TMemoryStream stream{std::string(Data.begin(), Data.end())};
    TIEBitmap bitmap;
    TIOParams p;
    bool aborting = false;
    TProgressRec rec;
    InitProgressRec(aborting, true, rec);
    JPEGReadRegistered(stream, bitmap, p, rec, false);
    r.app2 = p.JPEG_MarkerList().IndexOf(0xE2) >= 0;
    r.applied = p.HasInputICCProfile() && p.InputICCProfile().IsApplied();
    r.interopIndex = p.EXIF_InteropIndex;
    EXPECT_FALSE(aborting);
    r.pixel = bitmap.GetPixels(4, 4);
    r.pictureProfile = bitmap.ColorProfile().IsValid();
    return r;
  }
  // Sum of the three channel differences: {50, 100, 200} against {52, 99, 203} gives 2 + 1 + 3 =
  // 6.
  static int Distance(TRGB a, TRGB b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
};

TEST_F(JPEGColour, AnEmbeddedProfileConvertsOnlyWithColourManagement)
{
  const TBytes data = Orange(true);
  const TReadOut plain = ReadOut(data);
  EXPECT_LE(Distance(plain.pixel, TRGB{50, 100, 200}), 6);
  EXPECT_TRUE(plain.app2);
  EXPECT_TRUE(plain.pictureProfile);
  // The same bytes are read again, so this setting is the only thing that can explain a different
  // result.
  IEGlobalSettings().EnableCMS = true;
  const TReadOut managed = ReadOut(data);
  // Adobe RGB's orange is a deeper one in sRGB: red up, blue down.
  EXPECT_GT(managed.pixel.r, plain.pixel.r + 10);
  EXPECT_LT(managed.pixel.b, plain.pixel.b);
  EXPECT_FALSE(managed.app2);
  EXPECT_TRUE(managed.applied);
  EXPECT_FALSE(managed.pictureProfile);
}

TEST_F(JPEGColour, InteroperabilityIndexR03ChoosesAdobeRGB)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/exiftool"), "exiftool");
  const std::string path = PathOf("r03.jpg");
  const TBytes plain = Orange(false);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  // The tool edits the file in place, so the bytes must be loaded again afterwards; "plain" does
  // not have the tag.
  ASSERT_EQ(qvx::testing::RunTool("/usr/bin/exiftool -q -overwrite_original -InteropIndex=R03 " + qvx::testing::Quoted(path)).ExitCode, 0);
  const TBytes tagged = testing::LoadBytes(path);
  const TReadOut unmanaged = ReadOut(tagged);
  EXPECT_EQ(unmanaged.interopIndex, "R03");
  // Orange(false) assigned no profile, so the one expected here has to come from the index.
  EXPECT_TRUE(unmanaged.pictureProfile);
  IEGlobalSettings().EnableCMS = true;
  // With colour management on, the usage setting decides two things separately: whether the pixels
  // are converted, and whether the index is emptied afterwards.
  struct TCase {
    TIEEXIFInteroperabilityIndexUsage Usage;
    bool Converted;
    const char* IndexAfter;
  } cases[] = {{ieiiNone, false, "R03"}, {ieiiApplyOnly, true, "R03"}, {ieiiApplyAndReset, true, ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Usage);
    IEGlobalSettings().EXIFInteroperabilityIndexUsage = c.Usage;
    const TReadOut r = ReadOut(tagged);
    // The unmanaged read is the reference; a rise in red of more than 10 counts as converted.
    EXPECT_EQ(r.pixel.r > unmanaged.pixel.r + 10, c.Converted);
    EXPECT_EQ(r.interopIndex, c.IndexAfter);
  }
}

}  // namespace
}  // namespace imaging
