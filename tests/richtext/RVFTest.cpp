// RVF: the model's own document format written and read back, its hostile
// length fields, and the floating box properties it carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/RVFloatingBox.h"
#include "richtext/RVPictureItem.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVSubData.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

std::string SaveOf(TTestDocument& Doc, bool Binary, TColor Color = clNone, const TRVLayoutInfo* Layout = nullptr)
{
  // The form is chosen by changing the document's own options, and the change stays after the
  // call.
  if (Binary) Doc.Props().RVFOptions |= rvfoSaveBinary;
  else Doc.Props().RVFOptions &= ~rvfoSaveBinary;
  std::string out;
  EXPECT_TRUE(SaveRVFToString(Doc.Data, out, Color, Layout, true));
  return out;
}

// Reads a whole document, replacing what Doc holds, unlike the insert and append calls. The colour
// is dropped, so a test of the background has to call LoadRVFFromStream itself.
bool Load(TTestDocument& Doc, const std::string& Bytes, TRVLayoutInfo* Layout = nullptr)
{
  qvx::TMemoryStream stream{Bytes};
  TColor color = clNone;
  return LoadRVFFromStream(Doc.Data, stream, color, Layout);
}

// Items as "style/para/flags:text" for comparing whole documents.
std::string Shape(TTestDocument& Doc)
{
  std::string out;
  for (int i = 0; i < Doc.Data.ItemCount(); ++i) {
    const TCustomRVItemInfo* item = Doc.Data.GetItem(i);
    // The Unicode flag is masked out so that it cannot make two equal documents differ. Of the
    // other flags, 1 marks an item that continues the paragraph: "0/0/0:a;0/0/1:x;" is one
    // paragraph of two items.
    out += std::to_string(item->StyleNo) + "/" + std::to_string(item->ParaNo) + "/" +
           std::to_string(item->ItemOptions & ~rvioUnicode) + ":" + qvx::StringToUtf8(item->ItemText) + ";";
  }
  return out;
}

std::string Hex(std::string_view Bytes) { return BytesToHex(Bytes); }

// A PNG header the model can hold (its size read from IHDR).
std::string PngHeader(int W, int H)
{
  // The length 16 has to be given because the literal contains zero bytes; without it the string
  // would end at the first one, after 8 bytes.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores numbers with the high byte first, the reverse of Int32 below: width 5 is 00 00 00
  // 05.
  for (int v : {W, H})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift & 0xFF));
  // The rest of IHDR is 8 bits per sample and colour type 2, then zeros as filler. There are no
  // pixels, so this serves for reading the size and keeping the bytes, not for decoding.
  return bytes + std::string("\x08\x02\0\0\0", 5) + std::string(20, '\0');
}

std::string Int32(std::uint32_t Value)
{
  std::string out;
  // The low byte comes first, so 3 becomes 03 00 00 00; the shift moves the next byte into the low
  // 8 bits that the cast keeps.
  for (int i = 0; i < 4; ++i) out += static_cast<char>(Value >> (8 * i));
  return out;
}

TEST(RVF, EmptyDocumentSavesZeroBytesAndLoadsBack)
{
  TTestDocument doc;
  // An empty document does not even write the version line.
  EXPECT_EQ(SaveOf(doc, false), "");
  // Gives the load something to remove: zero bytes are a valid empty document, not a failure that
  // leaves the old text.
  doc.Data.AddNL(u"x", 0, 0);
  EXPECT_TRUE(Load(doc, ""));
  EXPECT_EQ(doc.Data.ItemCount(), 0);
}

TEST(RVF, SimilarParagraphsShareOneRecord)
{
  TTestDocument doc;
  // Without the style tables the text record is easy to find in the output and the expected string
  // stays short.
  doc.Props().RVFOptions &= ~(rvfoSaveTextStyles | rvfoSaveParaStyles);
  for (const char16_t* text : {u"a", u"b", u"c"}) doc.Data.AddNL(text, 0, 0);
  const std::string rvf = SaveOf(doc, false);
  // The second field counts the items of the record: 3 is followed by three hex lines, one for
  // each paragraph.
  EXPECT_NE(rvf.find("\r\n0 3 0 8 3 0\r\n6100\r\n6200\r\n6300\r\n"), std::string::npos) << rvf;
  TTestDocument back;
  ASSERT_TRUE(Load(back, rvf));
  EXPECT_EQ(Shape(back), "0/0/0:a;0/0/0:b;0/0/0:c;");
}

TEST(RVF, TagAndHintFollowTheFields)
{
  TTestDocument doc;
  for (int i = 0; i < 2; ++i) {
    // Both items get the same tag and hint, so they can share one record, and the quotes in the
    // tag have to be doubled inside the quoted field.
    doc.Data.AddNL(u"t", 0, 0, u"say \"hi\"");
    doc.Data.GetItem(i)->Hint = u"tip";
  }
  const std::string rvf = SaveOf(doc, false);
  EXPECT_NE(rvf.find("0 2 0 8 3 \"say \"\"hi\"\"\" \"tip\"\r\n"), std::string::npos) << rvf;
  TTestDocument back;
  ASSERT_TRUE(Load(back, rvf));
  ASSERT_EQ(back.Data.ItemCount(), 2);
  // The record states the tag and the hint once, but both items it holds have to receive them.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back.Data.GetItem(i)->Tag, u"say \"hi\"");
    EXPECT_EQ(back.Data.GetItem(i)->Hint, u"tip");
  }
}

// Every kind the model keeps, through both forms.
class RVFRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(RVFRoundTrip, ReadsBackEqual)
{
  // False runs the test with hex lines, true with binary blocks.
  const bool binary = GetParam();
  TTestDocument doc;
  doc.Props().RVFOptions |= rvfoSaveTextStyles | rvfoSaveParaStyles;
  // The count before the Add is the index the new style will get. What sets this style apart is
  // its size 17.
  const int bold = doc.Style.TextStyles().Count();
  doc.Style.TextStyles().Add().SetSize(17);
  // The line break stays inside one item. The indexes below count on it: 0 is this text, 1 "
  // more", 2 the tab, 3 the break, 4 "after" and 5 the picture.
  doc.Data.AddNL(u"h\u00e9llo\r\n\u4e2d", 0, 0);
  doc.Data.AddNL(u" more", bold, -1);
  doc.Data.AddTab(bold, -1);
  doc.Data.AddBreak(3, rvbsDashed, 0x00FF00);
  // A checkpoint is not an item: it waits for the next one added, so "mark" ends up on "after",
  // item 4.
  doc.Data.AddCheckpoint(u"mark", true, u"cp");
  doc.Data.AddNL(u"after", 0, 1);
  // AddItem hands the picture to the document. The pointer is read again at the end to compare the
  // image bytes, so doc has to outlive that check.
  auto* picture = new TRVGraphicItemInfo(&doc.Data, LoadGraphicFromData(PngHeader(5, 6)), rvvaMiddle);
  picture->Spacing = 0;
  picture->Alt = u"alt text";
  picture->ImageWidth = 40;
  picture->ParaNo = 0;
  picture->SetSameAsPrev(true);
  doc.Data.AddItem(u"pic", picture);
  // No item follows this checkpoint, so the document keeps it apart, and it comes back through
  // NotAddedCP.
  doc.Data.AddCheckpoint(u"end");
  const std::string rvf = SaveOf(doc, binary);
  // These two bytes occur raw in the binary form. The hex form writes such bytes as digits, so
  // there the pair must not be found.
  EXPECT_EQ(rvf.find("\x29\x20") != std::string::npos, binary);

  TTestDocument back;
  ASSERT_TRUE(Load(back, rvf)) << rvf;
  EXPECT_EQ(Shape(back), Shape(doc));
  EXPECT_EQ(back.Style.TextStyles().Items(bold).Size(), 17) << rvf;
  auto* tab = back.Data.GetItem(2);
  // The text style of a tab is kept apart from its StyleNo, which is what Shape compares, so it
  // needs a check of its own.
  EXPECT_EQ(tab->GetAssociatedTextStyleNo(), bold);
  auto* line = dynamic_cast<TRVBreakItemInfo*>(back.Data.GetItem(3));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->LineWidth, 3);
  EXPECT_EQ(line->Style, rvbsDashed);
  EXPECT_EQ(line->Color, 0x00FF00);
  ASSERT_NE(back.Data.GetItem(4)->Checkpoint, nullptr);
  EXPECT_EQ(back.Data.GetItem(4)->Checkpoint->Name, u"mark");
  EXPECT_EQ(back.Data.GetItem(4)->Checkpoint->Tag, u"cp");
  auto* pic = dynamic_cast<TRVGraphicItemInfo*>(back.Data.GetItem(5));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->VAlign, rvvaMiddle);
  EXPECT_EQ(pic->Spacing, 0);
  EXPECT_EQ(pic->Alt, u"alt text");
  EXPECT_EQ(pic->ImageWidth, 40);
  ASSERT_NE(pic->Image(), nullptr);
  EXPECT_EQ(pic->Image()->Bytes, picture->Image()->Bytes);
  ASSERT_NE(back.Data.NotAddedCP(), nullptr);
  EXPECT_EQ(back.Data.NotAddedCP()->Name, u"end");
}

// Without this line the parameterised test would have no values to run with.
INSTANTIATE_TEST_SUITE_P(Forms, RVFRoundTrip, ::testing::Values(false, true));

TEST(RVF, TrailingLoneMarkerGetsAnEmptyText)
{
  TTestDocument doc;
  doc.Data.AddNL(u"a", 0, 0);
  // The marker is the last item and alone in its paragraph, with no text behind it.
  auto* marker = new TRVMarkerItemInfo(&doc.Data);
  marker->ParaNo = 1;
  doc.Data.AddItem(String(), marker);
  TTestDocument back;
  ASSERT_TRUE(Load(back, SaveOf(doc, false)));
  // Two items were added and three come back: an empty text of style 0 now stands behind the
  // marker, in the same paragraph.
  ASSERT_EQ(back.Data.ItemCount(), 3);
  EXPECT_EQ(back.Data.GetItem(1)->StyleNo, rvsListMarker);
  EXPECT_EQ(back.Data.GetItem(2)->StyleNo, 0);
  EXPECT_EQ(back.Data.GetItem(2)->ParaNo, 1);
  EXPECT_TRUE(back.Data.GetItem(2)->SameAsPrev());
  EXPECT_EQ(back.Data.GetItemTextW(2), u"");
}

TEST(RVF, UnknownStyleBecomesZeroOnlyWhenAsked)
{
  // The text uses style 55, which the test's style sheet does not have.
  const std::string rvf = "-8 1 3 2\r\n55 1 0 8 3 0\r\n6100\r\n";
  for (const bool convert : {false, true}) {
    TTestDocument doc;
    if (convert) doc.Props().RVFOptions |= rvfoConvUnknownStylesToZero;
    qvx::TMemoryStream stream{rvf};
    TColor color = clNone;
    // Without the option the insertion is refused and adds nothing; with it the item is taken and
    // its style becomes 0. The warning is set either way.
    EXPECT_EQ(InsertRVFFromStream(doc.Data, stream, 0, color, nullptr, false), convert);
    EXPECT_TRUE(doc.Props().RVFWarnings & rvfwConvUnknownStyles);
    ASSERT_EQ(doc.Data.ItemCount(), convert ? 1 : 0);
    if (convert) {
      EXPECT_EQ(doc.Data.GetItem(0)->StyleNo, 0);
    }
  }
}

TEST(RVF, LayoutRecordSizes)
{
  // Size is the length that the record claims, Extra the number of bytes added behind the known
  // fields.
  const auto layoutRecord = [](std::int32_t Size, int Extra) {
    std::string bytes = Int32(0) + Int32(static_cast<std::uint32_t>(Size));
    // Six integers of 4 bytes, one flag byte and four more integers make 24 + 1 + 16 = 41 bytes,
    // the smallest size among the cases that is accepted.
    for (int v : {1, 2, 3, 4, 5, 6}) bytes += Int32(static_cast<std::uint32_t>(v));
    bytes += '\x01';
    for (int v : {1, 0, 7, 2}) bytes += Int32(static_cast<std::uint32_t>(v));
    bytes += std::string(static_cast<std::size_t>(Extra), 'x');
    return "-8 1 3 2\r\n-9 2 0 0 0 0 3\r\n\r\n" + Hex(bytes) + "\r\n0 1 0 8 3 0\r\n6100\r\n";
  };
  struct TCase {
    std::int32_t Size;
    int Extra;
    bool Reads;
  } cases[] = {{24, 0, false}, {41, 0, true}, {45, 4, true}, {INT32_MIN, 0, false}};
  for (const TCase& c : cases) {
    TTestDocument doc;
    doc.Props().RVFOptions |= rvfoLoadLayout;
    TRVLayoutInfo layout;
    EXPECT_EQ(Load(doc, layoutRecord(c.Size, c.Extra), &layout), c.Reads) << c.Size;
    if (!c.Reads) continue;
    EXPECT_TRUE(layout.Loaded);
    // The values were written as 1 to 6 and then 1, 0, 7, 2, so a field read from the wrong place
    // shows a wrong number.
    EXPECT_EQ(layout.BottomMargin, 4);
    EXPECT_EQ(layout.BiDiMode, 1);
    EXPECT_EQ(layout.FirstParaAborted, 1);
    EXPECT_EQ(layout.FirstMarkerListNo, 7);
    EXPECT_EQ(doc.Data.ItemCount(), 1);
  }
}

TEST(RVF, LayoutWrittenInBothForms)
{
  for (const bool binary : {false, true}) {
    TTestDocument doc;
    doc.Props().RVFOptions |= rvfoSaveLayout | rvfoLoadLayout;
    doc.Data.AddNL(u"a", 0, 0);
    TRVLayoutInfo layout;
    // The three values are taken from different parts of the record: the margins at the front, the
    // paragraph state, and the marker level.
    layout.LeftMargin = 11;
    layout.LastParaAborted = 1;
    layout.FirstMarkerLevel = 2;
    const std::string rvf = SaveOf(doc, binary, clNone, &layout);
    TTestDocument back;
    // The reader needs its own option; the options of the saving document do not carry over to it.
    back.Props().RVFOptions |= rvfoLoadLayout;
    TRVLayoutInfo read;
    ASSERT_TRUE(Load(back, rvf, &read));
    EXPECT_EQ(read.LeftMargin, 11);
    EXPECT_EQ(read.LastParaAborted, 1);
    EXPECT_EQ(read.FirstMarkerLevel, 2);
  }
}

TEST(RVF, FilesAreWrittenAndRead)
{
  TTestDocument doc;
  doc.Data.AddNL(u"file", 0, 0);
  const String path = qvx::Utf8ToString(::testing::TempDir() + "rvf-file-test.rvf");
  ASSERT_TRUE(SaveRVF(doc.Data, path, clNone, nullptr, true));
  TTestDocument back;
  TColor color = clNone;
  ASSERT_TRUE(LoadRVF(back.Data, path, color, nullptr));
  EXPECT_EQ(Shape(back), "0/0/0:file;");
  // A file that is not there gives false, not an exception.
  EXPECT_FALSE(LoadRVF(back.Data, path + u".missing", color, nullptr));
  std::remove((::testing::TempDir() + "rvf-file-test.rvf").c_str());
}

TEST(RVF, SubDocumentWithSizeLeavesThePositionAfterItsData)
{
  TTestDocument doc;
  doc.Data.AddNL(u"cell", 0, 0);
  qvx::TMemoryStream stream;
  // The two bytes in front make the sub-document start at position 2, so the test also fails if
  // positions are counted from the start of the stream.
  stream.WriteBytes("ab");
  ASSERT_TRUE(SaveRVFToStreamWithSize(doc.Data, stream));
  const std::int64_t end = stream.Position();
  // More data follows, so a read that runs on to the end of the stream leaves a position other
  // than end.
  stream.WriteBytes("tail");
  stream.SetPosition(2);
  TTestDocument back;
  ReadRVFSubDocWithSize(back.Data, stream);
  EXPECT_EQ(stream.Position(), end);
  EXPECT_EQ(Shape(back), "0/0/0:cell;");
}

TEST(RVF, LengthFieldsReadOnlyWhatTheStreamHolds)
{
  TTestDocument doc;
  // The claim is 2^31-1 bytes where 10 are held. The reader has to compare it with what is left in
  // the stream and throw.
  qvx::TMemoryStream claim{Int32(0x7FFFFFFF) + std::string(10, 'x')};
  EXPECT_THROW(ReadRVFSubDocWithSize(doc.Data, claim), qvx::EReadError);
  // Here the length 3 is right, but the three bytes are not RVF; that also ends in an exception
  // and not in an empty document.
  qvx::TMemoryStream bad{Int32(3) + "xyz"};
  EXPECT_THROW(ReadRVFSubDocWithSize(doc.Data, bad), qvx::EReadError);
  // A binary block longer than the data, an odd hex line, a header cut short.
  for (const std::string& rvf : {"-8 1 3 2\r\n-9 2 0 0 2 0 1\r\nTRVStyle\r\n" + Int32(1000) + "abc",
                                std::string("-8 1 3 2\r\n0 1 0 8 3 0\r\n616\r\n"), std::string("-8 1 3 2\r\n0 1"),
                                std::string("-8 1 3 2\r\n0 2147483647 0 8 3 0\r\n6100\r\n")}) {
    TTestDocument hostile;
    const bool ok = Load(hostile, rvf);
    // A read may fail, but if it succeeds the document must hold a single empty text and nothing
    // made from the broken data.
    EXPECT_TRUE(!ok || Shape(hostile) == "0/0/0:;") << rvf;
  }
}

TEST(RVF, AppendContinuesOrStartsAParagraph)
{
  TTestDocument source;
  source.Data.AddNL(u"x", 0, 0);
  const std::string rvf = SaveOf(source, false);
  // -1 continues the last paragraph, so "x" gets flag 1 and stays in paragraph style 0. With 1 it
  // starts a new paragraph of style 1 and has no flag.
  for (const int paraNo : {-1, 1}) {
    TTestDocument doc;
    doc.Data.AddNL(u"a", 0, 0);
    qvx::TMemoryStream stream{rvf};
    TColor color = clNone;
    ASSERT_TRUE(AppendRVFFromStream(doc.Data, stream, paraNo, color));
    EXPECT_EQ(Shape(doc), paraNo < 0 ? "0/0/0:a;0/0/1:x;" : "0/0/0:a;0/1/0:x;");
  }
}

TEST(RVF, InsertedStylesAreMergedAndMapped)
{
  TTestDocument source;
  source.Props().RVFOptions |= rvfoSaveTextStyles | rvfoSaveParaStyles;
  const int big = source.Style.TextStyles().Count();
  source.Style.TextStyles().Add().SetSize(33);
  source.Data.AddNL(u"x", big, 0);
  const std::string rvf = SaveOf(source, false);
  TTestDocument doc;
  qvx::TMemoryStream stream{rvf};
  TColor color = clNone;
  ASSERT_TRUE(InsertRVFFromStream(doc.Data, stream, 0, color, nullptr, false)) << rvf;
  // The number in the target need not equal big, so the item is asked for it; the range check then
  // keeps Items from being called with a bad index.
  const int styleNo = doc.Data.GetItem(0)->StyleNo;
  ASSERT_LT(styleNo, doc.Style.TextStyles().Count());
  EXPECT_EQ(doc.Style.TextStyles().Items(styleNo).Size(), 33);
}

TEST(RVF, StyleNamesReadByName)
{
  TTestDocument doc;
  doc.Props().RVFOptions |= rvfoUseStyleNames;
  doc.Data.AddNL(u"x", 1, 1);
  const std::string rvf = SaveOf(doc, false);
  const std::string heading = qvx::StringToUtf8(doc.Style.TextStyles().Items(1).StyleName);
  const std::string centered = qvx::StringToUtf8(doc.Style.ParaStyles().Items(1).StyleName);
  // With the option on, the quoted names stand where the two style numbers would be; the 1 between
  // them is still the count of items.
  EXPECT_NE(rvf.find("\"" + heading + "\" 1 \"" + centered + "\" 8 3 0\r\n"), std::string::npos) << rvf;
  TTestDocument back;
  // The reader has not been given rvfoUseStyleNames: it recognises a quoted name by itself and
  // looks it up in its own style sheet.
  ASSERT_TRUE(Load(back, rvf));
  EXPECT_EQ(Shape(back), "1/1/0:x;");
}

TEST(RVF, StyleTemplatesReplaceTheSheetsInAWholeRead)
{
  TTestDocument doc;
  doc.Props().UseStyleTemplates = true;
  doc.Props().RVFOptions |= rvfoSaveTextStyles | rvfoSaveParaStyles;
  TRVStyleTemplate& quote = doc.Style.StyleTemplates().Add();
  quote.SetName(u"Quote");
  const auto id = quote.Id();
  doc.Data.AddNL(u"x", 0, 0);
  TTestDocument back;
  back.Props().UseStyleTemplates = true;
  ASSERT_TRUE(Load(back, SaveOf(doc, false)));
  ASSERT_EQ(back.Style.StyleTemplates().Count(), 1);
  EXPECT_EQ(back.Style.StyleTemplates().Items(0).Name(), u"Quote");
  // A whole read keeps the stored ids, whereas an insertion has to move the links to the ids of
  // the receiving document.
  EXPECT_EQ(back.Style.StyleTemplates().Items(0).Id(), id);
  doc.Props().RVFOptions |= rvfoSaveStyleTemplatesOnlyNames;
  // With only names saved, a template is two lines, name and id, which is why the record counts 2.
  EXPECT_NE(SaveOf(doc, false).find("-9 2 0 0 0 0 11\r\nQuote\r\n" + std::to_string(id) + "\r\n"), std::string::npos);
}

TEST(RVF, StoredUnitsConvertOrChangeTheSheet)
{
  TTestDocument source;
  source.Props().RVFOptions |= rvfoSaveTextStyles | rvfoSaveParaStyles;
  source.Style.SetUnits(rvstuTwips);
  // 1440 twips are one inch, which is 96 pixels at 96 pixels to the inch; this is the pair of
  // numbers expected below.
  source.Style.ParaStyles().Items(1).LeftIndent = 1440;
  auto* picture = new TRVGraphicItemInfo(&source.Data, LoadGraphicFromData(PngHeader(5, 6)));
  picture->Spacing = 1440;
  source.Data.AddItem(u"pic", picture);
  const std::string rvf = SaveOf(source, false);
  for (const bool change : {false, true}) {
    TTestDocument back;
    // With the option the style sheet takes over twips and the values stay at 1440. Without it the
    // sheet stays in pixels, and the styles and the picture spacing are converted to 96.
    if (change) back.Props().RVFOptions |= rvfoCanChangeUnits;
    ASSERT_TRUE(Load(back, rvf));
    EXPECT_EQ(back.Style.Units(), change ? rvstuTwips : rvstuPixels);
    EXPECT_EQ(back.Style.ParaStyles().Items(1).LeftIndent, change ? 1440 : 96);
    EXPECT_EQ(dynamic_cast<TRVGraphicItemInfo&>(*back.Data.GetItem(0)).Spacing, change ? 1440 : 96);
    // The warning reports a conversion, so it must be missing when the sheet changed its units
    // instead.
    EXPECT_EQ((back.Props().RVFWarnings & rvfwConvUnits) != 0, !change);
  }
}

TEST(RVF, BackgroundColourAndDocumentProperties)
{
  TTestDocument doc;
  doc.Props().RVFOptions |= rvfoSaveBack;
  doc.Props().DocProperties().push_back(u"Title=x");
  doc.Props().DocParameters().Author = u"Ann";
  doc.Data.AddNL(u"a", 0, 0);
  const std::string rvf = SaveOf(doc, false, 0x123456);
  TTestDocument back;
  // The background needs an option on both sides, one to save it and one to load it. The colour
  // starts as clNone, so the value below can come only from the stream.
  back.Props().RVFOptions |= rvfoLoadBack;
  qvx::TMemoryStream stream{rvf};
  TColor color = clNone;
  ASSERT_TRUE(LoadRVFFromStream(back.Data, stream, color, nullptr));
  EXPECT_EQ(color, 0x123456);
  ASSERT_EQ(back.Props().DocProperties().size(), 1u);
  EXPECT_EQ(back.Props().DocProperties()[0], u"Title=x");
  EXPECT_EQ(back.Props().DocParameters().Author, u"Ann");
}

// ---------------------------------------------------------------- boxes and sub-documents

TEST(BoxProperties, DefaultWritesNothingAndWidthOneLine)
{
  TRVBoxProperties box;
  std::string out;
  box.SaveRVFExtraProperties(out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(box.GetChangedPropertyCount(), 0);
  ASSERT_TRUE(box.SetExtraIntPropertyEx(600, 200));
  // The same string is passed again without clearing it; that works because the default box added
  // nothing to it.
  box.SaveRVFExtraProperties(out);
  EXPECT_EQ(out, "boxwidth=200\r\n");
  EXPECT_EQ(box.GetChangedPropertyCount(), 1);
  int value = 0;
  // Property 623 was never set and reads as its default 255, while 599 is not a box property and
  // gives false.
  EXPECT_TRUE(box.GetExtraIntPropertyEx(623, value));
  EXPECT_EQ(value, 255);
  EXPECT_FALSE(box.GetExtraIntPropertyEx(599, value));
  EXPECT_TRUE(box.SetExtraCustomProperty("boxheight", u"70"));
  EXPECT_EQ(box.Height, 70);
  // An unknown name is answered with false, but a known name with text that is no number throws,
  // so a caller has to handle both.
  EXPECT_FALSE(box.SetExtraCustomProperty("boxnothing", u"1"));
  EXPECT_THROW(box.SetExtraCustomProperty("boxwidth", u"wide"), qvx::EConvertError);
}

TEST(BoxProperties, RTFBorderWidths)
{
  TRVStyle style;  // pixels: 9525 EMU each
  struct TCase {
    TRVRTFBoxBorderType Type;
    // Pixels is the whole border. A double one is divided into line, gap and line: 9 gives 3 and
    // 3. A triple one has five parts: 10 gives 2 and 2. With 1 pixel the line and the gap stay at
    // 1, and 0 gives no border.
    int Pixels, Width, Internal;
  } cases[] = {{rvrtfbbtDouble, 3, 1, 1},  {rvrtfbbtDouble, 9, 3, 3},      {rvrtfbbtDouble, 1, 1, 1},
               {rvrtfbbtDouble, 0, 0, 0},  {rvrtfbbtTriple, 10, 2, 2},     {rvrtfbbtThickInside, 8, 2, 2},
               {rvrtfbbtSingle, 4, 4, 1}};
  for (const TCase& c : cases) {
    TRVRTFBoxProperties rtf;
    rtf.BorderType = c.Type;
    rtf.BorderWidthEMU = c.Pixels * 9525;
    rtf.PaddingLeftEMU = 2 * 9525;
    rtf.Width = 100 * 9525;
    TRVBoxProperties box;
    box.AssignFromRTF(rtf, style);
    EXPECT_EQ(box.Border.Width, c.Width) << c.Type << " " << c.Pixels;
    EXPECT_EQ(box.Border.InternalWidth, c.Internal) << c.Type << " " << c.Pixels;
    EXPECT_EQ(box.Background.BorderOffsets.Left, 2);
    EXPECT_EQ(box.Width, 100);
    // The RTF height was not set, so the box keeps 0 and no size is made up for it.
    EXPECT_EQ(box.Height, 0);
  }
}

TEST(SubData, RelationsGoToTheOutermostDocument)
{
  TTestDocument doc;
  TRVSubData note(nullptr, &doc.Data);
  // A sub-document inside a sub-document: its parent is note, not the document itself.
  TRVSubData inner(nullptr, &note);
  // Both have to give the same answers, so for inner even GetParentData passes over note and
  // returns the main document.
  for (TRVSubData* sub : {&note, &inner}) {
    EXPECT_EQ(sub->GetParentData(), &doc.Data);
    EXPECT_EQ(sub->GetRootData(), &doc.Data);
    EXPECT_EQ(sub->GetAbsoluteParentData(), &doc.Data);
    EXPECT_EQ(sub->GetAbsoluteRootData(), &doc.Data);
  }
  EXPECT_EQ(note.GetFlags(), 4132u);
  // Compares addresses: the note uses the style sheet of its document, not a copy.
  EXPECT_EQ(note.GetRVStyle(), &doc.Style);
}

}  // namespace
