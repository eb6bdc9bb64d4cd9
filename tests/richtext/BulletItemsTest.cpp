// Bullets and hotspots (images of an image list) in every format, pictures
// and block quotes in Markdown, and list levels whose markers are pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/RVBulletItem.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVTextFile.h"
#include "richtext/RVUni.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// A PNG header of a W x H picture (recognised and sized, never decoded here).
TRVGraphic Png(int W, int H, char Fill = '\0')
{
  // The length 16 is given by hand because the literal holds NUL bytes, where a plain C string
  // would end. It covers the 8-byte signature, the 4-byte chunk length and the name IHDR, so the
  // width must follow directly at offset 16.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores both sizes as big-endian 32-bit numbers, so the highest byte goes first: 12 is
  // written as 00 00 00 0C.
  for (int v : {W, H})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift & 0xFF));
  // Eight bits per sample and colour type 2 finish the header. The Fill bytes after it are no real
  // chunk; they make two pictures of the same size differ in their bytes, which the tests use to
  // tell images apart.
  bytes += std::string("\x08\x02\0\0\0", 5) + std::string(20, Fill);
  // The result is dereferenced at once, so the bytes above must stay a header that the loader
  // recognises.
  return *LoadGraphicFromData(bytes);
}

// Three images of 12 x 12, tag 7.
TRVImageList Images()
{
  TRVImageList list;
  list.Tag = 7;
  list.Width = list.Height = 12;
  // The fill letters give the three images different bytes, so a test can see which index was
  // written. Valid indexes are 0 to 2.
  list.Images = {Png(12, 12, 'a'), Png(12, 12, 'b'), Png(12, 12, 'c')};
  return list;
}

// A document whose owner finds the list by tag 7.
struct TBulletDocument : TTestDocument {
  // Items keep a pointer to this member, and the tests compare against its address, so two
  // documents have distinct lists even though their contents and tags are equal.
  TRVImageList List = Images();
  TBulletDocument()
  {
    // The handler captures this, so the document must stay at its address while it is in use.
    // Another tag, such as 8, gets a null answer, which stands for a list that the owner does not
    // know.
    Owner.Events.OnRVFImageListNeeded = [this](int Tag) { return Tag == List.Tag ? &List : nullptr; };
  }
};

// Saving is taken by reference because the writer fills it: a caller can read SharedImages
// afterwards. The stream's raw bytes are turned into a String and then into UTF-8, so that results
// compare with plain literals.
std::string MarkdownOf(TTestDocument& Doc, TRVMarkdownSavingData& Saving)
{
  qvx::TMemoryStream out;
  EXPECT_TRUE(DoSaveMarkdownToStream(Doc.Data, out, Saving));
  return qvx::StringToUtf8(RawToUnicode(out.Data()));
}

// Uses fresh saving data for each call, so no shared images carry over from an earlier save. Tests
// that need a path, a line width or the image count use the other overload.
std::string MarkdownOf(TTestDocument& Doc, TRVMarkdownSaveOptions Options = 0)
{
  TRVMarkdownSavingData saving;
  saving.Options = Options;
  return MarkdownOf(Doc, saving);
}

// ---- the items

TEST(BulletItems, AnswersAndCopies)
{
  TBulletDocument doc;
  // The image index is 1 and the hot one is 2. Because they differ, the item also answers true for
  // rvbpHotColdJump below.
  TRVHotspotItemInfo hot(&doc.Data, 1, 2, &doc.List, rvvaMiddle);
  hot.Alt = u"go";
  EXPECT_EQ(hot.StyleNo, rvsHotspot);
  EXPECT_EQ(hot.GetImageIndex(false), 1);
  EXPECT_EQ(hot.GetImageIndex(true), 2);
  EXPECT_TRUE(hot.GetBoolValueEx(rvbpHotColdJump, &doc.Style));
  EXPECT_TRUE(hot.GetBoolValueEx(rvbpJump, &doc.Style));
  EXPECT_EQ(hot.GetImageWidth(doc.Style), 12);
  TRVHotspotItemInfo copy(&doc.Data);
  // The target was made without a list or indexes, so all that is checked next must come from
  // Assign. The list is shared by pointer, not duplicated.
  copy.Assign(hot);
  EXPECT_EQ(copy.ImageList, &doc.List);
  EXPECT_EQ(copy.HotImageIndex, 2);
  EXPECT_EQ(copy.Alt, u"go");
  int value = 0;
  // Property number 201 reads the hot image index and 200 sets the normal one, so both are
  // reachable without knowing the item's class.
  EXPECT_TRUE(copy.GetExtraIntPropertyEx(201, value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(copy.SetExtraIntPropertyEx(200, 0));
  EXPECT_EQ(copy.ImageIndex, 0);
  TRVBulletItemInfo bullet(&doc.Data);
  EXPECT_EQ(bullet.StyleNo, rvsBullet);
  // A bullet without an image list is not valid, yet asking for its width must still work and
  // gives 0.
  EXPECT_FALSE(bullet.GetBoolValue(rvbpValid));
  EXPECT_FALSE(bullet.GetBoolValueEx(rvbpJump, &doc.Style));
  EXPECT_EQ(bullet.GetImageWidth(doc.Style), 0);
}

// The document's add and info operations: a hotspot answers as a bullet
// too, a bullet is no hotspot, and a setter keeps the image list.
TEST(BulletItems, AddedAndChangedThroughTheDocument)
{
  TBulletDocument doc;
  doc.Data.AddBullet(u"dot", 1, &doc.List, 0, rvvaMiddle, u"b");
  doc.Data.AddHotspot(u"go", 0, 2, &doc.List, -1);
  String name;
  int index = -1, hot = -1;
  const TRVImageList* list = nullptr;
  TRVTag tag;
  doc.Data.GetBulletInfo(0, name, index, list, tag);
  EXPECT_EQ(name, u"dot");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list, &doc.List);
  EXPECT_EQ(tag, TRVTag(u"b"));
  // The static cast relies on item 0 having been made by AddBullet; it is not checked at run time.
  EXPECT_EQ(static_cast<const TRVBulletItemInfo&>(*doc.Data.GetItem(0)).VAlign, rvvaMiddle);
  // The new indexes are 2 for the normal image and 0 for the hot one. No list is passed, so the
  // list read back next is the one the item already had.
  doc.Data.SetHotspotInfo(1, u"went", 2, 0, u"h");
  doc.Data.GetHotspotInfo(1, name, index, hot, list, tag);
  EXPECT_EQ(name, u"went");
  EXPECT_EQ(index, 2);
  EXPECT_EQ(hot, 0);
  EXPECT_EQ(list, &doc.List);
  EXPECT_EQ(tag, TRVTag(u"h"));
  doc.Data.GetBulletInfo(1, name, index, list, tag);
  EXPECT_EQ(index, 2);
  EXPECT_THROW(doc.Data.GetHotspotInfo(0, name, index, hot, list, tag), EVuzuDedeError);
  doc.Data.AddNL(u"text", 0, 0);
  // Item 2 is plain text, so the setter raises an error instead of changing an item of another
  // kind.
  EXPECT_THROW(doc.Data.SetBulletInfo(2, u"x", 0, {}), EVuzuDedeError);
}

// ---- RVF

class BulletRVF : public ::testing::TestWithParam<bool> {};

// Writes a bullet and a hotspot to RVF, in the text or the binary form by the parameter, and loads
// them into a second document. The file carries the list's tag, not its images, so the reader must
// get the list from its own owner.
TEST_P(BulletRVF, ItemsComeBackThroughTheOwnersList)
{
  TBulletDocument doc;
  auto* bullet = new TRVBulletItemInfo(&doc.Data, 2, &doc.List, rvvaMiddle);
  // The quotes inside the text check that the property value survives its trip through the record.
  bullet->Alt = u"a \"dot\"";
  bullet->NoHTMLImageSize = true;
  bullet->BorderWidth = 2;
  doc.Data.AddItem(u"b1", bullet);
  auto* hot = new TRVHotspotItemInfo(&doc.Data, 0, 1, &doc.List, rvvaMiddle);
  doc.Data.AddItem(u"h1", hot);
  const std::string rvf = RVFOf(doc, GetParam());
  // The bullet's header ends with the list tag and the image index: tag 7, image 2. The hotspot
  // adds its hot index, giving 7 0 1.
  EXPECT_NE(rvf.find(" 7 2\r\n"), std::string::npos) << rvf;
  EXPECT_NE(rvf.find(" 7 0 1\r\n"), std::string::npos) << rvf;
  TBulletDocument back;
  ASSERT_TRUE(LoadRVF(back, rvf));
  ASSERT_EQ(back.Data.ItemCount(), 2);
  const auto* b = dynamic_cast<const TRVBulletItemInfo*>(back.Data.GetItem(0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->StyleNo, rvsBullet);
  // The pointer must be the list of the loading document, which shows that tag 7 was looked up
  // through the new owner.
  EXPECT_EQ(b->ImageList, &back.List);
  EXPECT_EQ(b->ImageIndex, 2);
  EXPECT_EQ(b->VAlign, rvvaMiddle);
  EXPECT_EQ(b->Alt, u"a \"dot\"");
  EXPECT_TRUE(b->NoHTMLImageSize);
  EXPECT_EQ(b->BorderWidth, 2);
  EXPECT_EQ(back.Data.GetItemTextW(0), u"b1");
  const auto* h = dynamic_cast<const TRVHotspotItemInfo*>(back.Data.GetItem(1));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->HotImageIndex, 1);
  // Hotspots carry no alignment.
  EXPECT_EQ(h->VAlign, rvvaBaseline);
}

// Bool() runs the test twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(TextAndBinary, BulletRVF, ::testing::Bool());

// The header tail of a hand-made record: the tail's indexes against the list.
struct TTailCase {
  // Also becomes part of the test name, after characters that are not letters or digits are
  // replaced.
  const char* Name;
  int StyleNo;
  const char* Tail;
  // When set, the document turns an index outside the list into 0 instead of refusing the record.
  bool ToZero;
  bool Loads;
  int Index, Hot;
  // Expected state of the index warning. It is raised both when the load fails for a bad index and
  // when the index is turned into 0.
  bool Warned;
};

class BulletRVFTail : public ::testing::TestWithParam<TTailCase> {};

// Loads one hand-made record whose header ends with the case's tail, then checks the load result,
// the warning flag and, where the load succeeds, the resulting indexes.
TEST_P(BulletRVFTail, IndexesOutsideTheListWarnAndFailOrBecomeZero)
{
  const TTailCase& c = GetParam();
  TBulletDocument doc;
  if (c.ToZero) doc.Props().RVFOptions |= rvfoConvLargeImageIdxToZero;
  doc.Props().RVFOptions &= ~(rvfoSaveTextStyles | rvfoSaveParaStyles);
  // The style number opens the item's header and the tail closes it; the next line is the item's
  // text. Changing the fixed fields between them would shift what the reader takes for the tail.
  const std::string rvf = "-8 1 3 2\r\n" + std::to_string(c.StyleNo) + " 1 0 0 0 0 " + c.Tail + "\r\nb\r\n";
  EXPECT_EQ(LoadRVF(doc, rvf), c.Loads) << c.Name;
  // Checked before the early return, because failed loads have an expected warning state too.
  EXPECT_EQ((doc.Props().RVFWarnings & rvfwConvLargeImageIdx) != 0, c.Warned) << c.Name;
  // Rows that do not load leave here, so their Index and Hot values are never compared.
  if (!c.Loads) return;
  ASSERT_EQ(doc.Data.ItemCount(), 1) << c.Name;
  const auto* b = dynamic_cast<const TRVBulletItemInfo*>(doc.Data.GetItem(0));
  ASSERT_TRUE(b) << c.Name;
  EXPECT_EQ(b->ImageIndex, c.Index) << c.Name;
  if (const auto* h = dynamic_cast<const TRVHotspotItemInfo*>(b)) {
    EXPECT_EQ(h->HotImageIndex, c.Hot) << c.Name;
    // A tail of 7 1 leaves the hot index equal to the image index, so there is no jump. A tail of
    // 7 1 -4 with ToZero gives 1 and 0, which differ, so there is one.
    EXPECT_EQ(h->GetBoolValueEx(rvbpHotColdJump, &doc.Style), c.Index != c.Hot) << c.Name;
  }
}

// The list holds three images, so 2 loads and 3 does not. With ToZero, 99 loads as 0 but still
// warns. Tag 8 finds no list, so there is no range to check and 99 stays without a warning. A
// bullet tail without an image index fails as malformed, not as an index problem.
INSTANTIATE_TEST_SUITE_P(
    Cases, BulletRVFTail,
    ::testing::Values(TTailCase{"inside", rvsBullet, "7 2", false, true, 2, 0, false},
                      TTailCase{"past the end", rvsBullet, "7 3", false, false, 0, 0, true},
                      TTailCase{"huge", rvsBullet, "7 2147483647", false, false, 0, 0, true},
                      TTailCase{"negative", rvsBullet, "7 -1", false, false, 0, 0, true},
                      TTailCase{"past the end to zero", rvsBullet, "7 99", true, true, 0, 0, true},
                      TTailCase{"one number", rvsBullet, "7", false, false, 0, 0, false},
                      TTailCase{"no list, any index", rvsBullet, "8 99", false, true, 99, 0, false},
                      TTailCase{"hotspot without hot index", rvsHotspot, "7 1", false, true, 1, 1, false},
                      TTailCase{"hot index past the end", rvsHotspot, "7 1 5", false, false, 0, 0, true},
                      TTailCase{"hot index to zero", rvsHotspot, "7 1 -4", true, true, 1, 0, true}),
    [](const ::testing::TestParamInfo<TTailCase>& Info) {
      // GoogleTest accepts letters, digits and underscores in parameter names, so "no list, any
      // index" becomes no_list__any_index. Two case names that differ just in punctuation would
      // collide.
      std::string name = Info.param.Name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// ---- HTML, RTF, text

TEST(BulletHTML, AnImageIsSavedOnceForAllItemsShowingIt)
{
  TBulletDocument doc;
  doc.Data.AddItem(u"", new TRVBulletItemInfo(&doc.Data, 1, &doc.List));
  // Shows image 1 as the first bullet does, so both tags must carry the same source. Its hot image
  // 2 is not saved.
  auto* second = new TRVHotspotItemInfo(&doc.Data, 1, 2, &doc.List);
  // Must come out escaped in the alt attribute, or it would be read as markup.
  second->Alt = u"<b>";
  doc.Data.AddItem(u"", second);
  doc.Data.GetItem(1)->SetSameAsPrev(true);
  doc.Data.AddItem(u"", new TRVBulletItemInfo(&doc.Data, 0, &doc.List));
  doc.Data.GetItem(2)->SetSameAsPrev(true);
  // Index 9 is outside the three-image list, to see that the page is still saved.
  doc.Data.AddItem(u"", new TRVBulletItemInfo(&doc.Data, 9, &doc.List));
  doc.Data.GetItem(3)->SetSameAsPrev(true);
  TRVHTMLSavingData saving;
  saving.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS | rvsoInlineImages);
  qvx::TMemoryStream out;
  ASSERT_TRUE(SaveHTMLToStreamEx(doc.Data, out, clWindow, saving, rvhtmlspMiddle));
  const std::string html = out.Data();
  const std::string image1 = EncodeBase64Image(doc.List.Images[1]);
  EXPECT_NE(html.find("<img alt=\"\" style=\"padding : 1px;\" src=\"" + image1 + "\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<img alt=\"&lt;b&gt;\" style=\"padding : 1px;\" src=\"" + image1 + "\">"), std::string::npos)
      << html;
  // Two images saved; the index outside the list still writes its tag.
  EXPECT_EQ(saving.SharedImages.Count(), 2);
  EXPECT_NE(html.find("src=\"\">"), std::string::npos) << html;
}

TEST(BulletRTF, ImagesAreWrittenAtTheListsSizeAndReadBackAsPictures)
{
  TBulletDocument doc;
  auto* bullet = new TRVBulletItemInfo(&doc.Data, 1, &doc.List);
  // One pixel becomes 15 twips in the RTF, hence brdrw15 in the expected text.
  bullet->BorderWidth = 1;
  bullet->BorderColor = 0x0000FF;
  bullet->Hidden = true;
  doc.Data.AddItem(u"", bullet);
  doc.Data.AddItem(u"", new TRVHotspotItemInfo(&doc.Data, 2, 0, &doc.List));
  doc.Data.GetItem(1)->SetSameAsPrev(true);
  // With this option the PNG bytes are written as they are, in hex, which lets the test search for
  // them and compare them after reading.
  doc.Props().RTFOptions |= rvrtfSavePngAsPng;
  qvx::TMemoryStream rtf;
  TRVRTFSavingData saving;
  ASSERT_TRUE(SaveRTFToStream(doc.Data, rtf, 0, clWindow, saving, rvrtfdtMain, true, false));
  const std::string text = rtf.Data();
  // The hidden bullet opens a \v group around its border group, so the order of the two braces
  // matters.
  EXPECT_NE(text.find("{\\v{\\chbrdr\\brdrs\\brdrw15\\brsp15\\brdrcf"), std::string::npos) << text;
  EXPECT_NE(text.find("\\pngblip\\picw12\\pich12 " + BytesToHex(doc.List.Images[2].Bytes) + "}"), std::string::npos);

  // This document has no image list, which is why the items can only come back as ordinary
  // pictures.
  TTestDocument back;
  TRVRTFReaderProperties reader(&back.Data);
  reader.SetTextStyleMode(rvrsAddIfNeeded);
  reader.SetParaStyleMode(rvrsAddIfNeeded);
  // The first bullet was saved as hidden; if hidden text were skipped, its picture would be
  // missing from the result.
  reader.SetFlag(TRVRTFReaderProperties::SkipHiddenText, false);
  // Writing left the position at the end of the stream, so it must be rewound before reading.
  rtf.Seek(0, qvx::soBeginning);
  ASSERT_TRUE(reader.ReadFromStream(rtf, &back.Data, false, rvlfRTF));
  std::vector<std::string> pictures;
  for (int i = 0; i < back.Data.ItemCount(); ++i)
    if (const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(back.Data.GetItem(i)))
      pictures.push_back(picture->Image()->Bytes);
  // Compares bytes and order: image 1 of the bullet, then the normal image 2 of the hotspot, not
  // its hot image 0.
  EXPECT_EQ(pictures, (std::vector<std::string>{doc.List.Images[1].Bytes, doc.List.Images[2].Bytes}));
}

// ---- Markdown

// Spaces and angle brackets would end the destination: they are percent-encoded.
String Destination(const std::string& Location)
{
  String out;
  // A space becomes %20, so "a b" gives "a%20b". Other characters are widened one by one, which
  // suits ASCII text such as a base64 data address.
  for (char ch : Location) out += ch == ' ' ? String(u"%20") : String(1, static_cast<char16_t>(ch));
  return out;
}

TEST(MarkdownPictures, FilesInlinePicturesAndSharedImages)
{
  TBulletDocument doc;
  auto* picture = new TRVGraphicItemInfo(&doc.Data, std::make_unique<TRVGraphic>(Png(4, 4)));
  picture->ImageFileName = u"/out/pics/a b<1>.png";
  picture->Alt = u"an *alt*";
  picture->Hint = u"say \"hi\"";
  doc.Data.AddItem(u"", picture);
  auto* bullet = new TRVBulletItemInfo(&doc.Data, 1, &doc.List);
  bullet->Alt = u"dot";
  bullet->Hint = u"tip";
  doc.Data.AddItem(u"", bullet);
  // A hotspot is a link to its tag.
  doc.Data.AddItem(u"", new TRVHotspotItemInfo(&doc.Data, 1, 2, &doc.List));
  doc.Data.GetItem(2)->SetSameAsPrev(true);
  doc.Data.GetItem(2)->Tag = u"http://x/";
  TRVMarkdownSavingData saving;
  // The expected lines hold whole data addresses, so this width of 0 must leave long lines
  // unsplit.
  saving.LineWidth = 0;
  // The picture's file name lies below this path, so it is written relative to it: /out/pics/...
  // becomes pics/...
  saving.Path = u"/out/";
  saving.Options = rvmdsoUseItemImageFileNames | rvmdsoInlineImages;
  const std::string image1 = qvx::StringToUtf8(Destination(EncodeBase64Image(doc.List.Images[1])));
  // Stars in the alt text and quotes in the title are escaped with a backslash, while the file
  // name is percent-encoded. The hotspot's image sits inside a link to its tag.
  EXPECT_EQ(MarkdownOf(doc, saving), "![an \\*alt\\*](<pics/a%20b%3C1%3E.png> \"say \\\"hi\\\"\")\r\n\r\n"
                                     "![dot](<" + image1 + "> \"tip\")[![](<" + image1 + ">)](<http://x/>)\r\n");
  // The bullet and the hotspot show the same image, which counts once. The picture written by its
  // file name adds nothing here.
  EXPECT_EQ(saving.SharedImages.Count(), 1);
  // Without the item's file name the picture itself is written.
  saving.Options = rvmdsoInlineImages;
  const std::string own = qvx::StringToUtf8(Destination(EncodeBase64Image(*picture->Image())));
  // Besides the address, the compared start has 16 characters: 15 up to the opening angle bracket
  // and the closing one.
  EXPECT_EQ(MarkdownOf(doc, saving).substr(0, own.size() + 16), "![an \\*alt\\*](<" + own + ">");
}

// With no folder to write into, a picture goes into the text and no file is
// written to the working folder.
TEST(MarkdownPictures, NoPathPutsPicturesInline)
{
  TBulletDocument doc;
  doc.Data.AddItem(u"", new TRVGraphicItemInfo(&doc.Data, std::make_unique<TRVGraphic>(Png(4, 4))));
  qvx::testing::TempFolder folder;
  const std::filesystem::path was = std::filesystem::current_path();
  // A file written with an empty path would land in the working folder, so that is moved to an
  // empty temporary folder where a stray file can be seen.
  std::filesystem::current_path(qvx::StringToUtf8(folder.Path()));
  qvx::TMemoryStream out;
  const bool saved = SaveMarkdownToStream(doc.Data, out, u"");
  // Restored before the assertion, since a failing ASSERT leaves the test at once and later tests
  // would run in the wrong folder.
  std::filesystem::current_path(was);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(out.Data().starts_with("![](<data:image/png;base64,")) << out.Data();
  EXPECT_TRUE(std::filesystem::is_empty(qvx::StringToUtf8(folder.Path())));
}

// Quote paragraphs of a long text, then a plain one, then a quoted list
// paragraph; lines are split at 14 characters, prefixes included.
struct TQuoteCase {
  const char* Name;
  TRVMarkdownSaveOptions Options;
  const char* Expected;
};

class MarkdownBlockQuotes : public ::testing::TestWithParam<TQuoteCase> {};

// Builds one document with quoted, plain and quoted list paragraphs and compares the whole output
// for the case's options.
TEST_P(MarkdownBlockQuotes, EveryLineOrTheFirstCarriesTheQuote)
{
  TTestDocument doc;
  doc.Props().UseStyleTemplates = true;
  TRVStyleTemplate& quote = doc.Style.StyleTemplates().Add();
  // The mixed case and the leading word show that the name is matched without regard to case and
  // need not be just "quote".
  quote.SetName(u"Intense QUOTE");
  // The count before Add is the index of the style added next; swapping the two lines would point
  // past the end.
  const int quoted = doc.Style.ParaStyles().Count();
  doc.Style.ParaStyles().Add().StyleTemplateId = quote.Id();
  TRVListInfo& list = doc.Style.ListStyles().Add();
  list.Levels().Add().ListType = rvlstDecimal;
  list.Levels().Add().ListType = rvlstBullet;
  doc.Data.AddNL(u"one two three four five six", 0, quoted);
  doc.Data.AddNL(u"seven", 0, quoted);
  doc.Data.AddNL(u"plain", 0, 0);
  // The marker uses list 0 at level 1, the bulleted one. No paragraph uses the decimal level above
  // it, so the writer puts in a numbered item holding &nbsp; to nest it under.
  doc.Data.AddItem(u"", new TRVMarkerItemInfo(&doc.Data, 0, 1, 1, false));
  // The marker opens the paragraph, so it must carry the quoted style; the text after it joins
  // with paragraph -1.
  doc.Data.GetItem(3)->ParaNo = quoted;
  doc.Data.AddNL(u"eight nine ten eleven", 0, -1);
  // Markers were added by hand, so their counters must be worked out before the document is saved.
  RecalcMarkers(doc.Data);
  TRVMarkdownSavingData saving;
  // "> one two" takes 9 characters and " three" would make 15, past 14, so the line breaks before
  // "three".
  saving.LineWidth = 14;
  saving.Options = GetParam().Options;
  EXPECT_EQ(MarkdownOf(doc, saving), GetParam().Expected);
}

// Plain repeats the quote sign on each line, Compact puts it on the first line of a paragraph, and
// ListInQuote moves it before the list marker. A lone quote sign joins two quoted paragraphs,
// while an empty line ends the quote before "plain".
INSTANTIATE_TEST_SUITE_P(
    Options, MarkdownBlockQuotes,
    ::testing::Values(
        TQuoteCase{"Plain", 0,
                   "> one two\r\n> three four\r\n> five six\r\n>\r\n> seven\r\n\r\nplain\r\n\r\n"
                   "1. > &nbsp;\r\n\r\n   * > eight\r\n     > nine ten\r\n     > eleven\r\n"},
        TQuoteCase{"Compact", rvmdsoCompact,
                   "> one two\r\nthree four\r\nfive six\r\n>\r\n> seven\r\n\r\nplain\r\n\r\n"
                   "1. > &nbsp;\r\n\r\n   * > eight\r\nnine ten\r\neleven\r\n"},
        TQuoteCase{"ListInQuote", rvmdsoListInBlockQuote,
                   "> one two\r\n> three four\r\n> five six\r\n>\r\n> seven\r\n\r\nplain\r\n\r\n"
                   "> 1. &nbsp;\r\n\r\n>    * eight\r\n>      nine ten\r\n>      eleven\r\n"}),
    [](const ::testing::TestParamInfo<TQuoteCase>& Info) { return std::string(Info.param.Name); });

TEST(MarkdownBlockQuotes, OnlyWithStyleTemplatesAndNotOnOneLine)
{
  EXPECT_TRUE(TRVMarkdownSavingData::IsBlockQuoteStyleTemplate(u"block text"));
  // The trailing "s" is enough to refuse the name, so a name that merely contains "quote" does not
  // count.
  EXPECT_FALSE(TRVMarkdownSavingData::IsBlockQuoteStyleTemplate(u"Quotes"));
  TTestDocument doc;
  TRVStyleTemplate& quote = doc.Style.StyleTemplates().Add();
  quote.SetName(u"Quote");
  doc.Style.ParaStyles().Items(0).StyleTemplateId = quote.Id();
  doc.Data.AddNL(u"text", 0, 0);
  // The paragraph style already has the quote template, but templates are switched off, so no
  // prefix is written.
  EXPECT_EQ(MarkdownOf(doc), "text\r\n");
  doc.Props().UseStyleTemplates = true;
  EXPECT_EQ(MarkdownOf(doc), "> text\r\n");
  TRVMarkdownSavingData saving;
  // Single-line output drops the quote prefix even with templates switched on.
  saving.SingleLine = true;
  EXPECT_EQ(MarkdownOf(doc, saving), "text\r\n");
}

// ---- list levels with pictures

TEST(PictureListLevels, MarkersShowTheirPictureInRTFAndHTML)
{
  TBulletDocument doc;
  TRVListLevel& counter = doc.Style.ListStyles().Add().Levels().Add();
  counter.ListType = rvlstImageListCounter;
  counter.ImageList = &doc.List;
  // Counting starts from this index: markers 1, 2 and 3 show images 1, 2 and 3, and the last is
  // outside the list of 0 to 2.
  counter.ImageIndex = 1;
  for (int i = 0; i < 3; ++i) {
    doc.Data.AddItem(u"", new TRVMarkerItemInfo(&doc.Data, 0, 0, 1, false));
    doc.Data.AddNL(u"item", 0, -1);
  }
  RecalcMarkers(doc.Data);
  // Markers and texts alternate, so the three markers are items 0, 2 and 4.
  const auto& second = static_cast<const TRVMarkerItemInfo&>(*doc.Data.GetItem(2));
  const auto& third = static_cast<const TRVMarkerItemInfo&>(*doc.Data.GetItem(4));
  EXPECT_EQ(MarkerImageIndex(second, counter), 2);
  EXPECT_EQ(MarkerPicture(third, counter), nullptr);  // image 3 is past the list
  bool noIndent = false;
  // The first 60 characters cover the property name and the start of the image data; what follows
  // in the style is left out of the comparison.
  EXPECT_EQ(GetLICSS(second, doc.Style, rvbdLeftToRight, noIndent).substr(0, 60),
            ("list-style-image: url('" + EncodeBase64Image(doc.List.Images[2])).substr(0, 60));
  EXPECT_EQ(GetLICSS(third, doc.Style, rvbdLeftToRight, noIndent).find("list-style-image"), std::string::npos);

  qvx::TMemoryStream rtf;
  TRVRTFSavingData saving;
  ASSERT_TRUE(SaveRTFToStream(doc.Data, rtf, 0, clWindow, saving, rvrtfdtMain, true, false));
  const std::string text = rtf.Data();
  for (int image : {1, 2})
    EXPECT_NE(text.find(BytesToHex(doc.List.Images[static_cast<std::size_t>(image)].Bytes)), std::string::npos)
        << image;
  // No marker counts down to image 0, so it must not be written although it belongs to the list.
  EXPECT_EQ(text.find(BytesToHex(doc.List.Images[0].Bytes)), std::string::npos);

  // Markers as text: each marker's image at the list's size, in a span as
  // wide as the marker's room; the image past the list writes nothing.
  TRVHTMLSavingData html;
  html.AssignHTMLOptions(rvsoUTF8 | rvsoInlineCSS | rvsoInlineImages | rvsoMarkersAsText);
  qvx::TMemoryStream page;
  ASSERT_TRUE(SaveHTMLToStreamEx(doc.Data, page, clWindow, html, rvhtmlspMiddle));
  const std::string shown = page.Data();
  // The room is the distance from the marker's indent to where the first line's text begins, in
  // the CSS units of the document's style.
  const std::string room = "<span style=\"width : " + doc.Style.GetCSSSize(counter.LeftIndent + counter.FirstIndent -
                                                                            counter.MarkerIndent) +
                           "; text-indent : 0; display : inline-block;\">";
  for (int image : {1, 2})
    EXPECT_NE(shown.find(room + "<img width=\"12\" height=\"12\" src=\"" +
                         EncodeBase64Image(doc.List.Images[static_cast<std::size_t>(image)]) + "\"></span>"),
              std::string::npos)
        << image << shown;
  EXPECT_EQ(html.SharedImages.Count(), 2);
}

TEST(PictureListLevels, ALevelMatchesOnlyTheSamePictureOrImageList)
{
  TBulletDocument doc;
  // Equal in size, tag and bytes to the document's list, so the case "other list" shows that lists
  // are compared by identity, not by content.
  TRVImageList other = Images();
  // Same size but different fill bytes, so the two pictures can be told apart by their data alone.
  const TRVGraphic red = Png(5, 5, 'r'), blue = Png(5, 5, 'b');
  struct TCase {
    const char* Name;
    TRVListType Type;
    const TRVGraphic* Picture;
    const TRVImageList* List;
    bool Equal;
  };
  const TCase cases[] = {{"same picture", rvlstPicture, &red, nullptr, true},
                         {"other picture", rvlstPicture, &blue, nullptr, false},
                         {"no picture", rvlstPicture, nullptr, nullptr, false},
                         {"same list", rvlstImageList, nullptr, &doc.List, true},
                         {"other list", rvlstImageList, nullptr, &other, false}};
  for (const TCase& c : cases) {
    // The level called have is the same for all cases of one type; wanted takes the case's picture
    // or list.
    TRVListLevel have, wanted;
    have.ListType = c.Type;
    have.SetPicture(c.Type == rvlstPicture ? &red : nullptr);
    have.ImageList = c.Type == rvlstImageList ? &doc.List : nullptr;
    wanted.ListType = c.Type;
    wanted.SetPicture(c.Picture);
    wanted.ImageList = c.List;
    EXPECT_EQ(have.IsSimpleEqual(wanted, false), c.Equal) << c.Name;
    // The score is 6400 for an equal picture or list and must be another value otherwise, so it
    // has to agree with IsSimpleEqual.
    EXPECT_EQ(have.SimilarityValue(wanted) == 5000 + 14 * 100, c.Equal) << c.Name;
  }
}

}  // namespace
