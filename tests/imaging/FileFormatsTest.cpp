/*
 * Checks the table of file formats and two helpers used by readers and writers. The table is
 * shared by the whole program: starting the units fills it, lookups by type, extension or file
 * name search it, and registering appends an entry that the table then owns. Tests that touch it
 * therefore run between start and shutdown. The last test needs neither, as it deals with the
 * progress record and with writes that fall short.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "imaging/ieFileFormats.h"
#include "imaging/ieUnits.h"

namespace imaging {
namespace {

// Starts and stops the units around each test, so entries one test adds do not reach the next.
// GoogleTest calls TearDown even after a failed ASSERT.
class ImagingFormats : public ::testing::Test {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

TEST_F(ImagingFormats, BuiltInEntriesInTheirOrder)
{
  const auto& formats = FileFormats();
  ASSERT_EQ(formats.size(), 26u);  // HD Photo needs an imaging component this platform lacks
  EXPECT_EQ(formats[0]->FileType, ioTIFF);
  EXPECT_EQ(formats[5]->FileType, ioBMPRAW);
  EXPECT_EQ(formats[25]->FileType, ioSVG);
  for (const auto& f : formats) EXPECT_TRUE(f->InternalFormat) << f->FileType;
  const TIEFileFormatInfo* cursor = FindFileFormatByType(ioCUR);
  ASSERT_NE(cursor, nullptr);
  // A null function pointer marks a direction the format lacks, so callers must test it before the
  // call.
  EXPECT_NE(cursor->ReadFunction, nullptr);
  EXPECT_EQ(cursor->WriteFunction, nullptr);
  const TIEFileFormatInfo* pdf = FindFileFormatByType(ioPDF);
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->ReadFunction, nullptr);
  EXPECT_EQ(pdf->FullName, u"Adobe PDF");
  EXPECT_EQ(FindFileFormatByType(ioJ2K)->DialogPage, PreviewPage(ppJ2000));
  EXPECT_EQ(FindFileFormatByType(0), nullptr);
  EXPECT_EQ(FindFileFormatByType(ioAVI), nullptr);
  EXPECT_EQ(FindFileFormatByType(ioHDP), nullptr);
}

TEST_F(ImagingFormats, LookupsByExtensionAndFileName)
{
  // Case and a leading dot do not matter, but the extension must match whole: "TI" finds nothing
  // although "TIF" does.
  for (const char16_t* ext : {u".TIF", u"tif", u"TIF", u"g3f"}) {
    const TIEFileFormatInfo* tiff = FindFileFormatByExtension(ext);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->FileType, ioTIFF);
  }
  EXPECT_EQ(FindFileFormatByExtension(u""), nullptr);
  EXPECT_EQ(FindFileFormatByExtension(u"."), nullptr);
  EXPECT_EQ(FindFileFormatByExtension(u"TI"), nullptr);
  const struct {
    const char16_t* Name;
    int Type;
  } names[] = {{u"/tmp/a.JPG", ioJPEG}, {u"b.nef", ioRAW}, {u"c.mpeg", ioMPEG}, {u"c.MPE", ioMPEG}, {u"d.wmv", ioWMV},
               {u"e.avi", 0},          {u"noext", 0},     {u"dir.png/file", 0}, {u"f.svg", ioSVG}};
  // The names are plain ASCII, so narrowing them unit by unit for the failure message loses
  // nothing.
  for (const auto& n : names) EXPECT_EQ(ExtensionFileType(n.Name), n.Type) << std::string(n.Name, n.Name + std::char_traits<char16_t>::length(n.Name));
}

TEST_F(ImagingFormats, RegisterFillsTheSuitableExtensionAndUnregisterRemovesTheFirst)
{
  const std::size_t before = FileFormats().size();
  // Both entries share type 90 and leave SuitableExtension empty, so it is filled from the first
  // item of the list: "ABC;ABD" gives "ABC". Lookup by type returns the earlier entry, and removal
  // takes one entry per call.
  for (const char16_t* extensions : {u"ABC;ABD", u"XYZ"}) {
    auto entry = std::make_unique<TIEFileFormatInfo>();
    entry->FileType = 90;
    entry->Extensions = extensions;
    RegisterFileFormat(std::move(entry));
  }
  ASSERT_EQ(FileFormats().size(), before + 2);
  EXPECT_EQ(FileFormats()[before]->SuitableExtension, u"ABC");
  EXPECT_EQ(FileFormats()[before + 1]->SuitableExtension, u"XYZ");
  EXPECT_EQ(FindFileFormatByType(90)->Extensions, u"ABC;ABD");
  EXPECT_EQ(ExtensionFileType(u"x.abd"), 90);
  UnregisterFileFormat(90);
  EXPECT_EQ(FindFileFormatByType(90)->Extensions, u"XYZ");
  UnregisterFileFormat(90);
  UnregisterFileFormat(90);  // none left: nothing happens
  EXPECT_EQ(FileFormats().size(), before);
}

TEST(ImagingKitOperations, ProgressRecordAndSafeWrite)
{
  bool aborting = true;
  TProgressRec rec;
  rec.val = 5;
  // With false the caller's flag keeps its value, with true it is cleared. The record stores the
  // flag's address, so the flag must outlive it.
  InitProgressRec(aborting, false, rec);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(rec.Aborting, &aborting);
  EXPECT_EQ(rec.val, 0);
  EXPECT_FALSE(rec.fOnProgress);
  InitProgressRec(aborting, true, rec);
  EXPECT_FALSE(aborting);

  // A stream that takes only two bytes of each write.
  class TShortStream : public qvx::TMemoryStream {
  public:
    std::size_t Write(const void* b, std::size_t n) override { return TMemoryStream::Write(b, std::min<std::size_t>(n, 2)); }
  } stream;
  // Two bytes fit in one write and leave the flag alone. Of three bytes the stream takes two, and
  // this short count raises the flag.
  SafeStreamWrite(stream, aborting, "ab", 2);
  EXPECT_FALSE(aborting);
  SafeStreamWrite(stream, aborting, "abc", 3);
  EXPECT_TRUE(aborting);
}

}  // namespace
}  // namespace imaging
