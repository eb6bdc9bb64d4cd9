// Messages converted to TIFF: the route's one multi-page file, its split into
// page files, the merge with the TIFFs of the message's parts (one output or
// one a part), the page headers painted on every page, and the EMF output's
// metafiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Common/xBase64.h"
#include "Common/xByteOrder.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/dmMail.h"
#include "Rendering/Mail/MailTaskOther.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieTIFFEditor.h"
#include "imaging/ieUnits.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;
using testing::Quoted;
using testing::RunTool;

// Page colours as 0xRRGGBB.
using TColors = std::vector<std::uint32_t>;

// A TIFF of 40 x 30 pixel pages, one a colour.
void WriteTIFF(const std::string& Path, const TColors& Pages)
{
  imaging::TImgKitIO io;
  for (std::size_t i = 0; i < Pages.size(); ++i) {
    // The one bitmap is allocated anew for every page, so nothing of the page before shows
    // through.
    io.IEBitmap()->Allocate(40, 30, imaging::ie24RGB);
    // The low byte goes in first because the pixel is stored blue first: 0x336699 becomes {0x99,
    // 0x66, 0x33}, and PageColors packs it back into 0x336699.
    const imaging::TRGB c{std::uint8_t(Pages[i]), std::uint8_t(Pages[i] >> 8), std::uint8_t(Pages[i] >> 16)};
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) reinterpret_cast<imaging::TRGB*>(io.IEBitmap()->ScanLine(y))[x] = c;
    // LZW loses nothing, so tests can compare the colours read back for exact equality.
    io.OwnParams().TIFF_Compression = imaging::ioTIFF_LZW;
    // Page 0 creates the file or replaces an old one; later pages are inserted at their own index,
    // which has to be set before the insert.
    if (i == 0) {
      io.SaveToFileTIFF(Utf8ToString(Path));
    } else {
      io.OwnParams().SetImageIndex(static_cast<int>(i));
      io.InsertToFileTIFF(Utf8ToString(Path));
    }
    // A fatal assertion leaves only this helper, which has to return void for it. The calling test
    // runs on and meets a file with fewer pages.
    ASSERT_FALSE(io.Aborting());
  }
}

// The colour of each page's middle pixel.
TColors PageColors(const std::string& Path)
{
  TColors colors;
  imaging::TImgKitIO io;
  // The page count is not asked for beforehand: each load returns it, and the loop ends once it no
  // longer exceeds the index. With two pages, the load of index 2 returns 2 and breaks. An
  // unreadable page ends the list early too, so callers compare the number of colours as well.
  for (int page = 0;; ++page) {
    io.OwnParams().SetImageIndex(page);
    const int count = io.LoadFromFileTIFF(Utf8ToString(Path));
    if (count <= page || io.Aborting()) break;
    imaging::TIEBitmap& b = *io.IEBitmap();
    // Brings fax, CMYK or other formats to 24 bits first, since the pixel is read with the 24-bit
    // accessor. A page of 40 x 30 is sampled at (20, 15).
    b.SetPixelFormat(imaging::ie24RGB);
    const imaging::TRGB c = b.GetPixel24RGB(b.Width() / 2, b.Height() / 2);
    colors.push_back(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
  }
  return colors;
}

// Sets the one value of Tag, a SHORT or a LONG held in its entry, in the
// directory of Page of a little-endian TIFF.
void SetTagValue(const std::string& Path, int Page, std::uint16_t Tag, std::uint32_t Value)
{
  std::string bytes;
  {
    std::ifstream in(Path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The length 4 is given because the signature holds a NUL, at which a plain C string would end.
  // The helper handles only this byte order.
  ASSERT_TRUE(bytes.starts_with(std::string("II*\0", 4)));
  // Bytes 4 to 7 of the header hold the offset of the first directory.
  std::size_t at = GetLE32(bytes.data() + 4);
  // Walks the chain of directories. Each is a 2-byte entry count, 12 bytes an entry and a 4-byte
  // link to the next: with 10 entries the link lies at 122 and the directory ends at 126. A link
  // of zero leads back to the header, whose "II" reads as 18761 entries, so a Page past the last
  // one fails the size check in a small file.
  for (int page = 0; page < Page; ++page) {
    // The count itself has to lie inside the file before the next check may read it to find the
    // directory's end.
    ASSERT_LE(at + 2, bytes.size());
    ASSERT_LE(at + 6 + 12 * std::size_t{GetLE16(bytes.data() + at)}, bytes.size());
    at = GetLE32(bytes.data() + at + 2 + 12 * std::size_t{GetLE16(bytes.data() + at)});
  }
  ASSERT_LE(at + 2, bytes.size());
  const std::size_t count = GetLE16(bytes.data() + at);
  ASSERT_LE(at + 2 + 12 * count, bytes.size());
  for (std::size_t entry = at + 2; entry < at + 2 + 12 * count; entry += 12) {
    if (GetLE16(bytes.data() + entry) != Tag) continue;
    // Only a single value of these types sits in the entry's last four bytes; a longer list may
    // leave an offset there, and overwriting that would redirect the tag.
    ASSERT_EQ(GetLE32(bytes.data() + entry + 4), 1u) << "one value";
    const std::uint16_t type = GetLE16(bytes.data() + entry + 2);
    // A SHORT fills just the first two of the four value bytes, so it is written with its own
    // width and must fit in 16 bits.
    if (type == 3) {
      ASSERT_LE(Value, 0xFFFFu);
      SetLE16(bytes.data() + entry + 8, static_cast<std::uint16_t>(Value));
    } else {
      ASSERT_EQ(type, 4) << "a SHORT or a LONG";
      SetLE32(bytes.data() + entry + 8, Value);
    }
    // The patch leaves the length as it was, so the other offsets in the file still hold. The
    // unnamed stream is closed at the end of the statement, and the caller can open the file at
    // once.
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << bytes;
    return;
  }
  FAIL() << "no tag " << Tag << " on page " << Page;
}

// The strip bytes of each page of a TIFF, joined.
std::vector<std::string> PageStrips(const std::string& Path)
{
  const imaging::TIETIFFHandler tiff(Utf8ToString(Path));
  std::vector<std::string> pages;
  for (int page = 0; page < tiff.PageCount(); ++page) {
    // Tag 273 is StripOffsets. The lookup gives an index into the page's entries, negative when
    // the page has no such tag.
    const int strips = tiff.FindTag(page, 273);
    // Added before the lookup is judged, so a page without strips still takes its place as an
    // empty string and the indices stay page numbers.
    pages.emplace_back();
    if (strips >= 0)
      for (const std::string& block : tiff.Page(page).Entries[static_cast<std::size_t>(strips)].Blocks) pages.back() += block;
  }
  return pages;
}

// The pixels of each page as 24-bit rows.
std::vector<std::vector<imaging::TRGB>> PagePixels(const std::string& Path)
{
  std::vector<std::vector<imaging::TRGB>> pages;
  imaging::TImgKitIO io;
  // Ends as PageColors does: at the first index the file does not have, or at a page that fails to
  // load. A short result therefore means a missing or unreadable page.
  for (int page = 0;; ++page) {
    io.OwnParams().SetImageIndex(page);
    if (io.LoadFromFileTIFF(Utf8ToString(Path)) <= page || io.Aborting()) break;
    imaging::TIEBitmap& b = *io.IEBitmap();
    b.SetPixelFormat(imaging::ie24RGB);
    pages.emplace_back();
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) pages.back().push_back(b.GetPixel24RGB(x, y));
  }
  return pages;
}

// An HTML message of Pages pages; Attached, when given, goes with it as a TIFF file.
std::string Message(int Pages, const std::string& Attached = {})
{
  std::string html = "<html><body>";
  // The last paragraph gets "auto" instead of "always", so no break follows it: three paragraphs
  // have two breaks and make three pages, without a blank fourth.
  for (int i = 1; i <= Pages; ++i)
    html += "<p style=\"page-break-after: " + std::string(i < Pages ? "always" : "auto") + "\">Page " +
            std::to_string(i) + "</p>";
  html += "</body></html>";
  std::string text =
      "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Pages\r\n"
      "Date: Mon, 6 May 2024 09:30:00 +0000\r\nMIME-Version: 1.0\r\n";
  // Without an attachment the message is a bare HTML part. With one, the HTML comes first in a
  // multipart message and the TIFF follows as base64, so its binary bytes survive as mail text.
  if (Attached.empty()) return text + "Content-Type: text/html\r\n\r\n" + html + "\r\n";
  return text + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/html\r\n\r\n" +
         html + "\r\n--b1\r\nContent-Type: image/tiff\r\nContent-Disposition: attachment; filename=\"scan.tif\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + EncodeBase64Lines(Attached) + "\r\n--b1--\r\n";
}

// Fixture for the TIFF and EMF tests. Convert runs a whole message through the mail task, Merge
// only its joining step; both work on the one FJob, so a test sets options there before calling
// them and reads the log lists afterwards. Options, list entries and log messages pile up within a
// test and start fresh in the next.
class MailTIFF : public testing::TTempFolderTest {
protected:
  MailTIFF()
  {
    InitMailUnits();
    imaging::EnsureImagingUnits();
    FJob.SetConvertType(mctTIFF);
    FJob.UseFileNameTemplate = false;
    FJob.TIFF().Compression = ioTIFF_LZW;  // the TIFF options' own defaults
    // Sorts the job's messages by level: errors and warnings are kept as UTF-8 text, other levels
    // are dropped. A part that is left out must show as a warning while FErrors stays empty.
    FJob.OnLog = [this](TCustomProperties&, TLogInfo Info, const String&, const String& Msg) {
      if (Info == liError) FErrors.push_back(StringToUtf8(Msg));
      if (Info == liWarning) FWarnings.push_back(StringToUtf8(Msg));
    };
  }

  // The message text converted into the temporary folder as Name.
  TConvertResult Convert(const std::string& Text, const char* Name, const char* SourceName = "mail.eml")
  {
    const std::string source = PathOf(SourceName);
    // The unnamed stream closes at the end of the statement, so the message is complete on disk
    // before the lines below read it.
    std::ofstream(source, std::ios::binary) << Text;
    TFileList& list = FJob.List();
    list.Add(Utf8ToString(source));
    // A test may convert several times with the same list, so the new message is the last entry,
    // not entry 0.
    const int index = list.Count() - 1;
    // Has to come before the task runs: DoConvert is handed a reference to this list entry and
    // finds the message's information there.
    TMailProjectData::GetCustomInfo({&list, index}, Utf8ToString(source));
    TMailTaskOther task(FJob);
    return task.DoConvert(Utf8ToString(source), Utf8ToString(PathOf(Name)), TCustomInfoRef{&list, index});
  }

  TConvertResult Merge(const std::vector<std::string>& Names, const char* Target)
  {
    // The names are taken relative to the temporary folder and keep their order, which the merge
    // tests rely on.
    TStringList list;
    for (const std::string& name : Names) list.push_back(Utf8ToString(PathOf(name.c_str())));
    TMailTaskOther task(FJob);
    return task.MergeTIFFFiles(list, Utf8ToString(PathOf(Target)));
  }

  // Looks at one extension, dot included, and not into subfolders. Sources written as ".bin"
  // therefore stay out of the listings of TIFF outputs.
  std::vector<std::string> Files(const char* Extension = ".tif") const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FFolder))
      if (entry.path().extension() == Extension) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Shared by the tasks of one test: an option set for one conversion still holds for the next
  // unless the test sets it again.
  TMailProperties FJob;
  std::vector<std::string> FErrors;
  std::vector<std::string> FWarnings;
};

TEST_F(MailTIFF, AMessageBecomesOneTIFFOrAFileAPage)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/tiffinfo"), "libtiff-tools");
  ASSERT_EQ(Convert(Message(3), "Mail.tif"), crOK);
  const std::string info = RunTool("/usr/bin/tiffinfo " + Quoted(PathOf("Mail.tif")) + " 2>&1").Output;
  // Counts how often a text occurs in the tiffinfo output. Each property below must occur three
  // times, once for each page of the file.
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = info.find(what); at != std::string::npos; at = info.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("TIFF Directory at offset"), 3) << info;
  EXPECT_EQ(count("Compression Scheme: LZW"), 3) << info;
  EXPECT_EQ(count("Photometric Interpretation: RGB color"), 3) << info;
  EXPECT_EQ(count("Resolution: 300, 300 pixels/inch"), 3) << info;
  // The multi-page file has to go first, or the listing after the second conversion would show it
  // beside the page files.
  fs::remove(PathOf("Mail.tif"));
  FJob.TIFF().InitDPI(48);
  FJob.TIFF().SetMultipage(false);
  ASSERT_EQ(Convert(Message(3), "Mail.tif"), crOK);
  // The exact list also shows that the joined "Mail.tif" does not stay beside the files it was
  // split into.
  EXPECT_EQ(Files(), (std::vector<std::string>{"Mail_Page1.tif", "Mail_Page2.tif", "Mail_Page3.tif"}));
  EXPECT_FALSE(FJob.TIFF().Multipage());  // the job's choice stays
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(MailTIFF, AnAttachedTIFFFollowsTheMessagePages)
{
  FJob.TIFF().InitDPI(48);
  FJob.SetAttach(Bit(aotConvertDocuments) | Bit(aotInfo));
  // Serves just as a source of bytes for the attachment; what the conversion sees is the part
  // named "scan.tif" in the message.
  WriteTIFF(PathOf("scan.bin"), {0x0000FF, 0x00FF00, 0xFF0000});
  std::ifstream scan(PathOf("scan.bin"), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(scan), std::istreambuf_iterator<char>()};
  ASSERT_EQ(Convert(Message(2, bytes), "Mail.tif"), crOK);
  const TColors colors = PageColors(PathOf("Mail.tif"));
  // Two message pages and three scan pages. The size is checked fatally because the next lines
  // index into the list.
  ASSERT_EQ(colors.size(), 5u);
  EXPECT_EQ(TColors(colors.begin() + 2, colors.end()), (TColors{0x0000FF, 0x00FF00, 0xFF0000}));
  EXPECT_EQ(colors[0], 0xFFFFFFu);  // a message page: white around its text
}

TEST_F(MailTIFF, PartsMergeInListOrderOrOneOutputAPart)
{
  // Rebuilds the inputs for each round, because a merge overwrites or removes "Mail.tif".
  // "Empty.tif" is a file of zero bytes.
  const auto prepare = [&] {
    WriteTIFF(PathOf("Mail.tif"), {0x111111, 0x222222});
    WriteTIFF(PathOf("A.tif"), {0xAAAAAA});
    WriteTIFF(PathOf("B.tif"), {0xBBBBBB, 0xBBBBBB});
    std::ofstream(PathOf("Empty.tif"));
  };
  prepare();
  // The target is also the first source, so its pages have to be read before the result takes its
  // place. The empty file adds no page: 2 + 0 + 1 + 2 gives the five colours below.
  ASSERT_EQ(Merge({"Mail.tif", "Empty.tif", "A.tif", "B.tif"}, "Mail.tif"), crOK);
  EXPECT_EQ(PageColors(PathOf("Mail.tif")), (TColors{0x111111, 0x222222, 0xAAAAAA, 0xBBBBBB, 0xBBBBBB}));

  struct TCase {
    bool AttachesFirst;
    TColors WithA;
  };
  for (const TCase& c : {TCase{false, {0x111111, 0x222222, 0xAAAAAA}}, TCase{true, {0xAAAAAA, 0x111111, 0x222222}}}) {
    SCOPED_TRACE(c.AttachesFirst);
    // Clears what the round before left, so the listing further down holds this round's outputs
    // alone.
    for (const std::string& name : Files()) fs::remove(PathOf(name.c_str()));
    prepare();
    FJob.SetAttach(Bit(aotOneAttachPerMail) | (c.AttachesFirst ? Bit(aotAttachesFirst) : 0));
    // With the parts first the message went into the list last.
    const std::vector<std::string> list = c.AttachesFirst ? std::vector<std::string>{"A.tif", "B.tif", "Mail.tif"}
                                                           : std::vector<std::string>{"Mail.tif", "A.tif", "B.tif"};
    ASSERT_EQ(Merge(list, "Mail.tif"), crOK);
    // The inputs are removed here if they are still there; fs::remove accepts a missing file. What
    // remains are the outputs, and "Mail.tif" must not be among them.
    fs::remove(PathOf("A.tif"));
    fs::remove(PathOf("B.tif"));
    fs::remove(PathOf("Empty.tif"));
    // Each output joins the target's name and the part's name with a blank: "Mail" and "A" give
    // "Mail A.tif".
    EXPECT_EQ(Files(), (std::vector<std::string>{"Mail A.tif", "Mail B.tif"}));
    EXPECT_EQ(PageColors(PathOf("Mail A.tif")), c.WithA);
    // The message pages are repeated in each output: two of them and the two pages of B make four.
    EXPECT_EQ(PageColors(PathOf("Mail B.tif")).size(), 4u);
  }
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(MailTIFF, WithoutPartsTheMessageFileTakesTheExpandedName)
{
  FJob.SetAttach(Bit(aotOneAttachPerMail));
  WriteTIFF(PathOf("Mail[attach_index=2].tif"), {0x111111});
  // With one output a part, the target name may carry a placeholder for the part. Here the list
  // holds just the message, so the placeholder expands to nothing and the file is renamed to
  // "Mail.tif".
  ASSERT_EQ(Merge({"Mail[attach_index=2].tif"}, "Mail[attach_index=2].tif"), crOK);
  EXPECT_EQ(Files(), std::vector<std::string>{"Mail.tif"});
}

// Colour and fax pages alike: the header inks its band, and outside it the
// stamped page equals the page before (white stays white on a fax page).
TEST_F(MailTIFF, AHeaderIsPaintedOnEveryPageAndThePagesStay)
{
  struct TCase {
    imaging::TIEPixelFormat Format;
    imaging::TIOTIFFCompression Compression;
  };
  for (const TCase c : {TCase{imaging::ie24RGB, imaging::ioTIFF_LZW}, TCase{imaging::ie1g, imaging::ioTIFF_G4FAX}}) {
    SCOPED_TRACE(c.Format == imaging::ie1g ? "G4" : "LZW");
    imaging::TImgKitIO io;
    for (int page = 0; page < 3; ++page) {
      io.IEBitmap()->Allocate(400, 300, c.Format);
      io.IEBitmap()->Fill(imaging::TRGBA{255, 255, 255, 255});
      // Gives the lower part of the page some ink, so the comparison below would notice a page
      // that was blanked or shifted, not just one that was darkened.
      io.IEBitmap()->FillRect(100, 200, 300, 250, 0);  // something black below the band
      io.OwnParams().SetDpi(100);
      io.OwnParams().TIFF_Compression = c.Compression;
      const bool fax = c.Format == imaging::ie1g;
      io.OwnParams().BitsPerSample = fax ? 1 : 8;
      io.OwnParams().SamplesPerPixel = fax ? 1 : 3;
      io.OwnParams().TIFF_PhotometInterpret = fax ? imaging::ioTIFF_WHITEISZERO : imaging::ioTIFF_RGB;
      io.OwnParams().SetImageIndex(page);
      if (page == 0)
        io.SaveToFileTIFF(Utf8ToString(PathOf("Mail.tif")));
      else
        io.InsertToFileTIFF(Utf8ToString(PathOf("Mail.tif")));
    }
    const auto before = PagePixels(PathOf("Mail.tif"));
    ASSERT_EQ(before.size(), 3u);
    {
      // Confirms the premise of the case: the file really carries the compression under test
      // before it is stamped.
      imaging::TImgKitIO written;
      written.LoadFromFileTIFF(Utf8ToString(PathOf("Mail.tif")));
      ASSERT_EQ(written.OwnParams().TIFF_Compression, c.Compression);
    }
    TCommentBlock& block = FJob.Title().Header().EnsureBlock(cpCenter);
    block.Text = u"HEADER [page]";
    {
      // The block ends the task before the file is read again and the folder is listed.
      TMailTaskOther task(FJob);
      task.CommentTIFFFile(Utf8ToString(PathOf("Mail.tif")));
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"Mail.tif"});
    const auto after = PagePixels(PathOf("Mail.tif"));
    ASSERT_EQ(after.size(), 3u);
    // 32000 of the page's 120000 pixels. The header has to fit inside these rows, and the black
    // rectangle starts well below them at row 200.
    constexpr int kBand = 80 * 400;  // the first 80 rows
    for (std::size_t page = 0; page < 3; ++page) {
      SCOPED_TRACE(page);
      const auto& b = after[page];
      EXPECT_TRUE(std::any_of(b.begin(), b.begin() + kBand, [](imaging::TRGB p) { return p != imaging::TRGB{255, 255, 255}; }));
      // The form with four iterators also compares the lengths, so a page that changed its size
      // fails too.
      EXPECT_TRUE(std::equal(b.begin() + kBand, b.end(), before[page].begin() + kBand, before[page].end()));
    }
    fs::remove(PathOf("Mail.tif"));
  }
}

// Page files of a split message keep the header: the message is stamped
// before it is split.
TEST_F(MailTIFF, PageFilesOfASplitMessageKeepTheHeader)
{
  FJob.TIFF().InitDPI(48);
  FJob.TIFF().SetMultipage(false);
  const std::vector<std::string> names{"Mail_Page1.tif", "Mail_Page2.tif", "Mail_Page3.tif"};
  // The ink of each page file's top fifth, without a header and then with one.
  const auto bandInk = [&] {
    // A fatal assertion would need a void return, and this lambda returns the counts; so the
    // failures are recorded and the loop goes on.
    EXPECT_EQ(Convert(Message(3), "Mail.tif"), crOK);
    EXPECT_EQ(Files(), names);
    std::vector<int> ink;
    for (const std::string& name : names) {
      const auto pages = PagePixels(PathOf(name.c_str()));
      // The value -1 marks a file that does not hold exactly one page and avoids indexing an empty
      // list.
      ink.push_back(pages.size() != 1 ? -1 : static_cast<int>(std::count_if(pages[0].begin(), pages[0].begin() + pages[0].size() / 5, [](imaging::TRGB p) {
        return p != imaging::TRGB{255, 255, 255};
      })));
      // The second call expects just its own three files, so the first call's have to be gone.
      fs::remove(PathOf(name.c_str()));
    }
    return ink;
  };
  // Measured before the header is set. The message's own text may already ink the band, so the
  // stamped count has to exceed this one rather than zero.
  const std::vector<int> plain = bandInk();
  FJob.Title().Header().EnsureBlock(cpCenter).Text = u"HEADER [page]";
  const std::vector<int> stamped = bandInk();
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(stamped.size(), 3u);
  for (std::size_t page = 0; page < 3; ++page) EXPECT_GT(stamped[page], plain[page]) << page;
  EXPECT_TRUE(FErrors.empty());
}

// Attached pages nothing is painted on go into the merge as they lie in
// their files: a CMYK LZW page and a JPEG page keep their strip bytes.
TEST_F(MailTIFF, MergedPartsKeepTheirStripBytes)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/tiffcp"), "libtiff-tools");
  QVX_NEED_TOOL(RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0, "python3-pil");
  ASSERT_EQ(RunTool("/usr/bin/python3 -c \"from PIL import Image; Image.new('CMYK', (200, 100), (10, 170, 200, 110))"
                    ".save('" + PathOf("CMYK.tif") + "', compression='tiff_lzw')\"").ExitCode, 0);
  WriteTIFF(PathOf("RGB.bin"), {0x336699});
  ASSERT_EQ(RunTool("/usr/bin/tiffcp -c jpeg " + Quoted(PathOf("RGB.bin")) + " " + Quoted(PathOf("JPEG.tif"))).ExitCode, 0);
  const std::vector<std::string> cmyk = PageStrips(PathOf("CMYK.tif")), jpeg = PageStrips(PathOf("JPEG.tif"));
  // One page in each source, so index 0 below is the whole file's strip data.
  ASSERT_EQ(cmyk.size(), 1u);
  ASSERT_EQ(jpeg.size(), 1u);
  // Two empty strings would be equal as well, and the comparison after the merge would then prove
  // nothing.
  ASSERT_FALSE(cmyk[0].empty());
  ASSERT_FALSE(jpeg[0].empty());
  // A big-endian part cannot go in as it lies: its page is written anew.
  fs::copy_file(testing::FixturePath("image/tiffpages/rgb-lzw-mm.tif"), PathOf("MM.tif"));
  // The expected colour is read from the part before the merge; since its page is encoded anew, it
  // can be compared by pixels but not by strip bytes.
  const TColors mm = PageColors(PathOf("MM.tif"));
  ASSERT_EQ(mm.size(), 1u);
  WriteTIFF(PathOf("Mail.tif"), {0x111111});
  ASSERT_EQ(Merge({"Mail.tif", "CMYK.tif", "JPEG.tif", "MM.tif"}, "Mail.tif"), crOK);
  const std::vector<std::string> merged = PageStrips(PathOf("Mail.tif"));
  ASSERT_EQ(merged.size(), 4u);
  // Comparing hashes keeps a failure from printing the raw strip bytes. Index 0 is the message
  // page, so the parts start at 1.
  EXPECT_EQ(std::hash<std::string>{}(merged[1]), std::hash<std::string>{}(cmyk[0]));
  EXPECT_EQ(std::hash<std::string>{}(merged[2]), std::hash<std::string>{}(jpeg[0]));
  const TColors colors = PageColors(PathOf("Mail.tif"));  // and every page still reads
  ASSERT_EQ(colors.size(), 4u);
  EXPECT_EQ(colors[3], mm[0]);
  EXPECT_TRUE(FErrors.empty());
  EXPECT_TRUE(FWarnings.empty());
}

// A part that cannot be read is left out whole with one warning naming it;
// the message and its other parts are written.
TEST_F(MailTIFF, AnUnreadablePartIsLeftOut)
{
  WriteTIFF(PathOf("Mail.tif"), {0x111111});
  WriteTIFF(PathOf("A.tif"), {0xAAAAAA, 0xAAAAAA});
  // Four signature bytes and seven of text; the length 11 keeps the NUL in. The signature says
  // TIFF, but no usable directory follows.
  std::ofstream(PathOf("Garbage.tif"), std::ios::binary) << std::string("II*\0garbage", 11);
  EXPECT_EQ(Merge({"Mail.tif", "Garbage.tif", "A.tif"}, "Mail.tif"), crOK);
  ASSERT_EQ(FWarnings.size(), 1u);
  EXPECT_NE(FWarnings[0].find("Garbage.tif"), std::string::npos) << FWarnings[0];
  // The warning gives the file's name without the folder it lies in.
  EXPECT_EQ(FWarnings[0].find(FFolder), std::string::npos) << FWarnings[0];
  EXPECT_EQ(PageColors(PathOf("Mail.tif")), (TColors{0x111111, 0xAAAAAA, 0xAAAAAA}));
  EXPECT_EQ(Files().size(), 3u);  // Mail, A and Garbage: no work file stays
  EXPECT_TRUE(FErrors.empty());
}

// The part's first page reads, its second does not: none of its pages goes
// in, with one output or one a part.
TEST_F(MailTIFF, APartFailingAtALaterPageIsLeftOutWhole)
{
  WriteTIFF(PathOf("Broken.tif"), {0xAAAAAA, 0xBBBBBB});
  // Page index 1 is the second page. The offset of 1 GiB is far beyond the end of this small file,
  // while the first page stays intact.
  SetTagValue(PathOf("Broken.tif"), 1, 273, 1u << 30);  // its LZW strip lies past the end
  {
    // Proves the premise: the file reports two pages and the first loads, but the second aborts. A
    // merge that checked just the first page would let the part in.
    imaging::TImgKitIO io;
    ASSERT_EQ(io.LoadFromFileTIFF(Utf8ToString(PathOf("Broken.tif"))), 2);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(io.IEBitmap()->Width(), 40);
    io.OwnParams().SetImageIndex(1);
    io.LoadFromFileTIFF(Utf8ToString(PathOf("Broken.tif")));
    ASSERT_TRUE(io.Aborting());
  }
  for (const bool perPart : {false, true}) {
    SCOPED_TRACE(perPart ? "one output a part" : "one output");
    FJob.SetAttach(perPart ? Bit(aotOneAttachPerMail) : 0);
    // Both modes use up or overwrite "Mail.tif", so each round writes its inputs again.
    WriteTIFF(PathOf("Mail.tif"), {0x111111});
    WriteTIFF(PathOf("A.tif"), {0x222222});
    FWarnings.clear();
    EXPECT_EQ(Merge({"Mail.tif", "A.tif", "Broken.tif"}, "Mail.tif"), crOK);
    ASSERT_EQ(FWarnings.size(), 1u);
    // The message counts pages from one: index 1 above is "page 2" here.
    EXPECT_NE(FWarnings[0].find("page 2 of Broken.tif"), std::string::npos) << FWarnings[0];
    const std::string output = perPart ? "Mail A.tif" : "Mail.tif";
    // With one output a part there must be no "Mail Broken.tif", and in neither mode may a work
    // file stay behind.
    EXPECT_EQ(Files(), (std::vector<std::string>{"A.tif", "Broken.tif", output}));
    EXPECT_EQ(PageColors(PathOf(output.c_str())), (TColors{0x111111, 0x222222}));
    fs::remove(PathOf(output.c_str()));
  }
  EXPECT_TRUE(FErrors.empty());
}

// A message whose attached scan is no TIFF: the message is written and
// converted, and the warning names the attachment, not its private copy.
TEST_F(MailTIFF, AnUnreadableAttachedScanLeavesTheMessage)
{
  FJob.TIFF().InitDPI(48);
  for (const bool perPart : {false, true}) {
    SCOPED_TRACE(perPart ? "one output a part" : "one output");
    FJob.SetAttach(Bit(aotConvertDocuments) | Bit(aotInfo) | (perPart ? Bit(aotOneAttachPerMail) : 0));
    FWarnings.clear();
    ASSERT_EQ(Convert(Message(2, std::string("II*\0garbage", 11)), "Mail.tif"), crOK);
    // Other warnings may occur, but exactly one may name the attachment.
    const auto named = std::count_if(FWarnings.begin(), FWarnings.end(),
                                     [](const std::string& w) { return w.find("scan.tif") != std::string::npos; });
    EXPECT_EQ(named, 1) << ::testing::PrintToString(FWarnings);
    for (const std::string& warning : FWarnings) EXPECT_EQ(warning.find('/'), std::string::npos) << warning;
    // In both modes the result is "Mail.tif" with the two message pages: with no readable part
    // left there is no part name to add.
    EXPECT_EQ(PageColors(PathOf("Mail.tif")).size(), 2u);
    fs::remove(PathOf("Mail.tif"));
  }
  EXPECT_TRUE(FErrors.empty());
}

// A long mail as EMF: one metafile a page, which emf2svg (an independent
// reader) turns into SVG holding the subject.
TEST_F(MailTIFF, EMFOutputWritesAMetafileAPageThatAnotherReaderReads)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/python3"), "python3");
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/emf2svg-conv"), "emf2svg");
  const std::string source = PathOf("long.eml");
  // Sixty paragraphs are enough for the three or more pages asked for below.
  ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import sys; from email.message import EmailMessage; m = EmailMessage(); "
                    "m['Subject'] = 'Quarterly lorem report'; m['From'] = 'ann@example.org'; "
                    "m['To'] = 'bob@example.org'; m.set_content('\\n\\n'.join('Lorem ipsum dolor sit amet, "
                    "consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna "
                    "aliqua %d.' % i for i in range(60))); open(sys.argv[1], 'wb').write(bytes(m))\" " +
                    Quoted(source))
                .ExitCode,
            0);
  std::ifstream in(source, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FJob.SetConvertType(mctEMF);
  ASSERT_EQ(Convert(text, "long.emf", "long.eml"), crOK);
  const std::vector<std::string> pages = Files(".emf");
  // Makes sure the message really ran over several pages, without fixing their number.
  ASSERT_GE(pages.size(), 3u);
  // The names are sorted as text, which matches the page numbers up to nine pages; "Page 10" would
  // sort before "Page 2".
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], "long Page " + std::to_string(i + 1) + ".emf");
  ASSERT_EQ(RunTool("/usr/bin/emf2svg-conv -i " + Quoted(PathOf("long Page 1.emf")) + " -o " +
                    Quoted(PathOf("page.svg")) + " 2>&1")
                .ExitCode,
            0);
  std::ifstream svg(PathOf("page.svg"), std::ios::binary);
  const std::string drawn{std::istreambuf_iterator<char>(svg), std::istreambuf_iterator<char>()};
  // Finding the whole subject means the metafile holds its text as characters in one run, not as
  // shapes.
  EXPECT_NE(drawn.find("Quarterly lorem report"), std::string::npos);
  EXPECT_NE(drawn.find("Lorem ipsum"), std::string::npos);
  EXPECT_TRUE(FErrors.empty()) << ::testing::PrintToString(FErrors);
}

}  // namespace
}  // namespace qvx
