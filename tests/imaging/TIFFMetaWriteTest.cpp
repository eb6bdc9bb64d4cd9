// EXIF, GPS, interoperability and block metadata written by the TIFF writer,
// injected into existing pages, and EXIF blocks for JPEG files.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieEXIF.h"
#include "imaging/ieICC.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieIPTC.h"
#include "imaging/ieJPEG.h"
#include "imaging/ieMakerNote.h"
#include "imaging/ieMask.h"
#include "imaging/ieSettings.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFMetaWrite.h"
#include "imaging/ieTIFFPages.h"
#include "imaging/ieTIFFRead.h"
#include "imaging/ieUnits.h"
#include "support/MiniTiff.h"
#include "support/TIFFWriteSupport.h"

namespace imaging {
namespace {

using namespace tiffwrite;

// The length 8 is given because the text holds zero bytes. Built from the bare literal, the string
// would stop at the first zero and hold 5 characters, and the comment code would lose its padding.
const std::string kAsciiCode("ASCII\0\0\0", 8);

// Sets values for four directories at once: the page itself (make, model, date), the EXIF
// directory, the GPS directory and the interoperability directory. FNumber is deliberately left
// unset, because the first test checks that an unset field gets no entry. Set it here and that
// check fails.
void FillEXIF(TIOParams& P)
{
  P.EXIF_HasEXIFData = true;
  P.EXIF_Make = "Nestwick";
  P.EXIF_Model = "Model Z";
  P.EXIF_DateTime = "2026:12:16 10:00:00";
  P.SetEXIF_ExposureTime(0.004);
  // The -1 values mark unused places. Two of the four numbers are real, so the tests expect an
  // entry with a count of 2, not 4.
  P.EXIF_SubjectArea = {10, 20, -1, -1};
  P.EXIF_UserCommentCode = kAsciiCode;
  P.EXIF_UserComment = u"abc";
  P.EXIF_ExifVersion = "0230";
  // Text form of a four-byte value. The writer fills the missing parts with zeros, so "2.2"
  // becomes the bytes 2, 2, 0, 0, which exiftool prints as 2.2.0.0.
  P.EXIF_GPSVersionID = "2.2";
  P.EXIF_GPSLatitudeRef = "N";
  P.EXIF_GPSLatitudeDegrees = 45, P.EXIF_GPSLatitudeMinutes = 30, P.EXIF_GPSLatitudeSeconds = 15;
  P.EXIF_InteropIndex = "R98";
  P.EXIF_InteropVersion = "0100";
}

// The directory a pointer tag of Page leads to.
TIETIFFIFDReader SubDirectory(const TPage& Page, std::uint16_t Tag)
{
  TIETIFFIFDReader sub;
  sub.Assign(Page.Reader());
  int count = 0;
  // The pointer tag's value serves as the offset of the directory to read. A failure is reported
  // with EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns a reader. The tag number in the message tells which pointer failed.
  EXPECT_TRUE(sub.ReadIFD(0, Page.Reader().ReadInteger(Tag, 0, 0), count)) << Tag;
  return sub;
}

std::string Exiftool(const std::string& Path, const std::string& Options)
{
  // With -S exiftool prints plain "Tag: value" lines, the form the expected strings are written
  // in. Its error stream is merged into the output, so a failed run shows its reason in the test
  // message.
  return qvx::testing::RunTool("/usr/bin/exiftool -S " + Options + " " + qvx::testing::Quoted(Path) + " 2>&1").Output;
}

// exiftool's validation finds no fault in what we wrote; what it lists as
// missing (tags a camera would add) and its minor remarks are not faults.
void ExpectNoExiftoolFaults(const std::string& Path)
{
  // The option -a keeps repeated tags. Without it exiftool would show one Warning line and hide
  // further ones of the same name.
  const std::string report = Exiftool(Path, "-validate -warning -a");
  std::size_t start = 0;
  while (start < report.size()) {
    // When the last line has no newline, find gives npos and min turns that into the end of the
    // report. The next start is then one past the size, which ends the loop.
    const std::size_t end = std::min(report.find('\n', start), report.size());
    const std::string line = report.substr(start, end - start);
    if (line.starts_with("Warning:") && line.find("[minor]") == std::string::npos &&
        line.find("Missing required") == std::string::npos)
      ADD_FAILURE() << line;
    start = end + 1;
  }
}

// Writes one page with EXIF, GPS, interoperability, IPTC, XMP and ICC data, then checks it in
// three ways: the raw directory entries, our own reader, and exiftool. The first two come before
// the tool is asked for, so they run on machines without it.
TEST(TIFFMetaWrite, PageMetadataReadsBackInExiftool)
{
  InitImagingUnits();
  auto picture = Colourful(16, 8);
  TIOParams params;
  FillEXIF(params);
  const std::string name = "Nestwick";  // 7 + 5 + 8 = 20 bytes of IPTC: five LONGs
  params.IPTC_Info().AddBufferItem(2, 5, name.data(), static_cast<int>(name.size()));
  params.SetXMP_Info(
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"Nestwick Viewer\"/>"
      "</rdf:RDF></x:xmpmeta>");
  qvx::TMemoryStream icc;
  icc.LoadFromFile(u"/usr/share/color/icc/sRGB.icc");
  params.InputICCProfile().LoadFromBuffer(icc.Data().data(), icc.Data().size());
  const TWritten out = Write(*picture, params);
  ASSERT_FALSE(out.aborting);

  const TPage page(out.data, 0);
  // The IPTC block is stored as LONGs rather than bytes, so its count is in units of four: 20
  // bytes give 5.
  EXPECT_EQ(page.Type(33723), ttLong);
  EXPECT_EQ(page.Count(33723), 5);
  const TIETIFFIFDReader exif = SubDirectory(page, 34665);
  EXPECT_EQ(exif.GetDataNum(exif.FindTAG(37510)), 12u);  // "ASCII" code and "abc" with its zero
  // The two -1 places of the subject area are not written.
  EXPECT_EQ(exif.GetDataNum(exif.FindTAG(37396)), 2u);
  EXPECT_EQ(exif.GetDataNum(exif.FindTAG(36864)), 4u);
  EXPECT_GE(exif.FindTAG(33434), 0);
  EXPECT_LT(exif.FindTAG(33437), 0);  // FNumber was never set: not in the tag list

  // Our reader gets every field back.
  TIOParams read;
  {
    qvx::TMemoryStream stream(out.data);
    bool aborting = false;
    TProgressRec progress;
    InitProgressRec(aborting, true, progress);
    std::unique_ptr<TIEMask> mask;
    int pages = 0;
    // A null bitmap together with the preview flag asks for the page's parameters without its
    // pixels, which is enough to compare the metadata.
    TIFFReadStream(nullptr, stream, pages, read, progress, true, mask, false, true, false, false);
  }
  EXPECT_EQ(read.EXIF_Make, "Nestwick");
  EXPECT_EQ(read.EXIF_UserComment, u"abc");
  EXPECT_EQ(read.EXIF_GPSVersionID, "2.2");
  EXPECT_EQ(read.EXIF_InteropIndex, "R98");
  EXPECT_EQ(read.EXIF_SubjectArea[1], 20);
  // The time is stored as a fraction of two integers, so it is compared within a tolerance and not
  // for exact equality.
  EXPECT_NEAR(read.EXIF_ExposureTime(), 0.004, 1e-9);

  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/exiftool"), "libimage-exiftool-perl");
  TToolCheck tools(out.data);
  const std::string tags = Exiftool(tools.Path(),
                                    "-Make -Model -ModifyDate -ExposureTime -SubjectArea -UserComment -ExifVersion "
                                    "-GPSVersionID -GPSLatitude -InteropIndex -InteropVersion -ObjectName "
                                    "-CreatorTool -ProfileDescription");
  // These are exiftool's renderings of what FillEXIF set: 0.004 seconds appears as 1/250, the two
  // used subject area values as "10 20", and the latitude as degrees, minutes and seconds. The
  // whole output is added to the message, since one missing tag is easier to understand beside the
  // others.
  for (const char* expected : {"Make: Nestwick", "Model: Model Z", "ModifyDate: 2026:12:16 10:00:00",
                               "ExposureTime: 1/250", "SubjectArea: 10 20", "UserComment: abc", "ExifVersion: 0230",
                               "GPSVersionID: 2.2.0.0", "GPSLatitude: 45 deg 30' 15.00\"", "InteropIndex: R98",
                               "InteropVersion: 0100", "ObjectName: Nestwick", "CreatorTool: Nestwick Viewer",
                               "ProfileDescription: sRGB"})
    EXPECT_NE(tags.find(expected), std::string::npos) << expected << "\n" << tags;
  ExpectNoExiftoolFaults(tools.Path());
}

// Parameters only, as the TIFF reader fills them.
void ReadParams(const std::string& Data, TIOParams& Params)
{
  qvx::TMemoryStream stream(Data);
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  std::unique_ptr<TIEMask> mask;
  int pages = 0;
  TIFFReadStream(nullptr, stream, pages, Params, progress, true, mask, false, true, false, false);
}

// What exiftool wrote (a Nikon maker note among it) read, written again by us
// and read back: every field and the maker note's tags, decoded or raw.
TEST(TIFFMetaWrite, ExiftoolsMetadataSurvivesAWriteAndARead)
{
  InitImagingUnits();
  const testing::TBytes bytes = testing::LoadBytes(std::string(QVX_FIXTURES) + "/image/tiffpages/metadata.tif");
  ASSERT_FALSE(bytes.empty());
  for (const TIEEXIFMakerNotesHandling handling : {iemhDecodeOrDiscardRaw, iemhDecodeAndSaveRaw}) {
    SCOPED_TRACE(handling);
    // The setting is global and is consulted while reading, so it has to be in place before the
    // first ReadParams. It stays the same for the second read, which lets both passes of the round
    // trip treat the maker note alike.
    IEGlobalSettings().EXIFMakerNotesHandling = handling;
    TIOParams first;
    ReadParams(std::string(bytes.begin(), bytes.end()), first);
    auto picture = Colourful(8, 8);
    const TWritten out = Write(*picture, first);
    ASSERT_FALSE(out.aborting);
    TIOParams p;
    ReadParams(out.data, p);
    EXPECT_EQ(p.EXIF_Make, "Nestwick");
    EXPECT_EQ(p.EXIF_Model, "Model One");
    EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), 1.0 / 125);
    EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 2.8);
    EXPECT_EQ(p.EXIF_ISOSpeedRatings[0], 400);
    EXPECT_EQ(p.EXIF_LensModel, "Lens Z");
    // The three parts are added up so that the split between them does not matter: 48 degrees and
    // 30 minutes give 48 + 30/60 = 48.5.
    EXPECT_NEAR(p.EXIF_GPSLatitudeDegrees + p.EXIF_GPSLatitudeMinutes / 60 + p.EXIF_GPSLatitudeSeconds / 3600, 48.5, 1e-9);
    EXPECT_EQ(p.EXIF_UserComment, u"hello comment");
    EXPECT_NE(p.XMP_Info().find("A title"), std::string::npos);
    // Compared with the count of the first read, not with a fixed number, because the fixture
    // decides how many records there are.
    EXPECT_EQ(p.IPTC_Info().Count(), first.IPTC_Info().Count());
    EXPECT_EQ(p.InputICCProfile().Description(), "sRGB");
    const TIETagsHandler& note = p.EXIF_MakerNote();
    EXPECT_EQ(note.IFD().NumTags(), 2);
    EXPECT_EQ(note.IFD().ReadString(4, true), "NESTWICK FINE");
  }
  // Puts the global setting back to the value other tests start from. Otherwise the last mode of
  // the loop would leak into them.
  IEGlobalSettings().EXIFMakerNotesHandling = iemhDecodeOrDiscardRaw;
}

TEST(TIFFMetaWrite, IPTCIsPaddedToWholeLongs)
{
  InitImagingUnits();
  // 7 + 5 + n bytes: n = 2 leaves 14, two bytes short of four LONGs.
  const struct {
    // The text lengths cover both sides of the boundary: 2 characters make 14 bytes and are padded
    // to 16, 4 characters make exactly 16 and need no padding, and 5 characters make 17 and take a
    // fifth LONG.
    std::string data;
    std::int64_t longs;
  } cases[] = {{"ab", 4}, {"abcd", 4}, {"abcde", 5}};
  for (const auto& c : cases) {
    auto picture = Colourful(4, 4);
    TIOParams params;
    params.IPTC_Info().AddBufferItem(2, 5, c.data.data(), static_cast<int>(c.data.size()));
    const TWritten out = Write(*picture, params);
    const TPage page(out.data, 0);
    EXPECT_EQ(page.Count(33723), c.longs) << c.data;
    // Four or more LONGs cannot fit in the four value bytes of a classic directory entry, so the
    // block is fetched from the position the entry points to.
    const auto at = static_cast<std::size_t>(page.Reader().GetDataPos(page.Reader().FindTAG(33723)));
    const std::string raw = out.data.substr(at, static_cast<std::size_t>(c.longs) * 4);
    TIEIPTCInfoList list;
    ASSERT_TRUE(list.LoadFromStandardBuffer(raw.data(), static_cast<int>(raw.size())));
    // The text sits in the last item because 7 bytes of the block come before its own 5-byte
    // header. An exact match also shows that the padding did not become part of the text.
    EXPECT_EQ(list.Item(list.Count() - 1).Data, c.data);
  }
}

// Runs the writer with version texts of 4, 3, 5 and 0 characters. The count equals the text length
// because this tag carries no closing zero, unlike the ASCII tags such as GPS tag 10, where "3"
// counts as 2.
TEST(TIFFMetaWrite, ShortTextsStayInTheirEntriesAndEmptyOnesAreLeftOut)
{
  InitImagingUnits();
  const struct {
    std::string version;
    std::int64_t count;  // 0: no entry
  } cases[] = {{"0230", 4}, {"023", 3}, {"02301", 5}, {"", 0}};
  for (const auto& c : cases) {
    auto picture = Colourful(4, 4);
    TIOParams params;
    FillEXIF(params);
    params.EXIF_ExifVersion = c.version;
    // An emptied status must leave no GPS tag 9 behind, while the one-character measure mode must
    // appear as tag 10.
    params.EXIF_GPSStatus.clear();
    params.EXIF_GPSMeasureMode = "3";
    const TWritten out = Write(*picture, params);
    const TPage page(out.data, 0);
    const TIETIFFIFDReader exif = SubDirectory(page, 34665);
    const int index = exif.FindTAG(36864);
    // FindTAG gives a negative index for a missing tag. It is turned into a count of 0 here, so
    // GetDataNum is not called with an invalid index.
    EXPECT_EQ(index < 0 ? 0 : static_cast<std::int64_t>(exif.GetDataNum(index)), c.count) << c.version;
    if (c.count > 0) {
      EXPECT_EQ(exif.ReadString(36864, true), c.version);
    }
    const TIETIFFIFDReader gps = SubDirectory(page, 34853);
    EXPECT_LT(gps.FindTAG(9), 0);
    EXPECT_EQ(gps.GetDataNum(gps.FindTAG(10)), 2u);  // "3" and its zero, in the entry
    EXPECT_EQ(gps.ReadRawData(0), (TIEArrayOfByte{2, 2, 0, 0}));
    // libtiff takes every tag it knows (it does not know the interoperability pointer).
    if (c.count == 4 || c.count == 0) {  // libtiff wants versions of exactly 4 bytes
      const std::string info = TToolCheck(out.data).Tiffinfo();
      EXPECT_EQ(info.find("ignored"), std::string::npos) << info;
    }
  }
}

TEST(TIFFMetaWrite, GPSVersionFromText)
{
  // Missing parts become zero and parts after the fourth are dropped: "2.3.1.0.9" keeps 2, 3, 1,
  // 0, and empty text gives four zeros.
  EXPECT_EQ(GPSVersionFromText("2.2"), (std::array<std::uint8_t, 4>{2, 2, 0, 0}));
  EXPECT_EQ(GPSVersionFromText("2.3.1.0.9"), (std::array<std::uint8_t, 4>{2, 3, 1, 0}));
  EXPECT_EQ(GPSVersionFromText(""), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(TIFFMetaWrite, InjectedMakeReplacesTheOldAndKeepsTheModel)
{
  InitImagingUnits();
  auto picture = Colourful(12, 6);
  TIOParams first;
  first.EXIF_HasEXIFData = true;
  first.EXIF_Make = "Old";
  first.EXIF_Model = "Keep";
  const std::string file = Write(*picture, first).data;

  TIOParams injected;
  injected.EXIF_HasEXIFData = true;
  injected.EXIF_Make = "New";
  qvx::TMemoryStream stream(file);
  // The same stream is both source and target, so the injection has to cope with reading from what
  // it replaces. With streams given, the two file names stay empty. The result 1 is the success
  // this test expects.
  EXPECT_EQ(TIFFInjectEXIF(&stream, &stream, {}, injected, 0, {}), 1);
  const TPage page(stream.Data(), 0);
  // The injected parameters hold no model, and an empty field must not wipe out the one already in
  // the page.
  EXPECT_EQ(page.Text(271), "New");
  EXPECT_EQ(page.Text(272), "Keep");
  TToolCheck tools(stream.Data());
  tools.ExpectCleanTiffinfo();
  tools.ExpectPillowPixels(RGBBytes(*picture));

  // By file names: the written file holds the same.
  TToolCheck files(file, "in.tif");
  const std::string written = files.Path() + ".out.tif";
  // The second way to call it: null streams and two file names. It starts from the untouched
  // original bytes, so its result can be compared byte for byte with the stream version.
  TIFFInjectEXIF(nullptr, nullptr, qvx::Utf8ToString(files.Path()), injected, 0, qvx::Utf8ToString(written));
  qvx::TMemoryStream result;
  result.LoadFromFile(qvx::Utf8ToString(written));
  EXPECT_EQ(result.Data(), stream.Data());
}

// The file is an 8-byte header, a 2-byte entry count, one 12-byte entry and a 4-byte zero for "no
// next directory", 26 bytes in all. The entry 0x010F is tag 271, ASCII, with a count of 3, so
// "Old" lies inside the entry itself. The length is passed explicitly because the text is full of
// zeros.
TEST(TIFFMetaWrite, BigEndianTargetIsLeftAsItWas)
{
  InitImagingUnits();
  // A one-page big-endian file by hand: the EXIF block is little-endian, so nothing is copied.
  const std::string file("MM\0*\0\0\0\x08"
                         "\0\x01"
                         "\x01\x0F\0\x02\0\0\0\x03Old\0"
                         "\0\0\0\0",
                         26);
  qvx::TMemoryStream in(file), out;
  TIOParams injected;
  injected.EXIF_HasEXIFData = true;
  injected.EXIF_Make = "New";
  TIFFInjectEXIF(&in, &out, {}, injected, 0, {});
  // The output still has to be a readable file with its old make. An empty output would fail here.
  EXPECT_EQ(TPage(out.Data(), 0).Text(271), "Old");
}

// ---------------------------------------------------------------- EXIF blocks

std::string TiffOf(const std::string& Block) { return Block.substr(6); }

TEST(EXIFBlock, BeginsWithExifAndALittleEndianHeader)
{
  InitImagingUnits();
  TIOParams params;
  FillEXIF(params);
  const std::string block = SaveEXIFToBuffer(params, true);
  // Six bytes of "Exif" with two zeros, then the four bytes that open a little-endian TIFF: ten in
  // all.
  EXPECT_EQ(block.substr(0, 10), std::string("Exif\0\0II*\0", 10));
  // Offsets in the block count from the TIFF header, not from the "Exif" mark, so the six leading
  // bytes must be cut off before it is parsed.
  const TPage ifd0(TiffOf(block), 0);
  EXPECT_EQ(ifd0.Pages(), 1);
  EXPECT_EQ(ifd0.Int(256), -1);  // no image tags
  // The flag adds the six-byte mark and changes nothing else here, so both forms are otherwise
  // identical.
  EXPECT_EQ(SaveEXIFToBuffer(params, false), TiffOf(block));

  TIOParams back;
  ASSERT_TRUE(LoadEXIFFromBuffer(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), back, true));
  EXPECT_EQ(back.EXIF_Make, "Nestwick");
  EXPECT_EQ(back.EXIF_Model, "Model Z");
  EXPECT_EQ(back.EXIF_DateTime, "2026:12:16 10:00:00");
  EXPECT_EQ(back.EXIF_UserComment, u"abc");
  EXPECT_EQ(back.EXIF_InteropIndex, "R98");
}

TEST(EXIFBlock, ThumbnailIsAnOldStyleJPEGSecondPage)
{
  InitImagingUnits();
  TIOParams params;
  FillEXIF(params);
  // Setting a bitmap is what asks for a thumbnail. The block then has a second directory, reached
  // from the first one's next offset, which the page count of 2 confirms.
  params.EXIF_Bitmap = Colourful(80, 60);
  const std::string block = SaveEXIFToBuffer(params, true);
  const TPage ifd1(TiffOf(block), 1);
  ASSERT_TRUE(ifd1.Read());
  EXPECT_EQ(ifd1.Pages(), 2);
  // Compression 6 is TIFF's old-style JPEG, as the EXIF standard uses for compressed thumbnails.
  EXPECT_EQ(ifd1.Int(259), 6);
  TIOParams back;
  ASSERT_TRUE(LoadEXIFFromBuffer(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), back, true));
  ASSERT_TRUE(back.EXIF_Bitmap);
  EXPECT_EQ(back.EXIF_Bitmap->Width(), 80);
  EXPECT_EQ(back.EXIF_Bitmap->Height(), 60);
  EXPECT_EQ(back.EXIF_Make, "Nestwick");
}

std::shared_ptr<TIEBitmap> Noise(int Side)
{
  // Pseudo-random pixels hardly compress, which is what makes the thumbnail too large for a
  // marker. The seed is fixed, so the picture and the block size repeat from run to run.
  auto bitmap = std::make_shared<TIEBitmap>(Side, Side, ie24RGB);
  std::uint32_t state = 12345;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side * 3; ++x) {
      state = state * 1103515245 + 12345;
      // Takes the upper bits of the state, since the low bits of this kind of generator repeat
      // after short cycles and would give a pattern that compresses better.
      bitmap->ScanLine(y)[x] = static_cast<std::uint8_t>(state >> 16);
    }
  return bitmap;
}

TEST(EXIFBlock, ThumbnailThatWouldOverflowTheMarkerIsLeftOut)
{
  InitImagingUnits();
  TIOParams params;
  FillEXIF(params);
  params.EXIF_Bitmap = Noise(400);
  const std::string headed = SaveEXIFToBuffer(params, true);
  // A JPEG marker segment has a 16-bit length, so the headed block has an upper limit. The writer
  // meets it by dropping the thumbnail and keeping the fields, which leaves one page.
  EXPECT_LE(headed.size(), kMaxAPP1Data);
  EXPECT_EQ(TPage(TiffOf(headed), 0).Pages(), 1);
  // Without the header (a TIFF's EXIF), the thumbnail stays.
  const std::string plain = SaveEXIFToBuffer(params, false);
  EXPECT_GT(plain.size(), kMaxAPP1Data);
  EXPECT_EQ(TPage(plain, 0).Pages(), 2);
}

TEST(EXIFBlock, JPEGCarriesItAndOtherReadersAgree)
{
  InitImagingUnits();
  auto picture = Colourful(64, 48);
  TIOParams params;
  FillEXIF(params);
  params.EXIF_Bitmap = Colourful(32, 24);
  qvx::TMemoryStream jpeg;
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  JPEGWriteRegistered(jpeg, *picture, params, progress);
  ASSERT_FALSE(aborting);
  // Written again, the block replaces the one already in the marker list.
  qvx::TMemoryStream again;
  JPEGWriteRegistered(again, *picture, params, progress);
  // Equal bytes show two things: a second block was not appended to the markers kept in the
  // parameters, and the same input gives the same file.
  EXPECT_EQ(again.Data(), jpeg.Data());

  TToolCheck tools(jpeg.Data(), "out.jpg");
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/exiftool"), "libimage-exiftool-perl");
  const std::string tags = Exiftool(tools.Path(), "-Make -UserComment -ThumbnailLength -Compression");
  EXPECT_NE(tags.find("Make: Nestwick"), std::string::npos) << tags;
  EXPECT_NE(tags.find("UserComment: abc"), std::string::npos) << tags;
  EXPECT_NE(tags.find("ThumbnailLength: "), std::string::npos) << tags;
  ExpectNoExiftoolFaults(tools.Path());
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/djpeg"), "libjpeg-turbo-progs");
  // The order of the redirections matters: the error stream goes to the captured output first,
  // then the picture data is thrown away. Swapped, the messages would be thrown away as well and
  // the check for empty output would prove nothing.
  const auto djpeg = qvx::testing::RunTool("/usr/bin/djpeg " + qvx::testing::Quoted(tools.Path()) + " 2>&1 >/dev/null");
  EXPECT_EQ(djpeg.ExitCode, 0) << djpeg.Output;
  EXPECT_TRUE(djpeg.Output.empty()) << djpeg.Output;
}

}  // namespace
}  // namespace imaging
